/*
 * Opens a scrambled zip help archive, parses its index.xml into the contents tree, page list, key
 * list and sorted index, and answers exact-match lookups in them. LoadHelpFile drives the whole
 * flow. It clears the previous file and opens the archive. It reads index.xml through
 * ArchiveEntryRead and builds a tree node per Page via PageNodeBuild, with a child per Anker. It
 * then appends the Keys, fills the index, and only then fires OnLoaded and OnShowPage. Tree node
 * data point into obDataList, so the tree is always cleared before that list is released.
 */
#include "helpviewer/helpfile.h"

#include "base/qvtbytestring.h"
#include "base/qvtxml.h"
#include "helpviewer/streamcrypter.h"
#include "platform/rtl.h"
#include "zip/kxarchivetest.h"

namespace {

constexpr std::uint32_t kEntrySearchAttr = 0x1EF;  // every attribute but the directory's

// Hourglass for the lifetime of the object.
class TBusyGuard {
 public:
  explicit TBusyGuard(const std::function<void(bool)>& onBusy) : onBusy_(onBusy) {
    if (onBusy_) onBusy_(true);
  }
  // Called on every return of LoadHelpFile after construction, so each early False also turns the
  // hourglass off again.
  ~TBusyGuard() {
    if (onBusy_) onBusy_(false);
  }
  TBusyGuard(const TBusyGuard&) = delete;
  TBusyGuard& operator=(const TBusyGuard&) = delete;

 private:
  // A reference to the caller's std::function, not a copy: the guard must not outlive the handler
  // it refers to.
  const std::function<void(bool)>& onBusy_;
};

// Run on each level after splitting on ':', so a restored colon never splits a level: 'a%3Ab'
// becomes 'a:b'.
UString ColonsRestored(const UString& s) { return StringReplace(s, u"%3A", u":", rfReplaceAll); }

}  // namespace

// Text after the last '/', or the whole URL when it has none: 'x/y/start.htm' gives 'start.htm',
// and a trailing slash gives an empty name.
UString ArchiveNameFromUrl(const UString& sURL) {
  const std::size_t slash = sURL.rfind(u'/');
  return slash == UString::npos ? sURL : sURL.substr(slash + 1);
}

std::vector<UString> TitleLevels(const UString& sTitle, UString& sName) {
  std::vector<UString> levels;
  // Without a raw colon the title is one level, and sName is the restored text: 'A%3AB' gives
  // sName 'A:B' and the single level 'A:B'.
  if (sTitle.find(u':') == UString::npos) {
    sName = ColonsRestored(sTitle);
    levels.push_back(sName);
    return levels;
  }
  // With colons, sName keeps the title as written: 'A:B%3AC' keeps sName 'A:B%3AC' and gives
  // levels 'A' and 'B:C'.
  sName = sTitle;
  TStringList parts;
  parts.Delimiter = u':';
  parts.QuoteChar = u'"';
  parts.StrictDelimiter = true;
  parts.SetDelimitedText(sTitle);
  for (int i = 0; i < parts.Count(); ++i) levels.push_back(ColonsRestored(parts[i]));
  // Guarantees at least one level, so callers can take levels.size() - 1 without wrapping.
  if (levels.empty()) levels.push_back(UString());
  return levels;
}

bool ArchiveEntryRead(TKXBaseArchiver& obZip, const UString& sEntryName, TStream& M) {
  // The name is compared exactly: a name holding a wildcard names no entry, and an entry
  // whose name merely matches as a mask (case or "?" and "*") is not taken.
  if (sEntryName.empty() || sEntryName.find_first_of(u"*?") != UString::npos) return false;
  TKXArchiveItem item;
  // FindFirst treats the name as a mask, so the loop steps past matches whose FileName differs
  // from sEntryName.
  bool found = obZip.FindFirst(sEntryName, item, kEntrySearchAttr, UString());
  while (found && item.FileName != sEntryName) found = obZip.FindNext(item);
  if (!found) return false;
  // The found entry itself, under its full stored name: an entry in a sub-folder is found
  // by its file name alone and must be extracted as found.
  const UString stored = obZip.GetDirManager()->CDir.GetItemPtr(item.Handle.ItemNo)->Name;
  // Extraction writes through the crypt stream into M; the seek then leaves M at its start for the
  // caller.
  TFileStreamCrypt crypt(&M);
  obZip.ExtractToStream(stored, crypt);
  crypt.Seek(0, TSeekOrigin::soBeginning);
  return true;
}

