// The main window's pages: showing a page from the history or the help file, style sheets
// and images from the help file, links, history, caption and status.
#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QUrl>

#include "base/qvtbytestring.h"
#include "helpviewer/helpbrowser.h"
#include "helpviewer/app/hilfefenster.h"
#include "platform/exceptions.h"
#include "platform/rtl.h"
#include "platform/gui/qtext.h"

namespace {


// The copy is a stream of its own, positioned at 0 for reading; a null or empty source gives an
// empty stream.
std::unique_ptr<TMemoryStream> StreamCopy(TMemoryStream* source) {
  auto copy = std::make_unique<TMemoryStream>();
  if (source != nullptr && source->GetSize() > 0) {
    source->Seek(0, TSeekOrigin::soBeginning);
    copy->LoadFromStream(*source);
  }
  copy->Seek(0, TSeekOrigin::soBeginning);
  return copy;
}

// The bytes are written and then rewound, so the stream can be handed to a reader at once.
std::unique_ptr<TMemoryStream> Utf8Stream(const UString& text) {
  const std::string bytes = UStringToUtf8(text);
  auto stream = std::make_unique<TMemoryStream>();
  stream->Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  stream->Seek(0, TSeekOrigin::soBeginning);
  return stream;
}

// Checks only the pattern of the bytes. The lead byte gives the count of continuation bytes
// (0xxxxxxx 0, 110xxxxx 1, 1110xxxx 2, 11110xxx 3); any other lead byte, such as a lone 10xxxxxx,
// gives 9, which marks the text invalid. Example: "ä" in Windows-1252 is the single byte 0xE4,
// which asks for two continuation bytes; the following "r" (0x72) is not 10xxxxxx, so the text is
// converted.
bool Utf8Valid(const Byte* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    const Byte b = p[i];
    const std::size_t follow = b < 0x80             ? 0
                               : (b & 0xE0) == 0xC0 ? 1
                               : (b & 0xF0) == 0xE0 ? 2
                               : (b & 0xF8) == 0xF0 ? 3
                                                    : 9;
    if (follow == 9) return false;
    for (std::size_t k = 1; k <= follow; ++k)
      if (i + k >= n || (p[i + k] & 0xC0) != 0x80) return false;
    i += follow + 1;
  }
  return true;
}

// The page as the viewer reads it, UTF-8: a page written in the ANSI code page
// (Windows-1252) is converted, so that its umlauts survive.
void PageBytesToUtf8(TMemoryStream& stream) {
  const auto n = static_cast<std::size_t>(stream.GetSize());
  // Valid UTF-8, and so any pure ASCII page, is left unchanged.
  if (Utf8Valid(stream.Memory(), n)) return;
  const RawBytes ansi(reinterpret_cast<const char*>(stream.Memory()), n);
  const std::string utf8 = UStringToUtf8(Win1252ToUnicode(ansi));
  // The stream's contents are replaced by the converted bytes and rewound.
  stream.Clear();
  stream.Write(utf8.data(), static_cast<std::int64_t>(utf8.size()));
  stream.Seek(0, TSeekOrigin::soBeginning);
}

// The part of a URL from its first "#" (the anchor), and the rest.
void UrlSplit(const UString& sURL, UString& page, UString& anchor) {
  const std::size_t hash = sURL.find(u'#');
  // "a.htm#x" gives page "a.htm" and anchor "#x", with its "#"; "#x" gives an empty page; a URL
  // without "#" gives an empty anchor.
  anchor = hash == UString::npos ? UString() : sURL.substr(hash);
  page = hash == UString::npos ? sURL : sURL.substr(0, hash);
}

