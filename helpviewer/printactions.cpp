#include "helpviewer/printactions.h"

#include <QPrintDialog>

#include "helpviewer/previewform.h"
#include "helpviewer/printprepare.h"

void PrintShownPage(QWidget* MainWindow, THtmlViewer& Browser) {
  QPrintDialog dialog(&PlatformPrinter(), MainWindow);
  dialog.setMinMax(1, 9999);
  dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintToFile);
  if (dialog.exec() != QDialog::Accepted) return;
  if (dialog.printRange() != QAbstractPrintDialog::AllPages)
    Browser.Print(dialog.fromPage(), dialog.toPage());
  else
    Browser.Print(1, 9999);
}

void PreviewShownPage(QWidget* MainWindow, THtmlViewer& Browser, const TGetImageEvent& ImageRequest) {
  const UString source = PrintSourceOf(Browser.DocumentSource());
  auto hidden = std::make_unique<THtmlViewer>(Browser.parentWidget());
  hidden->resize(0, 0);
  hidden->hide();
  hidden->SetOnImageRequest(ImageRequest);
  hidden->LoadFromString(source);
  bool abort = false;
  {
    TPreviewForm form(MainWindow, abort, hidden.get());
    form.setWindowState(Qt::WindowMaximized);
    if (!abort) form.exec();
  }
  hidden.reset();
}