// The tree goes first, while obDataList still exists, because node data point into it.
THelpFile::~THelpFile() {
  tvInhalt.Clear();
  obSelectedNode = nullptr;
}

bool THelpFile::LoadHelpFile(const UString& sFile, const UString& sPage, bool oShowPage) {
  // A missing file returns before ClearHelpFile, so the file that is already open stays as it was.
  if (sFile.empty() || !FileExists(sFile)) return false;
  ClearHelpFile();
  // Set before the archive is checked, so after a failed load sHelpFile names the file that
  // failed.
  sHelpFile = sFile;
  if (OnStatus) OnStatus(u"Lade " + sFile);
  TBusyGuard busy(OnBusy);

  obZip = std::make_unique<TKarpex>(nullptr);
  obZip->SetFileName(sFile);
  // A non-archive returns False with the tree and lists already cleared.
  if (!IsValidArchiveFile(*obZip)) return false;
  obZip->OpenArchive();

  TMemoryStream index;
  if (!ArchiveEntryRead(*obZip, u"index.xml", index)) return false;
  TQVTXML xml;
  // A damaged index gives what could be read before the damage.
  xml.XMLFromStream(&index);

  TQVTXMLElement* root = xml.GetRoot();
  for (int i = 0; i < root->GetChildCount(); ++i) {
    const TQVTXMLElement* element = root->GetChild(i);
    if (element->GetName() == "Page") {
      UString sName, sTitle;
      // A Page needs a non-empty Name and a present Title, which may be empty; any other Page is
      // skipped.
      if (!element->AttributeGet("Name", sName) || sName.empty()) continue;
      if (!element->AttributeGet("Title", sTitle)) continue;
      THelpTreeNode* node = PageNodeBuild(sName, sTitle);
      for (int j = 0; j < element->GetChildCount(); ++j) {
        const TQVTXMLElement* anchor = element->GetChild(j);
        if (anchor->GetName() != "Anker") continue;
        UString sAnchorName;
        if (!anchor->AttributeGet("Name", sAnchorName) || sAnchorName.empty() || node == nullptr) continue;
        // The anchor's URL is the page name followed by the element's text, e.g. 'start.htm' plus
        // '#oben' gives 'start.htm#oben'.
        THelpPage* page = AddHelpPage(std::make_unique<THelpPage>(sName + anchor->tValue.StringGet(), sAnchorName));
        tvInhalt.Add(node, sAnchorName, page);
      }
    } else if (element->GetName() == "Keylist") {
      for (int j = 0; j < element->GetChildCount(); ++j) {
        const TQVTXMLElement* key = element->GetChild(j);
        if (key->GetName() != "Key") continue;
        UString sURL, sKeyword;
        // A Key missing either attribute is skipped; empty values are still kept.
        if (!key->AttributeGet("URL", sURL) || !key->AttributeGet("Keyword", sKeyword)) continue;
        AddPageKey(std::make_unique<TPageKey>(sURL, sKeyword));
      }
    }
  }

  IndexFill();
  if (OnLoaded) OnLoaded();
  // The archive comment, read as Windows-1252, is the start page and the page shown when sPage is
  // empty.
  const UString comment = Win1252ToUnicode(obZip->GetComment());
  if (oShowPage) {
    const UString url = !sPage.empty() ? sPage : comment;
    if (!url.empty() && OnShowPage) OnShowPage(url);
  }
  // Assigned after OnLoaded and OnShowPage, so handlers running there still see the previous
  // value.
  sStartPage = comment;
  return true;
}