// Sets the status back when ShowPage ends, however it ends.
class TLoadingScope {
 public:
  // Marks the loading state as soon as the scope starts; the destructor sets mhsFinish and calls
  // done on every path out of ShowPage, the early returns included.
  TLoadingScope(TMoxtHilfeStatus& status, std::function<void()> done) : FStatus(status), FDone(std::move(done)) {
    FStatus = mhsLoading;
  }
  ~TLoadingScope() {
    FStatus = mhsFinish;
    FDone();
  }
  TLoadingScope(const TLoadingScope&) = delete;
  TLoadingScope& operator=(const TLoadingScope&) = delete;

 private:
  TMoxtHilfeStatus& FStatus;
  std::function<void()> FDone;
};

}  // namespace

void TMoxtHilfeMain::BrowserWire() {
  // Handled is set, so the link is left to LinkClick.
  FBrowser->OnHotSpotClick = [this](TObject*, const UString& SRC, bool& Handled) {
    Handled = true;
    LinkClick(SRC);
  };
  FBrowser->OnHotSpotCovered = [this](TObject*, const UString& SRC) { StatusSet(SRC); };
  FBrowser->SetOnImageRequest(
      [this](TObject*, const UString& SRC, TMemoryStream*& Stream) { Stream = ResourceRequest(SRC); });
  // Style sheet names are answered with the path of a file written from the help file's entry.
  FBrowser->OnExpandFilename = [this](const UString& Filename) { return StyleSheetFile(Filename); };
  FBrowser->OnProgress = [this](TObject*, ThtProgressStage Stage, int PercentDone) { BrowserProgress(Stage, PercentDone); };
}

// The bar sits at the right end of the status line from the start of a page to its end. The
// page is read on this thread, so each step paints the bar at once.
void TMoxtHilfeMain::BrowserProgress(int iStage, int iPercent) {
  // The bar is created on the first start and reused for every later page.
  switch (iStage) {
    case psStarting:
      if (!ProgressBar) {
        ProgressBar = new QProgressBar(this);
        ProgressBar->setFixedWidth(125);
        ProgressBar->setTextVisible(false);
        ProgressBar->setRange(0, 100);
        statusBar()->addPermanentWidget(ProgressBar);
      }
      ProgressBar->setValue(0);
      ProgressBar->show();
      statusBar()->repaint();
      break;
    case psRunning:
      if (ProgressBar) {
        // The percentage is clamped, so -5 shows as 0 and 130 as 100.
        ProgressBar->setValue(std::clamp(iPercent, 0, 100));
        ProgressBar->repaint();
      }
      break;
    // Any other stage ends the bar: it is filled and hidden.
    default:
      if (ProgressBar) {
        ProgressBar->setValue(100);
        ProgressBar->hide();
      }
      break;
  }
}

bool TMoxtHilfeMain::LoadHelpFile(const UString& sFile, const UString& sPage, bool oShowPage) {
  // A missing file gives false with no message.
  if (!FileExists(sFile)) return false;
  UString sSystem;
  try {
    if (obHelp.LoadHelpFile(sFile, sPage, oShowPage)) {
      // rfind with position 0 only tests whether the status text begins with "Lade ".
      if (StatusText().rfind(u"Lade ", 0) == 0) StatusSet(u"Fertig");  // no page was shown
      return true;
    }
  } catch (const Exception& e) {
    // Only a thrown error clears the help state here; a plain false from LoadHelpFile does not.
    obHelp.ClearHelpFile();
    sSystem = e.Message();
  }
  // The page of the file before does not stay: its help file is gone.
  FBrowser->LoadFromString(UString());
  SetDocumentCaption(UString());
  // With an empty title, UpdateReloadAction turns reload off.
  UpdateReloadAction();
  const UString sText = u"Die Datei \"" + ExtractFileName(sFile) + u"\" ist keine lesbare Hilfedatei.";
  // The system's message is added only when an exception supplied one.
  MessageShow(sSystem.empty() ? sText : sText + u"\r\n\r\nDie Fehlermeldung des Systems lautet:\r\n" + sSystem, u"Fehler",
              true);
  StatusSet(sText);  // the short text stays in the status line
  return false;
}

