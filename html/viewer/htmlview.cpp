// The viewer control: construction, properties, loading and clearing, visited links and the
// history of positions.
#include "html/viewer/htmlview.h"

#include <QApplication>
#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>

#include "html/model/colorreduce.h"
#include "html/model/urlsubs.h"
#include "html/viewer/htmlparser.h"
#include "platform/rtl.h"
#include "platform/gui/qtext.h"

namespace {


// The absolute path of a file name; empty stays empty.
UString ExpandFileName(const UString& Name) {
  // An empty name is returned unchanged, so callers can keep testing the result for emptiness.
  if (Name.empty()) return Name;
  return QFileInfo(ToQ(Name)).absoluteFilePath().toStdU16String();
}

// Only an existing regular file counts; a directory or an empty name gives false.
bool IsExistingFile(const UString& Name) { return !Name.empty() && QFileInfo(ToQ(Name)).isFile(); }

// Name and destination of a reference: the destination is the text after the first "#".
void SplitReference(const UString& Reference, UString& Name, UString& Dest) {
  // Only the first "#" splits: "page.htm#top" gives "page.htm" and "top", "a#b#c" gives "a" and
  // "b#c", and a reference without "#" leaves Dest empty.
  const std::size_t hash = Reference.find(u'#');
  if (hash == UString::npos) {
    Name = Reference;
    Dest.clear();
  } else {
    Name = Reference.substr(0, hash);
    Dest = Reference.substr(hash + 1);
  }
}

// The delay of a refresh <meta>'s content: the integer before the first ";", -1 when it is
// not a number; and the URL after the first "url=".
int RefreshDelay(const UString& Content) {
  // Without a ";" the search gives npos and substr takes the whole content, so "10" gives 10; "5;
  // url=x.htm" tries "5" and gives 5.
  const std::size_t semi = Content.find(u';');
  int delay = -1;
  if (!TryStrToInt(Content.substr(0, semi), delay)) return -1;
  return delay;
}

UString RefreshUrl(const UString& Content) {
  // The match is searched in a lower-case copy but cut from Content itself, so "URL=Next.htm"
  // gives "Next.htm" with its case kept; text after "url=" is not trimmed.
  const std::size_t at = LowerCase(Content).find(u"url=");
  return at == UString::npos ? UString() : Content.substr(at + 4);
}

}  // namespace

// ---- Construction ------------------------------------------------------------------------------

TPaintPanel::TPaintPanel(QWidget* AOwner, THtmlViewer* Viewer) : QWidget(AOwner), FViewer(Viewer) {
  // Mouse tracking makes moves arrive with no button held, which the hover handling needs; the
  // opaque flag tells Qt not to clear the panel before each paint.
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(Qt::IBeamCursor);
}

