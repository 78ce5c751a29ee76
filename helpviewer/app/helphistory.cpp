/*
 * Keeps the help viewer's page history and resource cache as vectors that own their entries, and
 * classifies links, decodes percent escapes and builds the generated pages. THistoryList holds the
 * newest entry at index 0, and FiHistoryIndex marks the entry shown. HelpLinkResolve checks for
 * help files and web addresses before it falls back to FileTypeOfUrl. ImagePageText combines
 * UrlDecode and HtmlEscape to build the page for an image link.
 */
#include "helpviewer/app/helphistory.h"

#include "helpviewer/helpurl.h"
#include "platform/rtl.h"

namespace {

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

const UString kUmgebungen = u"TERAX_Umgebungen_Definition.umg";

bool StartsWithText(const UString& s, const UString& prefix) {
  return s.size() >= prefix.size() && AnsiSameText(s.substr(0, prefix.size()), prefix);
}

}  // namespace

void THistoryList::AddHistory(std::unique_ptr<THistory> entry) {
  if (!entry) return;
  // Entries before FiHistoryIndex are the pages reached by back. They are dropped before the new
  // entry goes in front as the shown one. Example: with five entries and index 2, entries 0 and 1
  // go, the new entry becomes 0, and the page that was shown becomes 1.
  const int drop = std::min(FiHistoryIndex, Count());
  FList.erase(FList.begin(), FList.begin() + drop);
  FList.insert(FList.begin(), std::move(entry));
  FiHistoryIndex = 0;
}

THistory* THistoryList::HistoryEntryGet(int i) const {
  if (i < 0 || i >= Count()) return nullptr;
  return FList[static_cast<std::size_t>(i)].get();
}

THistory* THistoryList::FindByFileName(const UString& sFileName) const {
  for (const auto& e : FList)
    if (e->FFileName == sFileName) return e.get();
  return nullptr;
}

TSRCStream* TSrcStreamList::AddSrcStream(std::unique_ptr<TSRCStream> item) {
  if (!item) return nullptr;
  FList.push_back(std::move(item));
  return FList.back().get();
}

TSRCStream* TSrcStreamList::SrcStreamFind(const UString& sSRC) const {
  if (sSRC.empty()) return nullptr;
  for (const auto& e : FList)
    if (e->FSRC == sSRC) return e.get();
  return nullptr;
}

THtmlFileType FileTypeOfUrl(const UString& s) {
  const UString ext = LowerCase(ExtractFileExt(s));
  if (ext == u".html" || ext == u".css" || ext == u".htm" || ext == u".php") return HTMLType;
  if (ext == u".gif" || ext == u".jpg" || ext == u".jpeg" || ext == u".png" || ext == u".bmp") return ImgType;
  if (ext == u".txt") return TextType;
  return OtherType;
}

UString UrlDecode(const UString& s) {
  UString result;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] != u'%') {
      result += s[i++];
      continue;
    }
    // At most two characters after the % are read, fewer at the end of s, and i then skips them
    // whether or not they were digits. Example: "%41" appends 'A'; "%zz" stops at the first 'z',
    // appends nothing and skips both characters.
    const std::size_t start = i + 1;
    const std::size_t end = std::min(s.size(), start + 2);
    int value = 0;
    bool ok = end > start;
    for (std::size_t k = start; k < end && ok; ++k) {
      const int d = HexDigit(s[k]);
      ok = d >= 0;
      value = value * 16 + d;
    }
    if (ok) result += static_cast<char16_t>(value);
    i = end;
  }
  return result;
}

UString HtmlEscape(const UString& s) {
  UString result;
  for (char16_t c : s) {
    switch (c) {
      case u'<':
        result += u"&lt;";
        break;
      case u'>':
        result += u"&gt;";
        break;
      case u'&':
        result += u"&amp;";
        break;
      case u'"':
        result += u"&quot;";
        break;
      default:
        result += c;
    }
  }
  return result;
}

THelpLink HelpLinkResolve(const UString& sSRC, const UString& sHelpFolder) {
  THelpLink link;
  // 1. Another help file: its file name in the open file's folder, never a path of its own.
  const UString lower = LowerCase(sSRC);
  const std::size_t zpx = lower.find(u".zpx/");
  // The test runs on the lowered copy, so it ignores case. Example: "Other.ZPX/page.html" gives
  // the file "Other.ZPX" (zpx + 4 keeps the extension) and the page "page.html" (zpx + 5 skips the
  // slash).
  if (zpx != UString::npos || ExtractFileExt(lower) == u".zpx") {
    const UString file = zpx != UString::npos ? sSRC.substr(0, zpx + 4) : sSRC;
    const UString name = ArchiveNameFromUrl(StringReplace(file, u"\\", u"/", rfReplaceAll));
    // An empty name or one with wildcard characters leaves the link as hlkNothing.
    if (name.empty() || name.find_first_of(u"*?") != UString::npos) return link;
    link.Kind = THelpLinkKind::hlkHelpFile;
    link.sTarget = sHelpFolder + name;
    if (zpx != UString::npos) link.sPage = sSRC.substr(zpx + 5);
    return link;
  }
  // 2. Web addresses only by their scheme; everything else lives in the help file.
  if (StartsWithText(sSRC, u"http://") || StartsWithText(sSRC, u"https://")) {
    link.Kind = THelpLinkKind::hlkWeb;
    link.sTarget = sSRC;
    return link;
  }
  link.sTarget = sSRC;
  switch (FileTypeOfUrl(sSRC)) {
    case HTMLType:
      link.Kind = THelpLinkKind::hlkPage;
      break;
    case ImgType:
      link.Kind = THelpLinkKind::hlkImage;
      break;
    case TextType:
      break;
    case OtherType:
      // The CAD's environment definitions are shown from their HTML page; otherwise only
      // a link with an anchor leads to a page.
      link.sTarget = StringReplace(sSRC, kUmgebungen, kUmgebungen + u".html", rfIgnoreCase);
      if (link.sTarget.find(u'#') != UString::npos || link.sTarget.find(kUmgebungen) != UString::npos)
        link.Kind = THelpLinkKind::hlkPage;
      break;
  }
  // Text files and links with no matching kind end here with an empty target.
  if (link.Kind == THelpLinkKind::hlkNothing) link.sTarget.clear();
  return link;
}

UString ImagePageText(const UString& sSRC) {
  // The src attribute gets the percent-decoded link. Both parts are escaped so that quotes or
  // angle brackets cannot break the markup.
  const UString title = HtmlEscape(ArchiveNameFromUrl(sSRC));
  const UString src = HtmlEscape(UrlDecode(sSRC));
  return u"<html>  <head><title>" + title + u" - Quendral</title></head>  <body><img src=\"" + src +
         u"\"></body></html>";
}

UString ErrorPageText(const UString& sMessage) {
  return u"<html><body bgcolor=\"#F0F0F0\"><br><br><br><br><center><table border=\"1\" width=\"50%\" "
         u"bgcolor=\"#FFFFFF\"><tr height=\"100%\"><td><h1>Fehler: Seite nicht gefunden</h1><h3>Die "
         u"Fehlermeldung des Betriebssystems lautet: <br>" +
         HtmlEscape(sMessage) + u"</h3></td></tr></table></center></body></html>";
}