void TMoxtHilfeMain::HelpFileClear() {
  // The history and the cached streams belong to the old file; they go before the views are filled
  // again from obHelp.
  obHistoryList.Clear();
  obStreamList.Clear();
  // Destroying the QTemporaryDir removes the style sheet files written for the old file.
  obStyleDir.reset();
  sCurrentPage.clear();
  ContentsFill();
  IndexFill();
  for (QLineEdit* edit : {Edit1, Edit2, edThema}) edit->clear();
  lbSearch->clear();
  lbFavoriten->clear();
  HistoryActionsUpdate();  // the history went with the file
}

bool TMoxtHilfeMain::ShowPage(const UString& sURL) {
  // Set before the scope is created; the scope's destructor sets "Fertig" on every exit, the early
  // return false included.
  StatusSet(u"Laden von " + sURL + u"...");
  bool result = false;
  TLoadingScope loading(mhsCurrentStatus, [this] { StatusSet(u"Fertig"); });
  if (!obHelp.IsOpen() || sURL.empty()) return false;

  UString page, anchor;
  UrlSplit(sURL, page, anchor);
  const UString full = page + anchor;
  UString shownPage, shownAnchor;
  UrlSplit(sCurrentPage, shownPage, shownAnchor);

  // 1. Choose the stream: the shown page, the history, or the help file.
  std::unique_ptr<TMemoryStream> stream;
  // An anchor alone ("#x"), or the shown page with an anchor, only scrolls; the stream for the new
  // history entry is copied from the shown one. The shown page without an anchor is loaded again.
  if (page.empty() || (page == shownPage && !anchor.empty())) {
    FBrowser->PositionTo(anchor);
    stream = ShownStreamCopy();
  } else {
    // History entries are found by the full URL, so "a.htm#x" and "a.htm" are different entries.
    if (THistory* earlier = obHistoryList.FindByFileName(full)) {
      stream = StreamCopy(earlier->FStream.get());
    } else {
      auto read = std::make_unique<TMemoryStream>();
      UString sError;
      try {
        // The archive entry is named by the page without its anchor.
        if (!obHelp.EntryRead(ArchiveNameFromUrl(page), *read))
          sError = u"Die Seite \"" + page + u"\" ist in der Hilfedatei nicht enthalten.";
      } catch (const Exception& e) {
        sError = e.Message();
      }
      if (!sError.empty()) {
        // An error page is neither added to the history nor made the current page.
        FBrowser->LoadFromString(ErrorPageText(sError));
        PageLogWrite("error", sURL);
        SetDocumentCaption(FBrowser->DocumentTitle());
        return false;
      }
      // Only bytes read from the file are converted; copies from the history were converted when
      // they were first read.
      PageBytesToUtf8(*read);
      stream = std::move(read);
    }
    stream->Seek(0, TSeekOrigin::soBeginning);
    FBrowser->LoadFromStream(*stream, full);
    // Rewound again because the stream is kept in the history and read there later.
    stream->Seek(0, TSeekOrigin::soBeginning);
    if (!anchor.empty()) {
      FBrowser->PositionTo(anchor);
      // A target within the first 50 positions of the scroll bar is shown from the very top.
      if (FBrowser->GetVScrollBarPosition() < 50) FBrowser->SetVScrollBarPosition(0);
    }
  }

  // 2. Contents selection, current page, history.
  sCurrentPage = page.empty() ? shownPage + anchor : full;
  SelectNodeByUrl(sCurrentPage);
  // The position is read after PositionTo, so the entry remembers the spot scrolled to; the stream
  // moves into the history.
  obHistoryList.AddHistory(std::make_unique<THistory>(sCurrentPage, std::move(stream), FBrowser->GetPosition(),
                                                      FileTypeOfUrl(sCurrentPage), FBrowser->DocumentTitle()));
  BrowserHistoryChange();
  result = true;
  PageLogWrite("shown", sCurrentPage);
  UpdateReloadAction();
  if (isVisible()) FBrowser->setFocus();
  return result;
}

