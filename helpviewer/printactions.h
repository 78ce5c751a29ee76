// The main window's two ways of printing the shown page: printed unchanged, or rewritten for
// paper and previewed first.
#pragma once
#include <QWidget>

#include "html/viewer/htmlview.h"

// The print dialog, then Browser's pages in the chosen range (all: 1 to 9999).
void PrintShownPage(QWidget* MainWindow, THtmlViewer& Browser);

// The print preview of Browser's page: its source rewritten for paper is loaded into a hidden
// viewer beside Browser (images through ImageRequest), recorded and shown modally, unless the
// user cancelled the recording.
void PreviewShownPage(QWidget* MainWindow, THtmlViewer& Browser, const TGetImageEvent& ImageRequest);