// While vsCreating is set, SetBorderStyle below skips its relayout; scroll bars are arranged once
// at the end instead.
THtmlViewer::THtmlViewer(QWidget* AOwner) : THtmlViewerBase(AOwner) {
  SetViewerStateBit(vsCreating, true);
  resize(150, 150);
  setFocusPolicy(Qt::StrongFocus);
  PaintPanel = new TPaintPanel(this, this);
  VScrollBar = new QScrollBar(Qt::Vertical, this);
  VScrollBar->setSingleStep(16);
  VScrollBar->hide();
  VScrollBar->setFocusPolicy(Qt::NoFocus);
  // The vertical bar's hinted width is kept in sbWidth for layout, because the bar starts hidden.
  sbWidth = VScrollBar->sizeHint().width();
  HScrollBar = new QScrollBar(Qt::Horizontal, this);
  HScrollBar->setSingleStep(15);
  HScrollBar->hide();
  HScrollBar->setFocusPolicy(Qt::NoFocus);
  // Only a real change moves the view, by the difference between the old and the new offset: YOff
  // 100 and Value 148 give MoveView(-48).
  QObject::connect(VScrollBar, &QScrollBar::valueChanged, PaintPanel, [this](int Value) {
    if (Value != FSectionList->YOff) {
      const int oldY = FSectionList->YOff;
      FSectionList->SetYOffset(Value);
      MoveView(oldY - Value);
    }
  });
  // Horizontal scrolling only repaints; the bar's value is read when the panel paints.
  QObject::connect(HScrollBar, &QScrollBar::valueChanged, PaintPanel, [this](int) { PaintPanel->update(); });
  // The section list must exist before the Set... calls below, since each of them writes through
  // FSectionList.
  FSectionList = std::make_unique<TSectionList>(this, PaintPanel);
  FSectionList->ShowImages = true;
  FSectionList->OnBackgroundChange = [this](TObject*) { PaintPanel->update(); };
  FSectionList->ControlEnterEvent = [this](TObject* Sender) { ControlEnter(Sender); };
  // Enter comes inside the tab stop's own key event; the link is followed once that is over,
  // as following it may clear the page and with it the tab stop.
  FSectionList->LinkFollowEvent = [this](TObject* Sender) {
    // The target is copied now into a shared object owned by the queued lambda, so it outlives the
    // font object that sent the event.
    auto target = std::make_shared<TUrlTarget>();
    target->Copy(*static_cast<TFontObj*>(static_cast<TFontObjBase*>(Sender))->UrlTarget);
    QMetaObject::invokeMethod(this, [this, target] { FollowLink(*target); }, Qt::QueuedConnection);
  };
  // FNameList points into the section list and is valid only while FSectionList lives.
  FNameList = FSectionList->IDNameList.get();
  SetDefBackground(clBtnFace);
  FFontColor = clWindowText;
  SetDefHotSpotColor(clBlue);
  SetDefOverLinkColor(clBlue);
  SetDefVisitedLinkColor(clPurple);
  FFontName = u"Times New Roman";
  SetDefPreFontName(u"Courier New");
  // If the section list has no bitmap list yet, the count is only stored; InitLoad hands it on
  // when it creates one.
  SetImageCacheCount(5);
  SetHtOptions(HtOpt(htPrintTableBackground) | HtOpt(htPrintMonochromeBlack));
  HTMLTimer.setInterval(200);
  QObject::connect(&HTMLTimer, &QTimer::timeout, PaintPanel, [this] {
    // The hover tick is told whether the cursor has left the panel.
    HoverTimerTick(!PaintPanel->rect().contains(PaintPanel->mapFromGlobal(QCursor::pos())));
  });
  AutoScrollTimer.setInterval(100);
  QObject::connect(&AutoScrollTimer, &QTimer::timeout, PaintPanel, [this] {
    const QPoint p = PaintPanel->mapFromGlobal(QCursor::pos());
    // The timer stops itself as soon as AutoScrollStep reports there is nothing more to scroll.
    if (!AutoScrollStep(p.x(), p.y())) AutoScrollTimer.stop();
  });
  SetViewerStateBit(vsCreating, false);
  ArrangeScrollBars();
}

THtmlViewer::~THtmlViewer() {
  // Printing and both timers stop first, so no tick reaches a viewer that is being torn down.
  AbortPrint();
  HTMLTimer.stop();
  AutoScrollTimer.stop();
  // A bitmap list owned by the viewer is detached from the section list before either is freed,
  // and the section list goes first so it never points at a freed list.
  if (HasState(vsLocalBitmapList)) {
    FSectionList->Clear();
    FSectionList->BitmapList = nullptr;
  }
  FSectionList.reset();
  FBitmapList.reset();
}

// ---- State and properties ----------------------------------------------------------------------

void THtmlViewer::SetViewerStateBit(THtmlViewerStateBit B, bool Value) {
  // Each state bit is one bit of FViewerState, chosen by B's ordinal.
  if (Value)
    FViewerState |= 1u << B;
  else
    FViewerState &= ~(1u << B);
}

void THtmlViewer::SetProcessing(bool Value) {
  // OnProcessing fires only on a real change, so nested true/true calls raise one event.
  if (Value == HasState(vsProcessing)) return;
  SetViewerStateBit(vsProcessing, Value);
  if (OnProcessing) OnProcessing(this, Value);
}