// Every level but the last is looked up and added only when missing, so for 'A:B:C' existing 'A'
// and 'A/B' are reused. The last level becomes the page's node. A one-level title gets sName as
// its caption.
THelpTreeNode* THelpFile::PageNodeBuild(const UString& sPageName, const UString& sTitle) {
  UString sName;
  const std::vector<UString> levels = TitleLevels(sTitle, sName);
  // TitleLevels never returns an empty vector, so k cannot wrap.
  const std::size_t k = levels.size() - 1;
  THelpTreeNode* cur = tvInhalt.GetFirstNode();
  THelpTreeNode* found = nullptr;
  for (std::size_t i = 0; i < k; ++i) {
    const bool ok = i == 0 ? FindTopNode(cur, found, levels[i]) : FindChildNode(cur, found, levels[i]);
    // Level 0 searches the siblings from the tree's first node; deeper levels search the children
    // of cur. On an empty tree cur is nullptr, so the search fails and the level is added at the
    // top.
    cur = ok ? found : tvInhalt.Add(i == 0 ? nullptr : cur, levels[i]);
  }
  THelpTreeNode* node = nullptr;
  const bool ok = k == 0 ? FindTopNode(cur, found, levels[k]) : FindChildNode(cur, found, levels[k]);
  if (ok) {
    node = found;
  } else {
    node = tvInhalt.Add(k == 0 ? nullptr : cur, k == 0 ? sName : levels[k]);
  }
  // An existing node takes the new page; the earlier one stays in the page list.
  node->Data = AddHelpPage(std::make_unique<THelpPage>(sPageName, sName));
  return node;
}

// OnClear runs after the tree and index are empty but before the archive and lists are released.
void THelpFile::ClearHelpFile() {
  tvInhalt.Clear();
  lbIndex.Clear();
  if (OnClear) OnClear();
  obSelectedNode = nullptr;
  obZip.reset();
  obDataList.reset();
  obKeyList.reset();
}

UString THelpFile::PageUrlByName(const UString& sName) const {
  if (!obDataList) return UString();
  // The scan is linear, so with duplicate names the earliest created entry wins.
  for (const auto& page : *obDataList)
    if (page->FName == sName) return page->FURL;
  return UString();
}

bool THelpFile::PageUrlByKeyword(const UString& sKeyword, UString& sURL) const {
  sURL.clear();
  if (!obKeyList) return false;
  for (const auto& key : *obKeyList) {
    if (key->FKeyword == sKeyword) {
      sURL = key->FURL;
      return true;
    }
  }
  return false;
}

THelpPage* THelpFile::AddHelpPage(std::unique_ptr<THelpPage> page) {
  if (!page) return nullptr;
  if (!obDataList) obDataList = std::make_unique<THelpPageList>();
  obDataList->push_back(std::move(page));
  return obDataList->back().get();
}

TPageKey* THelpFile::AddPageKey(std::unique_ptr<TPageKey> key) {
  if (!key) return nullptr;
  if (!obKeyList) obKeyList = std::make_unique<TPageKeyList>();
  obKeyList->push_back(std::move(key));
  return obKeyList->back().get();
}

void THelpFile::IndexFill() {
  if (!obDataList) return;
  TStringList sorted;
  // The sorted list with dupIgnore keeps each name once; lbIndex is then refilled item by item in
  // that order.
  sorted.Duplicates = dupIgnore;
  sorted.SetSorted(true);
  for (const auto& page : *obDataList) sorted.Add(page->FName);
  lbIndex.Clear();
  for (int i = 0; i < sorted.Count(); ++i) lbIndex.Add(sorted[i]);
}

std::vector<UString> THelpFile::TitleSearch(const UString& sText) const {
  std::vector<UString> found;
  if (!obDataList || sText.empty()) return found;
  // Both sides go through AnsiLowerCase, so 'Start' matches the title 'Programmstart'.
  const UString sLower = AnsiLowerCase(sText);
  TStringList sorted;
  sorted.Duplicates = dupIgnore;
  sorted.SetSorted(true);
  for (const auto& page : *obDataList)
    if (AnsiLowerCase(page->FName).find(sLower) != UString::npos) sorted.Add(page->FName);
  for (int i = 0; i < sorted.Count(); ++i) found.push_back(sorted[i]);
  return found;
}

bool THelpFile::FindTopNode(THelpTreeNode* node, THelpTreeNode*& found, const UString& sText) {
  if (node == nullptr || sText.empty()) return false;
  // The search starts at node itself, and found stays unchanged when nothing matches.
  for (THelpTreeNode* n = node; n != nullptr; n = n->GetNextSibling()) {
    if (n->Text == sText) {
      found = n;
      return true;
    }
  }
  return false;
}

bool THelpFile::FindChildNode(THelpTreeNode* node, THelpTreeNode*& found, const UString& sText) {
  if (node == nullptr) return false;
  // Only direct children are searched, starting with the first child.
  return FindTopNode(node->GetFirstChild(), found, sText);
}
