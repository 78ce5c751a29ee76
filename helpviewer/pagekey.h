// One keyword of a help file's key list.
#pragma once

#include "platform/classes.h"
#include "platform/ustring.h"

class TPageKey : public TObject {
 public:
  TPageKey(const UString& sURL, const UString& sKeyword) : FURL(sURL), FKeyword(sKeyword) {}

  UString FURL;  // URL of the page, optionally with "#" and an anchor
  UString FKeyword;
};
