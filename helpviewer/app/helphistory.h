// The help viewer's page history, its resource cache and the rules that decide what a link
// does: the kind of a URL, percent decoding, the generated image and error pages.
#pragma once

#include <memory>
#include <vector>

#include "html/viewer/htmlview.h"
#include "platform/streams.h"
#include "platform/ustring.h"

// One shown page; the entry owns its bytes (UTF-8 text as the viewer loaded it).
class THistory : public TObject {
 public:
  THistory(const UString& sFileName, std::unique_ptr<TMemoryStream> obStream, int iPosition, THtmlFileType FileType,
           const UString& sTitle)
      : FTitle(sTitle), FPosition(iPosition), FFileType(FileType), FFileName(sFileName), FStream(std::move(obStream)) {}

  UString FTitle;
  int FPosition;  // the viewer's position; rewritten when the entry is left by back or forward
  THtmlFileType FFileType;
  UString FFileName;  // the URL as shown (with its anchor), or the link of an image page
  std::unique_ptr<TMemoryStream> FStream;
};

// One cached style sheet or image; an empty stream for an entry the help file lacks.
class TSRCStream : public TObject {
 public:
  TSRCStream(const UString& sSRC, std::unique_ptr<TMemoryStream> obStream) : FSRC(sSRC), FStream(std::move(obStream)) {}
  UString FSRC;
  std::unique_ptr<TMemoryStream> FStream;
};

// Newest entry first; FiHistoryIndex is the entry shown (back goes to higher indices).
class THistoryList {
 public:
  // Drops the entries ahead of the shown one, puts the entry first and shows it.
  void AddHistory(std::unique_ptr<THistory> entry);
  THistory* HistoryEntryGet(int i) const;
  int Count() const { return static_cast<int>(FList.size()); }
  void Clear() {
    FList.clear();
    FiHistoryIndex = 0;
  }
  bool CanBack() const { return FiHistoryIndex < Count() - 1; }
  bool CanForward() const { return FiHistoryIndex > 0 && FiHistoryIndex <= Count(); }
  // The first entry whose URL equals sFileName; nullptr when none.
  THistory* FindByFileName(const UString& sFileName) const;

  int FiHistoryIndex = 0;

 private:
  std::vector<std::unique_ptr<THistory>> FList;
};

// The resource cache: the first entry whose SRC equals sSRC exactly.
class TSrcStreamList {
 public:
  TSRCStream* AddSrcStream(std::unique_ptr<TSRCStream> item);
  TSRCStream* SrcStreamFind(const UString& sSRC) const;
  void Clear() { FList.clear(); }

 private:
  std::vector<std::unique_ptr<TSRCStream>> FList;
};

// By the lower-cased extension: pages and style sheets, images, text, anything else.
THtmlFileType FileTypeOfUrl(const UString& s);
// "%" and up to two hexadecimal digits become that character; a "%" without a hexadecimal
// number is dropped together with the characters after it.
UString UrlDecode(const UString& s);
// <, >, &, and double quotes as character references.
UString HtmlEscape(const UString& s);

// What a click on a link does.
enum class THelpLinkKind { hlkNothing, hlkHelpFile, hlkPage, hlkImage, hlkWeb };
struct THelpLink {
  THelpLinkKind Kind = THelpLinkKind::hlkNothing;
  UString sTarget;  // the page, image or web address; for a help file its full path
  UString sPage;    // for a help file: the page inside it (empty: its start page)
};
// sHelpFolder: the folder of the open help file, with its trailing delimiter. A help file
// is looked for by its file name in that folder only; only http:// and https:// addresses
// go to the browser.
THelpLink HelpLinkResolve(const UString& sSRC, const UString& sHelpFolder);

// The page shown for an image link: its title and the image, names escaped.
UString ImagePageText(const UString& sSRC);
// The page shown when a page cannot be read.
UString ErrorPageText(const UString& sMessage);
