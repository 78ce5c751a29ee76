/*
 * Two print paths for the shown help page: printing the browser directly after the print dialog,
 * or loading a rewritten copy into a hidden browser and handing that to the preview form.
 */
#include "helpviewer/printactions.h"

#include <QPrintDialog>

#include "helpviewer/previewform.h"
#include "helpviewer/printprepare.h"

void PrintShownPage(QWidget* MainWindow, THtmlViewer& Browser) {
  QPrintDialog dialog(&PlatformPrinter(), MainWindow);
  dialog.setMinMax(1, 9999);
  dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintToFile);
  if (dialog.exec() != QDialog::Accepted) return;
  // Only a page range is offered, so anything but all pages prints the chosen range.
  if (dialog.printRange() != QAbstractPrintDialog::AllPages)
    Browser.Print(dialog.fromPage(), dialog.toPage());
  else
    Browser.Print(1, 9999);
}

std::unique_ptr<THelpBrowser> PrintViewerCreate(THelpBrowser& Browser) {
  auto hidden = std::make_unique<THelpBrowser>(Browser.parentWidget());
  // Zero size and hidden, so the copy stays out of sight beside the main window.
  hidden->resize(0, 0);
  hidden->hide();
  // The page as on screen: the same default fonts and colours, and every style sheet and
  // image from the help file.
  hidden->SetDefFontName(Browser.GetDefFontName());
  hidden->SetDefFontSize(Browser.GetDefFontSize());
  hidden->SetDefPreFontName(Browser.GetDefPreFontName());
  hidden->SetDefFontColor(Browser.GetDefFontColor());
  hidden->SetDefBackground(Browser.GetDefBackground());
  hidden->SetDefHotSpotColor(Browser.GetDefHotSpotColor());
  hidden->SetDefVisitedLinkColor(Browser.GetDefVisitedLinkColor());
  hidden->SetDefOverLinkColor(Browser.GetDefOverLinkColor());
  hidden->OnExpandFilename = Browser.OnExpandFilename;
  hidden->OnhtStreamRequest = Browser.OnhtStreamRequest;
  hidden->SetOnImageRequest(Browser.OnImageRequest());
  // Loaded last, after the handlers are set, so style sheets and images resolve through the help
  // file.
  hidden->LoadFromString(PrintSourceOf(Browser.DocumentSource()));
  return hidden;
}

void PreviewShownPage(QWidget* MainWindow, THelpBrowser& Browser) {
  std::unique_ptr<THelpBrowser> hidden = PrintViewerCreate(Browser);
  bool abort = false;
  {
    TPreviewForm form(MainWindow, abort, hidden.get());
    form.setWindowState(Qt::WindowMaximized);
    if (!abort) form.exec();
  }
  // The braces end the form first, since it keeps a pointer to the hidden viewer; only then is the
  // viewer freed.
  hidden.reset();
}