void THtmlViewer::SetBorderStyle(THTMLBorderStyle Value) {
  if (Value == FBorderStyle) return;
  // A relayout is needed only when the frame width changes; with no content, arranging the scroll
  // bars is enough.
  const int oldWidth = BorderWidth();
  FBorderStyle = Value;
  UpdateBorder();
  // The single frame takes room of its own; the document is laid out inside it.
  if (BorderWidth() != oldWidth && !HasState(vsCreating)) {
    if (FSectionList->Count() > 0)
      Relayout();
    else
      ArrangeScrollBars();
  }
}

void THtmlViewer::SetDefBackground(TColor Value) {
  // Ignored while a load or layout runs, so a running layout never sees a changed background.
  if (HasState(vsProcessing)) return;
  FBackGround = Value;
  FSectionList->SetBackground(Value);
  update();
  PaintPanel->update();
}

void THtmlViewer::SetDefHotSpotColor(TColor Value) {
  FHotSpotColor = Value;
  FSectionList->HotSpotColor = Value;
}

void THtmlViewer::SetDefOverLinkColor(TColor Value) {
  FOverColor = Value;
  FSectionList->LinkActiveColor = Value;
}

void THtmlViewer::SetDefVisitedLinkColor(TColor Value) {
  FVisitedColor = Value;
  FSectionList->LinkVisitedColor = Value;
}

void THtmlViewer::SetDefPreFontName(const UString& Value) {
  // The comparison ignores case, but while FPreFontName is still empty the value is always stored,
  // so the first call from the constructor takes effect.
  if (LowerCase(Value) == LowerCase(FSectionList->PreFontName) && !FPreFontName.empty()) return;
  FPreFontName = Value;
  FSectionList->PreFontName = Value;
}

void THtmlViewer::SetHtOptions(THtmlViewerOptions Value) {
  if (Value == FOptions) return;
  FOptions = Value;
  if (!FSectionList) return;
  // Options are stored even without a section list, but only pushed into it when one exists; table
  // backgrounds print under either print option.
  FSectionList->LinksActive = Value & HtOpt(htOverLinksActive);
  FSectionList->PrintTableBackground = Value & (HtOpt(htPrintTableBackground) | HtOpt(htPrintBackground));
  FSectionList->PrintBackground = Value & HtOpt(htPrintBackground);
  FSectionList->PrintMonoBlack = Value & HtOpt(htPrintMonochromeBlack);
  FSectionList->ShowDummyCaret = Value & HtOpt(htShowDummyCaret);
}

void THtmlViewer::SetImageCacheCount(int Value) {
  // Out-of-range counts are clamped: 30 becomes 20 and -1 becomes 0.
  Value = std::clamp(Value, 0, 20);
  if (Value == FImageCacheCount) return;
  FImageCacheCount = Value;
  if (FSectionList->BitmapList) FSectionList->BitmapList->SetCacheCount(Value);
}

void THtmlViewer::SetNoSelect(bool Value) {
  if (Value == FNoSelect) return;
  FNoSelect = Value;
  if (Value) {
    // Turning selection off drops the current selection by setting both ends to -1; turning it
    // back on restores nothing.
    FSectionList->SelB = FSectionList->SelE = -1;
    PaintPanel->update();
  }
}

// The print scale is clamped to 0.125 through 8, so 10 becomes 8.
void THtmlViewer::SetPrintScale(double Value) { FPrintScale = std::clamp(Value, 0.125, 8.0); }

void THtmlViewer::SetScrollBars(TScrollStyle Value) {
  if (Value == FScrollBars) return;
  FScrollBars = Value;
  // Changing scroll bars lays the document out again under the processing flag.
  SetProcessing(true);
  LayoutDocument();
  SetProcessing(false);
  PaintPanel->update();
}

void THtmlViewer::SetServerRoot(const UString& Value) {
  UString v = Trim(Value);
  if (!v.empty() && (v.back() == u'/' || v.back() == u'\\')) v.pop_back();
  FServerRoot = v;
}

