// The main window's two ways of printing the shown page: printed unchanged, or rewritten for
// paper and previewed first.
#pragma once
#include <QWidget>
#include <memory>

#include "helpviewer/helpbrowser.h"

// The print dialog, then Browser's pages in the chosen range (all: 1 to 9999).
void PrintShownPage(QWidget* MainWindow, THtmlViewer& Browser);

// A hidden viewer beside Browser holding Browser's page rewritten for paper. It takes Browser's
// fonts and colours and reads its style sheets and images from the help file as Browser does,
// so a linked "screen.css" becomes the help file's "print.css" and nothing comes from the
// working folder.
std::unique_ptr<THelpBrowser> PrintViewerCreate(THelpBrowser& Browser);

// The print preview of Browser's page: the print viewer is recorded and shown modally, unless
// the user cancelled the recording.
void PreviewShownPage(QWidget* MainWindow, THelpBrowser& Browser);
