// The page control of the help viewer: the HTML viewer, whose file names all lead into the
// open help file. Style sheets come from the help file through OnExpandFilename; a name
// it does not answer names nothing, so the local disk is never read.
#pragma once

#include <functional>

#include "html/viewer/htmlview.h"

class THelpBrowser : public THtmlViewer {
 public:
  using THtmlViewer::THtmlViewer;
  UString HtmlExpandFilename(const UString& Filename) override {
    return OnExpandFilename ? OnExpandFilename(Filename) : UString();
  }
  std::function<UString(const UString& Filename)> OnExpandFilename;
};
