/*
 * Shows a small dialog while a viewer records a print preview or prints. DoPreview and DoPrint
 * store their arguments in fields, then hand Run a job that reads those fields. For the length of
 * the job, Run hooks the viewer's page event to PageEvent, which updates the label on each page.
 * Once Cancel or Escape has set Canceled, PageEvent asks the viewer to stop. Abort reports
 * Canceled afterwards.
 */
#include "helpviewer/printstatusform.h"

#include <QApplication>
#include <QShortcut>
#include <QVBoxLayout>

#include "platform/rtl.h"
#include "platform/gui/qtext.h"


TPrnStatusForm::TPrnStatusForm(QWidget* AOwner) : TScaledForm(AOwner, Qt::Dialog) {
  setWindowTitle(QStringLiteral("Status"));
  resize(ScaleDimension(249), ScaleDimension(101));
  setMinimumSize(ScaleDimension(130), ScaleDimension(101));
  setMaximumWidth(ScaleDimension(255));
  auto* layout = new QVBoxLayout(this);
  StatusLabel = new QLabel(QStringLiteral("Status"), this);
  StatusLabel->setAlignment(Qt::AlignCenter);
  CancelButton = new QPushButton(QStringLiteral("Abbrechen"), this);
  CancelButton->setFixedSize(ScaleDimension(100), ScaleDimension(25));
  layout->addWidget(StatusLabel);
  layout->addWidget(CancelButton, 0, Qt::AlignHCenter);
  connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
  auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(esc, &QShortcut::activated, this, [this] { CancelButtonClick(); });
}

// Page 0 shows the preparation text and any other number shows "Seite N". repaint paints the label
// at once rather than scheduling it.
void TPrnStatusForm::PageEvent(TObject*, int NumPage, bool& StopPrinting) {
  if (Canceled) {
    StopPrinting = true;
    return;
  }
  StatusLabel->setText(NumPage == 0 ? QString::fromUtf8("Druckvorschau wird vorbereitet ...")
                                    : QStringLiteral("Seite ") + ToQ(IntToStr(NumPage)));
  repaint();
}

void TPrnStatusForm::Run(const std::function<void()>& Job, bool& Abort) {
  Viewer->OnPageEvent = [this](TObject* S, int N, bool& Stop) { PageEvent(S, N, Stop); };
  try {
    // Centres the dialog over the owner's top-level window before it is shown.
    if (parentWidget()) move(parentWidget()->window()->geometry().center() - rect().center());
    show();
    Job();
    hide();
  } catch (...) {
    // The handler captures this, so it is removed on both paths. The exception then passes on, and
    // Abort is left as the caller set it.
    Viewer->OnPageEvent = nullptr;
    hide();
    throw;
  }
  Viewer->OnPageEvent = nullptr;
  Abort = Canceled;
}

void TPrnStatusForm::DoPreview(THtmlViewer* AViewer, TMetaFilePrinter* AMFPrinter, bool& Abort) {
  Viewer = AViewer;
  MFPrinter = AMFPrinter;
  Run([this] { Viewer->PrintPreview(*MFPrinter); }, Abort);
}

void TPrnStatusForm::DoPrint(THtmlViewer* AViewer, int FromPg, int ToPg, bool& Abort) {
  Viewer = AViewer;
  FromPage = FromPg;
  ToPage = ToPg;
  Run([this] { Viewer->Print(FromPage, ToPage); }, Abort);
}