void THtmlViewer::SetViewImages(bool Value) {
  // The view position is read before the relayout and set again after it; on an exception the flag
  // and cursor are restored before rethrowing.
  if (Value == FSectionList->ShowImages || HasState(vsProcessing)) return;
  FSectionList->ShowImages = Value;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  SetProcessing(true);
  try {
    if (FSectionList->Count() > 0) {
      FSectionList->GetBackgroundBitmap();
      const int pos = GetPosition();
      LayoutDocument();
      SetPosition(pos);
      PaintPanel->update();
    }
  } catch (...) {
    SetProcessing(false);
    QApplication::restoreOverrideCursor();
    throw;
  }
  SetProcessing(false);
  QApplication::restoreOverrideCursor();
}

void THtmlViewer::SetCursor(Qt::CursorShape Value) {
  FCursor = Value;
  PaintPanel->setCursor(Value);
}

TPaletteEntries THtmlViewer::GetPalette() const {
  // A palette is exposed and accepted only on 8-bit screens; elsewhere the getter gives an empty
  // list.
  return ScreenColorBits == 8 ? SharedPalette() : TPaletteEntries();
}

void THtmlViewer::SetPalette(const TPaletteEntries& Value) {
  if (Value.empty() || ScreenColorBits != 8) return;
  ReplaceSharedPalette(Value);
  PaintPanel->update();
}

void THtmlViewer::SetHistoryMaxCount(int Value) {
  // Negative values are ignored; lowering the limit clears the whole history, including
  // FCurrentFile, instead of trimming it.
  if (Value == FHistoryMaxCount || Value < 0) return;
  if (Value < FHistoryMaxCount) ClearHistory();
  FHistoryMaxCount = Value;
}

void THtmlViewer::SetVisitedMaxCount(int Value) {
  // Negative counts become 0. Visited is kept newest first, so a positive limit trims from the
  // end; zero empties it and unmarks every link.
  Value = std::max(Value, 0);
  if (Value == FVisitedMaxCount) return;
  FVisitedMaxCount = Value;
  if (Value > 0) {
    while (Visited.Count() > Value) Visited.Delete(Visited.Count() - 1);
    return;
  }
  Visited.Clear();
  for (int i = 0; i < LinkList()->Count(); ++i) static_cast<TFontObj*>(LinkList()->Get(i))->SetVisited(false);
  PaintPanel->update();
}

// ---- Progress ----------------------------------------------------------------------------------

void THtmlViewer::htProgressInit() {
  // Progress runs psStarting at 0, psRunning with a percent, then psEnding at 100.
  if (OnProgress) OnProgress(this, psStarting, 0);
}

void THtmlViewer::htProgress(int Percent) {
  if (OnProgress) OnProgress(this, psRunning, Percent);
}

void THtmlViewer::htProgressEnd() {
  if (OnProgress) OnProgress(this, psEnding, 100);
}

// ---- Loading -----------------------------------------------------------------------------------

void THtmlViewer::ApplyFonts() {
  // The link flags are derived from the options: hover colouring needs htOverLinksActive, and
  // underlining is on unless htNoLinkUnderline is set.
  FSectionList->SetFonts(FFontName, FPreFontName, FFontSize, FFontColor, FHotSpotColor, FVisitedColor, FOverColor,
                         FBackGround, FOptions & HtOpt(htOverLinksActive), !(FOptions & HtOpt(htNoLinkUnderline)),
                         FCharset, FMarginHeight, FMarginWidth);
}

void THtmlViewer::InitLoad() {
  // A bitmap list is created only when none is attached, and vsLocalBitmapList records that the
  // viewer owns it, which Clear and the destructor check.
  if (!FSectionList->BitmapList) {
    FBitmapList = std::make_unique<TStringBitmapList>();
    FBitmapList->SetSorted(true);
    FBitmapList->SetCacheCount(FImageCacheCount);
    FSectionList->BitmapList = FBitmapList.get();
    SetViewerStateBit(vsLocalBitmapList, true);
  }
  FSectionList->Clear();
  FSectionList->BitmapList->BumpAndCheck();
  ApplyFonts();
}