std::unique_ptr<TMemoryStream> TMoxtHilfeMain::ShownStreamCopy() const {
  // The entry at FiHistoryIndex is the page shown; without one the copy is empty.
  THistory* shown = obHistoryList.HistoryEntryGet(obHistoryList.FiHistoryIndex);
  return StreamCopy(shown ? shown->FStream.get() : nullptr);
}

void TMoxtHilfeMain::HistoryGoto(int i) {
  // The index is set even when no entry exists there. Back adds 1 and Forward subtracts 1, so
  // higher indices hold older pages.
  obHistoryList.FiHistoryIndex = i;
  if (THistory* entry = obHistoryList.HistoryEntryGet(i)) {
    StatusSet(u"Laden von " + entry->FFileName + u"...");
    entry->FStream->Seek(0, TSeekOrigin::soBeginning);
    FBrowser->LoadFromStream(*entry->FStream, entry->FFileName);
    entry->FStream->Seek(0, TSeekOrigin::soBeginning);
    FBrowser->SetPosition(entry->FPosition);
    // An image page does not become the current page, so anchors and the contents selection keep
    // to the last real page.
    if (entry->FFileType != ImgType) sCurrentPage = entry->FFileName;
    StatusSet(u"Fertig");
  }
  BrowserHistoryChange();
}

void TMoxtHilfeMain::HistoryBack() {
  // Back does nothing while Edit2 has the focus.
  if (!obHistoryList.CanBack() || Edit2->hasFocus()) return;
  // The scroll position of the page being left is saved, so coming back restores it.
  if (THistory* shown = obHistoryList.HistoryEntryGet(obHistoryList.FiHistoryIndex))
    shown->FPosition = FBrowser->GetPosition();
  HistoryGoto(obHistoryList.FiHistoryIndex + 1);
  SelectNodeByUrl(sCurrentPage);
}

void TMoxtHilfeMain::HistoryForward() {
  if (!obHistoryList.CanForward()) return;
  if (THistory* shown = obHistoryList.HistoryEntryGet(obHistoryList.FiHistoryIndex))
    shown->FPosition = FBrowser->GetPosition();
  HistoryGoto(obHistoryList.FiHistoryIndex - 1);
  SelectNodeByUrl(sCurrentPage);
}

void TMoxtHilfeMain::Reload() {
  acReload->setEnabled(false);
  const int i = obHistoryList.FiHistoryIndex;
  if (i >= 0 && i < obHistoryList.Count()) {
    // The page is reloaded from its history stream, not from the file, and the scroll position is
    // kept.
    const int position = FBrowser->GetPosition();
    HistoryGoto(i);
    FBrowser->SetPosition(position);
  }
  UpdateReloadAction();
}

void TMoxtHilfeMain::LinkClick(const UString& sSRC) {
  // Relative targets are resolved against the folder of the open help file.
  const THelpLink link = HelpLinkResolve(sSRC, ExtractFilePath(obHelp.HelpFileName()));
  switch (link.Kind) {
    case THelpLinkKind::hlkNothing:
      return;
    case THelpLinkKind::hlkHelpFile:
      // A missing help file gets its own message here instead of LoadHelpFile's silent false.
      if (FileExists(link.sTarget)) {
        LoadHelpFile(link.sTarget, link.sPage, true);
      } else {
        MessageShow(u"Die Hilfedatei \"" + ExtractFileName(link.sTarget) +
                        u"\" wurde nicht gefunden. Eventuell haben Sie die dafür notwendigen Programmkomponenten "
                        u"nicht installiert.",
                    u"Fehler", true);
      }
      return;
    case THelpLinkKind::hlkWeb:
      QDesktopServices::openUrl(QUrl(ToQ(link.sTarget)));
      return;
    case THelpLinkKind::hlkImage:
      ImagePageShow(link.sTarget);
      return;
    case THelpLinkKind::hlkPage:
      ShowPage(link.sTarget);
      return;
  }
}

