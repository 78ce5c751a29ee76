// The small status window of a print preview recording or a print: the page being prepared or
// printed, and a button that cancels.
#pragma once
#include <QLabel>
#include <QPushButton>

#include "base/forms/qvtscaledform.h"
#include "html/viewer/htmlview.h"

class TPrnStatusForm : public TScaledForm {
 public:
  explicit TPrnStatusForm(QWidget* AOwner = nullptr);

  // One recording or print with the window shown; Abort tells whether the user cancelled.
  void DoPreview(THtmlViewer* AViewer, TMetaFilePrinter* AMFPrinter, bool& Abort);
  void DoPrint(THtmlViewer* AViewer, int FromPg, int ToPg, bool& Abort);
  void CancelButtonClick() { Canceled = true; }

  QLabel* StatusLabel = nullptr;
  QPushButton* CancelButton = nullptr;
  THtmlViewer* Viewer = nullptr;
  bool Canceled = false;
  TMetaFilePrinter* MFPrinter = nullptr;
  int FromPage = 0, ToPage = 0;

 private:
  void PageEvent(TObject* Sender, int NumPage, bool& StopPrinting);
  void Run(const std::function<void()>& Job, bool& Abort);
};