void THtmlViewer::FinishLoad() {
  // A base from the parsed document wins; otherwise FBaseEx is used.
  FTitle = ParsedTitle;
  FBase = ParsedBase.empty() ? FBaseEx : ParsedBase;
  FBaseTarget = ParsedBaseTarget;
  if (OnParseEnd) OnParseEnd(this);
  // vsDontDraw holds painting off during layout and is cleared on both the normal and the
  // exception path.
  SetViewerStateBit(vsDontDraw, true);
  try {
    FSectionList->GetBackgroundBitmap();
    LayoutDocument();
  } catch (...) {
    SetViewerStateBit(vsDontDraw, false);
    throw;
  }
  SetViewerStateBit(vsDontDraw, false);
}

void THtmlViewer::HandleViewerMeta(const UString& HttpEq, const UString& Name, const UString& Content) {
  if (OnMeta) OnMeta(this, HttpEq, Name, Content);
  // OnMeta sees every meta; a refresh is recorded only when OnMetaRefresh is set and http-equiv
  // equals "refresh" in any case.
  if (!OnMetaRefresh || LowerCase(HttpEq) != u"refresh") return;
  int delay = RefreshDelay(Content);
  if (delay < 0) return;
  // A delay of 0 becomes 1 because MetaRefreshStep treats 0 as no refresh: "0;url=a.htm" gives
  // delay 1 and URL "a.htm".
  if (delay == 0) delay = 1;
  FRefreshURL = RefreshUrl(Content);
  FRefreshDelay = delay;
}

void THtmlViewer::MetaRefreshStep() {
  // Each load resets FRefreshDelay to 0 first, so only a refresh from the document just loaded is
  // reported.
  if (FRefreshDelay > 0 && OnMetaRefresh) OnMetaRefresh(this, FRefreshDelay, FRefreshURL);
}

// Positions to Dest when it names an anchor; otherwise a new document (or, with ScrollOnEmpty,
// one without a name) starts at the top.
void THtmlViewer::PositionAfterLoad(const UString& Dest, const UString& OldFile, bool ScrollOnEmpty) {
  // Reloading the same file with no anchor keeps the scroll position; a different file, or an
  // unnamed string with ScrollOnEmpty, starts at the top.
  if (!Dest.empty() && PositionTo(Dest)) return;
  if ((ScrollOnEmpty && FCurrentFile.empty()) || FCurrentFile != OldFile) {
    ScrollTo(0);
    HScrollTo(0);
  }
}