void TMoxtHilfeMain::ImagePageShow(const UString& sSRC) {
  // The image page is built as text; its history entry keeps that text as UTF-8, typed ImgType, so
  // Back and Forward can show it again.
  const UString text = ImagePageText(sSRC);
  FBrowser->LoadFromString(text);
  obHistoryList.AddHistory(
      std::make_unique<THistory>(sSRC, Utf8Stream(text), FBrowser->GetPosition(), ImgType, FBrowser->DocumentTitle()));
  BrowserHistoryChange();
  UpdateReloadAction();
}

TMemoryStream* TMoxtHilfeMain::ResourceRequest(const UString& sSRC) {
  // Each SRC is read once per help file and then served from obStreamList until HelpFileClear
  // empties it.
  if (TSRCStream* cached = obStreamList.SrcStreamFind(sSRC)) return cached->FStream.get();
  if (!obHelp.IsOpen()) return nullptr;
  // A missing entry is answered with an empty stream, which names no file either.
  auto stream = std::make_unique<TMemoryStream>();
  // A failed read leaves the stream empty, and that empty stream is cached like any other, so the
  // entry is not read again.
  if (!obHelp.EntryRead(ArchiveNameFromUrl(sSRC), *stream)) stream->Clear();
  return obStreamList.AddSrcStream(std::make_unique<TSRCStream>(sSRC, std::move(stream)))->FStream.get();
}

UString TMoxtHilfeMain::StyleSheetFile(const UString& sSRC) {
  // Style sheets are read by the viewer from a file: the entry is written into a private
  // folder and read from there.
  if (!obHelp.IsOpen() || FileTypeOfUrl(sSRC) != HTMLType) return UString();
  TMemoryStream* stream = ResourceRequest(sSRC);
  if (stream == nullptr || stream->GetSize() == 0) return UString();
  // The folder is made for the first style sheet and kept until HelpFileClear.
  if (!obStyleDir) obStyleDir = std::make_unique<QTemporaryDir>();
  if (!obStyleDir->isValid()) return UString();
  // The file is named after the cached stream's address in hex. The stream stays in obStreamList
  // as long as the folder lives, so each sheet gets one file, and a repeated request finds that
  // file and does not write it again.
  const QString path = obStyleDir->filePath(QString::number(reinterpret_cast<quintptr>(stream), 16) + ".css");
  if (!QFile::exists(path)) {
    QFile file(path);
    // A file that cannot be opened for writing gives an empty name.
    if (!file.open(QIODevice::WriteOnly)) return UString();
    file.write(reinterpret_cast<const char*>(stream->Memory()), stream->GetSize());
  }
  // The QString's UTF-16 units become the UString without conversion.
  return UString(reinterpret_cast<const char16_t*>(path.utf16()), path.size());
}

void TMoxtHilfeMain::BrowserHistoryChange() {
  HistoryActionsUpdate();
  SetDocumentCaption(FBrowser->DocumentTitle());
}

void TMoxtHilfeMain::SetDocumentCaption(const UString& sTitle) {
  // An empty title gives the default caption.
  setWindowTitle(sTitle.empty() ? QString("MOXT Hilfe") : ToQ(sTitle));
  sCurrentThema = sTitle;
  // The suffix is looked for in a lowercased copy, and the position found is used on
  // sCurrentThema; 11 is the suffix's length. Only its first occurrence is removed.
  const std::size_t at = LowerCase(sTitle).find(u" - quendral");
  if (at != UString::npos) sCurrentThema.erase(at, 11);
  edThema->setText(ToQ(sCurrentThema));
}

// Reload is offered only while the page shown has a title.
void TMoxtHilfeMain::UpdateReloadAction() { acReload->setEnabled(!FBrowser->DocumentTitle().empty()); }
