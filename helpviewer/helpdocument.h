// The open help file as the window sees it: THelpFile behind a wall, so that the window's
// units need not see the zip component (whose names clash with the HTML viewer's).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "helpviewer/helptree.h"
#include "helpviewer/helpurl.h"
#include "platform/classes.h"
#include "platform/streams.h"
#include "platform/ustring.h"

class THelpFile;

class THelpDocument {
 public:
  THelpDocument();
  ~THelpDocument();
  THelpDocument(const THelpDocument&) = delete;
  THelpDocument& operator=(const THelpDocument&) = delete;

  // THelpFile::LoadHelpFile; errors of a damaged archive are raised as Exception.
  bool LoadHelpFile(const UString& sFile, const UString& sPage, bool oShowPage);
  void ClearHelpFile();
  // An archive is open.
  bool IsOpen() const;
  // The entry of exactly that name, descrambled, into M at position 0; False when the
  // file has none. Damaged data raise an Exception.
  bool EntryRead(const UString& sEntryName, TStream& M);
  UString PageUrlByName(const UString& sName) const;
  std::vector<UString> TitleSearch(const UString& sText) const;
  bool PageUrlByKeyword(const UString& sKeyword, UString& sURL) const;
  const UString& HelpFileName() const;
  const UString& StartPage() const;
  THelpTree& Contents();
  const TStringList& Index() const;

  std::function<void(const UString& sText)>& OnStatus();
  std::function<void(bool oBusy)>& OnBusy();
  std::function<void()>& OnClear();
  std::function<void()>& OnLoaded();
  std::function<void(const UString& sURL)>& OnShowPage();

 private:
  std::unique_ptr<THelpFile> FFile;
};
