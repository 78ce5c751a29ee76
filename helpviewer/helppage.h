// One entry of the help viewer's page list: a page of the contents tree or an anchor in it.
#pragma once

#include "platform/classes.h"
#include "platform/ustring.h"

class THelpPage : public TObject {
 public:
  THelpPage(const UString& sURL, const UString& sName) : FURL(sURL), FName(sName) {}

  // URL of the page; for an anchor the page URL followed by the anchor suffix ("#name").
  UString FURL;
  // For a page its title (a one-level title with "%3A" read as ":", a multi-level title as
  // written), for an anchor its name.
  UString FName;
};