void THtmlViewer::LoadSource(const UString& Source, const UString& Reference, THtmlFileType FileType) {
  // FRefreshDelay is cleared before parsing so a refresh from the previous document cannot fire;
  // finish runs on both the normal and the exception path.
  if (HasState(vsProcessing)) return;
  SetProcessing(true);
  FRefreshDelay = 0;
  UString name, dest;
  SplitReference(Reference, name, dest);
  SetViewerStateBit(vsDontDraw, true);
  auto finish = [this] {
    htProgressEnd();
    SetProcessing(false);
    SetViewerStateBit(vsDontDraw, false);
  };
  try {
    // 1. Which document is this?
    const UString oldFile = FCurrentFile;
    // An empty reference leaves FCurrentFile empty, which later stops BumpHistory from recording
    // this document.
    FCurrentFile = ExpandFileName(name);
    FCurrentFileType = FileType;
    // 2. An empty model with the viewer's fonts.
    FSectionList->ProgressStart = 75;
    htProgressInit();
    InitLoad();
    FCaretPos = 0;
    Sel1 = -1;
    if (OnSoundRequest()) OnSoundRequest()(this, UString(), 0, true);
    // 3. Parse, lay out, position.
    FDocumentSource = Source;
    if (OnParseBegin) OnParseBegin(this, FDocumentSource);
    // Meta tags are routed through HandleViewerMeta so a refresh is caught; every other file type
    // is read as plain text.
    if (FileType == HTMLType)
      ParseHtmlDocument(FDocumentSource, FSectionList.get(), OnInclude(), OnSoundRequest(),
                        [this](TObject*, const UString& H, const UString& N, const UString& C) {
                          HandleViewerMeta(H, N, C);
                        },
                        OnLink());
    else
      ParsePlainText(FDocumentSource, FSectionList.get());
    FinishLoad();
    CheckVisitedLinks();
    PositionAfterLoad(dest, oldFile, true);
    PaintPanel->update();
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void THtmlViewer::LoadFromString(const UString& S, const UString& Reference) {
  // MetaRefreshStep runs only after LoadSource returns normally.
  if (HasState(vsProcessing)) return;
  LoadSource(S, Reference, HTMLType);
  MetaRefreshStep();
}

void THtmlViewer::LoadFromBuffer(const char16_t* Buffer, int BufLenTChars, const UString& Reference) {
  if (HasState(vsProcessing)) return;
  // A negative length is treated as 0 and gives an empty document.
  LoadFromString(UString(Buffer, static_cast<std::size_t>(std::max(BufLenTChars, 0))), Reference);
}

void THtmlViewer::LoadFromStream(TStream& AStream, const UString& Reference) {
  if (HasState(vsProcessing)) return;
  UString text;
  // The stream's bytes are decoded as UTF-8.
  ReadStreamAsUtf8(AStream, text);
  LoadFromString(text, Reference);
}

void THtmlViewer::LoadFileByType(const UString& FileName, THtmlFileType FileType) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  UString name, dest;
  SplitUrlAnchor(FileName, name, dest);
  // The first character of dest is cut off later before positioning.
  if (!name.empty()) name = ExpandFileName(name);
  FRefreshDelay = 0;
  SetProcessing(true);
  auto finish = [this] {
    QApplication::restoreOverrideCursor();
    htProgressEnd();
    SetProcessing(false);
  };
  try {
    // 1. The file must be there before the model is touched.
    if (!IsExistingFile(name)) throw EInOutError(u"Can't locate file: " + name);
    FSectionList->ProgressStart = 75;
    htProgressInit();
    SetViewerStateBit(vsDontDraw, true);
    InitLoad();
    FCaretPos = 0;
    Sel1 = -1;
    const UString oldFile = FCurrentFile;
    FCurrentFile = name;
    FCurrentFileType = FileType;
    // 2. The text and its parse.
    FDocumentSource.clear();
    // Image and other files are not read as text; an image becomes a one-element document below.
    if (FileType != ImgType && FileType != OtherType) ReadFileAsUtf8(name, FDocumentSource);
    if (OnParseBegin) OnParseBegin(this, FDocumentSource);
    // finishLoad runs even when parsing throws, so the part already parsed is laid out and shown
    // before the exception leaves.
    auto finishLoad = [&] {
      FinishLoad();
      CheckVisitedLinks();
      PositionAfterLoad(dest.empty() ? dest : dest.substr(1), oldFile, false);
      SetViewerStateBit(vsDontDraw, false);
      PaintPanel->update();
    };
    try {
      if (FileType == HTMLType) {
        if (OnSoundRequest()) OnSoundRequest()(this, UString(), 0, true);
        ParseHtmlDocument(FDocumentSource, FSectionList.get(), OnInclude(), OnSoundRequest(),
                          [this](TObject*, const UString& H, const UString& N, const UString& C) {
                            HandleViewerMeta(H, N, C);
                          },
                          OnLink());
      } else if (FileType == TextType) {
        ParsePlainText(FDocumentSource, FSectionList.get());
      } else {
        // The document is just one img element naming the file, with no include, sound, meta or
        // link handlers.
        ParseHtmlDocument(u"<img src=\"" + name + u"\">", FSectionList.get(), TIncludeType(), TSoundType(),
                          TMetaType(), TLinkType());
      }
    } catch (...) {
      finishLoad();
      throw;
    }
    finishLoad();
  } catch (...) {
    // The throw may come before finishLoad, so drawing is switched back on here as well.
    SetViewerStateBit(vsDontDraw, false);
    finish();
    throw;
  }
  finish();
  MetaRefreshStep();
}

void THtmlViewer::LoadWithHistory(const UString& FileName, THtmlFileType FileType) {
  // Position, type and form contents are taken before the load clears the model; a history entry
  // is added only if the file or its type changed.
  if (HasState(vsProcessing) || FileName.empty()) return;
  const UString oldFile = FCurrentFile, oldTitle = FTitle;
  const int oldPos = GetPosition();
  const THtmlFileType oldType = FCurrentFileType;
  std::unique_ptr<TFreeList> oldFormData = FSectionList->GetFormcontrolData();
  LoadFileByType(FileName, FileType);
  if (oldFile != FCurrentFile || oldType != FCurrentFileType)
    BumpHistory(oldFile, oldTitle, oldPos, std::move(oldFormData), oldType);
}

void THtmlViewer::LoadFromFile(const UString& FileName) { LoadWithHistory(FileName, HTMLType); }
void THtmlViewer::LoadTextFile(const UString& FileName) { LoadWithHistory(FileName, TextType); }
void THtmlViewer::LoadImageFile(const UString& FileName) { LoadWithHistory(FileName, ImgType); }

void THtmlViewer::Clear() {
  // Ignored during a load. The owned bitmap list is emptied, but history and FCurrentFile are
  // kept.
  if (HasState(vsProcessing)) return;
  HTMLTimer.stop();
  FSectionList->Clear();
  if (HasState(vsLocalBitmapList)) FSectionList->BitmapList->Clear();
  ApplyFonts();
  FBase.clear();
  FBaseEx.clear();
  FBaseTarget.clear();
  FTitle.clear();
  FMaxVertical = 0;
  ScrollWidth = 0;
  VScrollBar->setRange(0, 0);
  VScrollBar->hide();
  HScrollBar->hide();
  FCaretPos = 0;
  Sel1 = -1;
  if (OnSoundRequest()) OnSoundRequest()(this, UString(), 0, true);
  ArrangeScrollBars();
  PaintPanel->update();
}

// ---- Visited links -----------------------------------------------------------------------------

// The address a link's URL stands for: the current file plus an in-page anchor, else the
// expanded file name.
UString THtmlViewer::LinkAddress(const UString& URL) {
  // "#sec" gives FCurrentFile followed by "#sec"; other URLs are expanded to full names.
  if (!URL.empty() && URL[0] == u'#') return FCurrentFile + URL;
  return HtmlExpandFilename(URL);
}

void THtmlViewer::AddVisitedLink(const UString& S) {
  // A link equal to the newest entry changes nothing. IndexOf's hit counts only on an exact match;
  // a known link is moved to the front, a new one first marks every link whose address matches.
  if (FVisitedMaxCount == 0 || (Visited.Count() > 0 && Visited[0] == S)) return;
  const int at = Visited.IndexOf(S);
  if (at >= 0 && Visited[at] == S) {
    Visited.Delete(at);
  } else {
    for (int i = 0; i < LinkList()->Count(); ++i) {
      auto* link = static_cast<TFontObj*>(LinkList()->Get(i));
      if (!link->UrlTarget || link->UrlTarget->URL.empty()) continue;
      if (LinkAddress(link->UrlTarget->URL) == S) link->SetVisited(true);
    }
  }
  Visited.Insert(0, S);
  while (Visited.Count() > FVisitedMaxCount) Visited.Delete(Visited.Count() - 1);
}

void THtmlViewer::CheckVisitedLinks() {
  // Matching here ignores case; a link without a target is compared under an empty URL.
  if (FVisitedMaxCount == 0) return;
  for (int i = 0; i < LinkList()->Count(); ++i) {
    auto* link = static_cast<TFontObj*>(LinkList()->Get(i));
    const UString address = AnsiUpperCase(LinkAddress(link->UrlTarget ? link->UrlTarget->URL : UString()));
    for (int v = 0; v < Visited.Count(); ++v)
      if (AnsiUpperCase(Visited[v]) == address) {
        link->SetVisited(true);
        break;
      }
  }
}

// ---- History -----------------------------------------------------------------------------------

void THtmlViewer::BumpHistory(const UString& FileName, const UString& Title, int OldPos,
                              std::unique_ptr<TFreeList> OldFormData, THtmlFileType ft) {
  const bool same = FileName == FCurrentFile;
  // Nothing is recorded with history off, with no current file, or when file, type and position
  // are all unchanged.
  if (FHistoryMaxCount <= 0 || FCurrentFile.empty() || (same && ft == FCurrentFileType && GetPosition() == OldPos))
    return;
  // 1. The entry shown so far describes the page left; newer entries go.
  if (FHistory.Count() > 0 && !FileName.empty()) {
    // Index 0 is the newest entry. With index 2 of 5, the entry at 2 is rewritten with the page
    // left and entries 0 and 1 are dropped, so that page moves to 0 and then to 1 after the insert
    // below.
    FHistory.Put(FHistoryIndex, FileName);
    FTitleHistory.Put(FHistoryIndex, Title);
    auto* entry = static_cast<PositionObj*>(FPositionHistory.Get(FHistoryIndex));
    entry->Pos = OldPos;
    entry->FileType = ft;
    // Form contents are kept only when a different file is left.
    if (!same) entry->FormData = std::move(OldFormData);
    for (int i = 0; i < FHistoryIndex; ++i) {
      FHistory.Delete(0);
      FTitleHistory.Delete(0);
      FPositionHistory.Delete(0);
    }
  }
  // 2. The page shown now becomes the newest entry.
  FHistoryIndex = 0;
  // With an empty history only the page shown now is recorded.
  FHistory.Insert(0, FCurrentFile);
  FTitleHistory.Insert(0, FTitle);
  auto* entry = new PositionObj;
  entry->Pos = GetPosition();
  entry->FileType = FCurrentFileType;
  FPositionHistory.Insert(0, entry);
  // One insert adds one entry, so one delete at the limit keeps the count at most
  // FHistoryMaxCount.
  if (FHistory.Count() > FHistoryMaxCount) {
    FHistory.Delete(FHistoryMaxCount);
    FTitleHistory.Delete(FHistoryMaxCount);
    FPositionHistory.Delete(FHistoryMaxCount);
  }
  if (OnHistoryChange) OnHistoryChange(this);
}

void THtmlViewer::ClearHistory() {
  // OnHistoryChange fires only if there were entries; FCurrentFile is emptied too.
  const bool had = FHistory.Count() > 0;
  FHistory.Clear();
  FTitleHistory.Clear();
  FPositionHistory.Clear();
  FHistoryIndex = 0;
  FCurrentFile.clear();
  if (had && OnHistoryChange) OnHistoryChange(this);
}

void THtmlViewer::SetHistoryIndex(int Value) {
  // Requests during a load, to the current index or outside the list are ignored.
  if (HasState(vsProcessing) || Value == FHistoryIndex || Value < 0 || Value >= FHistory.Count()) return;
  // The first entry of the run of entries of the current file that Index belongs to, walking
  // toward the newer entries: the one that keeps the run's form contents.
  auto runEntry = [this](int Index) {
    while (Index > 0 && FHistory[Index - 1] == FCurrentFile) --Index;
    // With entries [a, a, b] while a is shown, Index 1 walks back to 0; after a load the walk
    // follows the newly loaded file.
    return static_cast<PositionObj*>(FPositionHistory.Get(Index));
  };
  // 1. The entry being left remembers where the view was and what the fields held.
  if (!FCurrentFile.empty()) {
    FHistory.Put(FHistoryIndex, FCurrentFile);
    auto* current = static_cast<PositionObj*>(FPositionHistory.Get(FHistoryIndex));
    current->Pos = GetPosition();
    current->FileType = FCurrentFileType;
    // The form contents are stored on the run's first entry, not on the entry being left.
    runEntry(FHistoryIndex)->FormData = FSectionList->GetFormcontrolData();
    FTitleHistory.Put(FHistoryIndex, FTitle);
  }
  // 2. The target entry's file and position.
  auto* target = static_cast<PositionObj*>(FPositionHistory.Get(Value));
  // A file is reloaded only when its name or type differs; that load adds no history entry of its
  // own.
  if (FHistory[Value] != FCurrentFile || target->FileType != FCurrentFileType)
    LoadFileByType(FHistory[Value], target->FileType);
  SetPosition(target->Pos);
  // 3. Its fields get back what they held.
  PositionObj* run = runEntry(Value);
  SetFormData(run->FormData.get());
  // The stored contents are applied once and then dropped.
  run->FormData.reset();
  FHistoryIndex = Value;
  if (OnHistoryChange) OnHistoryChange(this);
}
