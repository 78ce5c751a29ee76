// A help file (*.zpx) as the help viewer reads it: a zip archive of scrambled entries whose
// "index.xml" describes the contents tree (pages and the anchors inside them) and the
// keyword list, and whose comment names the start page. THelpFile opens one, builds the
// contents tree, the page list, the key list and the index, and answers the lookups the
// rest of the viewer makes in them; the main window owns one and mirrors tvInhalt and
// lbIndex into its controls. What belongs to the window (status line, cursor, the other
// lists, showing a page) is reached through the events.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "helpviewer/helppage.h"
#include "helpviewer/helptree.h"
#include "helpviewer/helpurl.h"
#include "helpviewer/pagekey.h"
#include "platform/classes.h"
#include "platform/streams.h"
#include "platform/ustring.h"
#include "zip/karpex.h"

// The levels of a page's Title ("A:B:C"; a colon inside a level is written "%3A") and the
// title as the page list keeps it (sName: a one-level title with "%3A" read as ":", a
// multi-level title as written).
std::vector<UString> TitleLevels(const UString& sTitle, UString& sName);

// Reads the entry sEntryName of the open archive, descrambled, into M and positions M at 0.
// False when the archive holds no entry of exactly that file name (a name with "*" or "?" names
// none; M stays as it is). Errors of the archive
// (damaged data) are raised as EKXException.
bool ArchiveEntryRead(TKXBaseArchiver& obZip, const UString& sEntryName, TStream& M);

using THelpPageList = std::vector<std::unique_ptr<THelpPage>>;
using TPageKeyList = std::vector<std::unique_ptr<TPageKey>>;

class THelpFile {
 public:
  THelpFile() = default;
  ~THelpFile();
  THelpFile(const THelpFile&) = delete;
  THelpFile& operator=(const THelpFile&) = delete;

  // Opens the help file and fills the tree, the lists and the index. False without any
  // change when the file does not exist; False (after ClearHelpFile) when it is no usable
  // archive or has no "index.xml". A damaged "index.xml" gives what could be read. On
  // success, with oShowPage, OnShowPage gets sPage, or the start page when sPage is empty
  // (nothing when both are empty). Errors of the archive while it is opened or "index.xml"
  // is extracted reach the caller.
  bool LoadHelpFile(const UString& sFile, const UString& sPage, bool oShowPage);
  // Forgets the open help file: tree, index, archive, page and key lists (OnClear empties
  // the window's own lists). sHelpFile and sStartPage stay until overwritten.
  void ClearHelpFile();

  // FURL of the first page whose FName equals sName exactly; empty when none.
  UString PageUrlByName(const UString& sName) const;
  // FURL of the first key whose FKeyword equals sKeyword exactly (case counts, nothing is
  // trimmed); False with an empty URL when none.
  bool PageUrlByKeyword(const UString& sKeyword, UString& sURL) const;
  // Append to obDataList / obKeyList (created on first use); nullptr is ignored. The page
  // or key as stored.
  THelpPage* AddHelpPage(std::unique_ptr<THelpPage> page);
  TPageKey* AddPageKey(std::unique_ptr<TPageKey> key);
  // lbIndex := every page title and anchor name, sorted (case ignored), each once.
  void IndexFill();
  // The titles and anchor names that contain sText, case ignored, sorted (case ignored), each
  // once; nothing for an empty text.
  std::vector<UString> TitleSearch(const UString& sText) const;

  // node and its following siblings / the children of node: True with the first whose
  // caption equals sText exactly. False for a nullptr node or an empty sText.
  static bool FindTopNode(THelpTreeNode* node, THelpTreeNode*& found, const UString& sText);
  static bool FindChildNode(THelpTreeNode* node, THelpTreeNode*& found, const UString& sText);

  UString sHelpFile;   // full path of the open help file
  UString sStartPage;  // the archive comment of the open file
  std::unique_ptr<TKarpex> obZip;
  std::unique_ptr<THelpPageList> obDataList;  // every page and anchor, in order of creation
  std::unique_ptr<TPageKeyList> obKeyList;    // every keyword, in document order
  THelpTree tvInhalt;                         // node data point into obDataList
  TStringList lbIndex;
  THelpTreeNode* obSelectedNode = nullptr;

  // The window's part.
  std::function<void(const UString& sText)> OnStatus;  // the status line
  std::function<void(bool oBusy)> OnBusy;              // hourglass on and off
  std::function<void()> OnClear;                       // empty the window's own lists and caches
  std::function<void()> OnLoaded;                      // favourites, back/forward, caption
  std::function<void(const UString& sURL)> OnShowPage;

 private:
  THelpTreeNode* PageNodeBuild(const UString& sPageName, const UString& sTitle);
};
