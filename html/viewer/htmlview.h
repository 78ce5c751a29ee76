// The HTML viewer control: a widget that owns one document root, hands every page text to the
// reader, lays the page out at its own width, paints and scrolls it, follows and reports links,
// selects, finds and copies text, and keeps the visited links and a history of positions.
//
// The widget's pieces: a paint panel (the document area) and the two scroll bars as children.
// Positions in the document are display positions of the root; -1 means none.
//
// Class, properties, loading and history: html/viewer/htmlview.cpp; painting, layout, scrolling
// and positions: html/viewer/htmlviewpaint.cpp; mouse, links and the link action:
// html/viewer/htmlviewmouse.cpp; selection, find and clipboard: html/viewer/htmlviewselect.cpp;
// forms (submission, focus, saved contents): html/viewer/htmlviewforms.cpp.
//
// GUI thread only.
#pragma once

#include <QMimeData>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include "html/model/colorreduce.h"
#include "html/model/formcontrols.h"
#include "html/model/panels.h"
#include "html/model/sectionlist.h"
#include "html/viewer/htmlprint.h"
#include "html/viewer/htmltokenizer.h"
#include "platform/classes.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/ustring.h"

class THtmlViewer;

QVT_EXCEPTION_CLASS(EInOutError, Exception)

enum THtmlViewerStateBit {
  vsBGFixed,
  vsDontDraw,
  vsCreating,
  vsProcessing,
  vsLocalBitmapList,
  vsHotSpotAction,
  vsMouseScrolling,
  vsLeftButtonDown,
  vsMiddleScrollOn,
  vsHiliting
};
using THtmlViewerState = unsigned;

enum THtmlViewerOption {
  htOverLinksActive,
  htNoLinkUnderline,
  htPrintTableBackground,
  htPrintBackground,
  htPrintMonochromeBlack,
  htShowDummyCaret,
  htShowVScroll,
  htNoWheelMouse,
  htNoLinkHilite,
  htNoFocusRect
};
using THtmlViewerOptions = unsigned;
constexpr THtmlViewerOptions HtOpt(THtmlViewerOption O) { return 1u << O; }

enum THtmlFileType { HTMLType, TextType, ImgType, OtherType };
enum THTMLBorderStyle { htFocused, htNone, htSingle };
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum ThtProgressStage { psStarting, psRunning, psEnding };

// Colours of the platform's system palette as the model reads them.
constexpr TColor clBtnFace = 0xFF00000F;
constexpr TColor clWindowText = 0xFF000008;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clPurple = 0x800080;

// One entry of the history of positions.
class PositionObj : public TObject {
 public:
  int Pos = 0;  // a Position value
  THtmlFileType FileType = HTMLType;
  std::unique_ptr<TFreeList> FormData;  // saved form-control contents, nil when none
};

// What lies under the pointer at a right click.
class TRightClickParameters : public TObject {
 public:
  UString URL, Target;
  TImageObj* Image = nullptr;
  int ImageX = 0, ImageY = 0;
  UString ClickWord;
};

using THotSpotClickEvent = std::function<void(TObject* Sender, const UString& SRC, bool& Handled)>;
using THotSpotEvent = std::function<void(TObject* Sender, const UString& SRC)>;
using TImageClickEvent =
    std::function<void(TObject* Sender, TObject* Obj, Qt::MouseButton Button, TShiftState Shift, int X, int Y)>;
using TImageOverEvent = std::function<void(TObject* Sender, TObject* Obj, TShiftState Shift, int X, int Y)>;
using TRightClickEvent = std::function<void(TObject* Sender, TRightClickParameters& Parameters)>;
using TFilenameExpanded = std::function<void(TObject* Sender, UString& Filename)>;
using TMouseEvent = std::function<void(TObject* Sender, Qt::MouseButton Button, TShiftState Shift, int X, int Y)>;
using TProcessingEvent = std::function<void(TObject* Sender, bool ProcessingOn)>;
using ThtProgressEvent = std::function<void(TObject* Sender, ThtProgressStage Stage, int PercentDone)>;
using TParseEvent = std::function<void(TObject* Sender, UString& Source)>;
using TMetaRefreshType = std::function<void(TObject* Sender, int Delay, const UString& URL)>;
// An <object> of the page: the host may fill Panel and answer WantPanel True to show it in
// place of the object's fallback content. Attributes: the tag's attributes as name=value
// lines; Params: one name=value line per <param>.
using TObjectTagEvent = std::function<void(TObject* Sender, ThvPanel* Panel, const TStringList& Attributes,
                                           const TStringList& Params, bool& WantPanel)>;
// Something dragged over the document (Source: what it carries); the host sets Accept.
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
using TDragOverEvent =
    std::function<void(TObject* Sender, const QMimeData* Source, int X, int Y, TDragState State, bool& Accept)>;
using TDragDropEvent = std::function<void(TObject* Sender, const QMimeData* Source, int X, int Y)>;
// The host's answer to a request for a linked file (a style sheet): a stream it owns, or nil
// to let the viewer read the file itself.
using TGetStreamEvent = std::function<void(TObject* Sender, const UString& SRC, TStream*& Stream)>;

// The document area: paints through the viewer and passes the mouse on.
class TPaintPanel : public QWidget {
 public:
  TPaintPanel(QWidget* AOwner, THtmlViewer* Viewer);
  // The painter while a paint is in progress, nil otherwise.
  QPainter* Canvas2 = nullptr;
  // The area being painted while a paint is in progress, invalid otherwise.
  QRect PaintRect;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dragLeaveEvent(QDragLeaveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

 private:
  void DrawFocusFrame(QPainter& Painter);
  THtmlViewer* FViewer;
};

// Where a background image starts and ends in one direction; see CalcBackgroundLocation.
struct TBackgroundLocation {
  int X = 0, Y = 0, X2 = 0, Y2 = 0;
};
// The first tile and the end of the tiling of a background image of ImgW x ImgH placed by PRec
// in an area AreaWidth x AreaHeight scrolled by XOff, YOff, for the clip rectangle R.
TBackgroundLocation CalcBackgroundLocation(const PtPositionRec& PRec, const QRect& R, int XOff, int YOff,
                                           int AreaWidth, int AreaHeight, int ImgW, int ImgH);

class THtmlViewer : public THtmlViewerBase {
 public:
  explicit THtmlViewer(QWidget* AOwner = nullptr);
  ~THtmlViewer() override;
  THtmlViewer(const THtmlViewer&) = delete;
  THtmlViewer& operator=(const THtmlViewer&) = delete;

  // ---- Viewer base (html/viewer/htmlview.cpp, htmlviewmouse.cpp) ----
  void htProgress(int Percent) override;
  void ControlMouseMove(TObject* Sender, TShiftState Shift, int X, int Y) override;
  UString HtmlExpandFilename(const UString& Filename) override;
  bool ShowFocusRect() override { return !(FOptions & HtOpt(htNoFocusRect)); }
  void KeyDown(Word& Key, TShiftState Shift) override;

  // ---- Loading and clearing (html/viewer/htmlview.cpp) ----
  void LoadFromString(const UString& S, const UString& Reference = UString());
  void LoadFromBuffer(const char16_t* Buffer, int BufLenTChars, const UString& Reference = UString());
  void LoadFromStream(TStream& AStream, const UString& Reference = UString());
  // Raise EInOutError "Can't locate file: " for a missing file; the shown page stays.
  void LoadFromFile(const UString& FileName);
  void LoadTextFile(const UString& FileName);
  void LoadImageFile(const UString& FileName);
  virtual void LoadFileByType(const UString& FileName, THtmlFileType FileType);
  virtual void Clear();

  // ---- Visited links and history (html/viewer/htmlview.cpp) ----
  void AddVisitedLink(const UString& S);
  void CheckVisitedLinks();
  void BumpHistory(const UString& FileName, const UString& Title, int OldPos, std::unique_ptr<TFreeList> OldFormData,
                   THtmlFileType ft);
  void ClearHistory();
  int GetHistoryIndex() const { return FHistoryIndex; }
  void SetHistoryIndex(int Value);
  TStringList& History() { return FHistory; }
  TStringList& TitleHistory() { return FTitleHistory; }
  TStringList& GetVisited() { return Visited; }
  int GetHistoryMaxCount() const { return FHistoryMaxCount; }
  void SetHistoryMaxCount(int Value);
  int GetVisitedMaxCount() const { return FVisitedMaxCount; }
  void SetVisitedMaxCount(int Value);

  // ---- Painting, scrolling and positions (html/viewer/htmlviewpaint.cpp) ----
  void LayoutDocument();
  void Relayout();
  void ScrollTo(int Y);
  // A pixel offset, or (section index + 1) shl 16 + offset from that section's top.
  int GetPosition();
  void SetPosition(int Value);
  bool PositionTo(UString Dest);
  int GetVScrollBarPosition() const;
  void SetVScrollBarPosition(int Value);
  int GetVScrollBarRange() const;
  int GetHScrollBarPosition() const;
  void SetHScrollBarPosition(int Value);
  int GetHScrollBarRange() const;
  int MaxVertical() const { return FMaxVertical; }
  int GetScrollWidth() const { return ScrollWidth; }
  virtual void PanelPaint(QPainter& Canvas);
  // The wheel turned by WheelDelta (positive: away from the user); True when handled.
  bool DoMouseWheel(TShiftState Shift, int WheelDelta);
  TPaintPanel* GetPaintPanel() const { return PaintPanel; }
  QScrollBar* GetVScrollBar() const { return VScrollBar; }
  QScrollBar* GetHScrollBar() const { return HScrollBar; }

  // ---- Mouse, links and the link action (html/viewer/htmlviewmouse.cpp) ----
  guResultType GetURL(int X, int Y, std::unique_ptr<TUrlTarget>& UrlTarg, TFormControlObj*& FormControl,
                      UString& ATitle);
  void UrlAction();
  // Takes Target's address, target, attributes and text as the link followed, then the link
  // action.
  void FollowLink(const TUrlTarget& Target);
  // A clicked link's tab stop takes the focus without scrolling.
  void FocusLinkOf(int LinkID);
  virtual bool HotSpotClickHandled();
  virtual void PanelMouseDown(Qt::MouseButton Button, TShiftState Shift, int X, int Y);
  virtual void PanelMouseMove(Qt::MouseButtons Buttons, TShiftState Shift, int X, int Y);
  virtual void PanelMouseUp(Qt::MouseButton Button, TShiftState Shift, int X, int Y);
  void PanelDoubleClick(TShiftState Shift, int X, int Y);
  // One step of the automatic scrolling (a selection dragged past the edge, middle-button mode);
  // False when the loop ends.
  bool AutoScrollStep(int X, int Y);
  // The hover timer's tick: Outside is True when the pointer is no longer over the document.
  void HoverTimerTick(bool Outside);

  // ---- Selection, find and clipboard (html/viewer/htmlviewselect.cpp) ----
  virtual void ExtendSelectionTo(int X, int Y);
  bool GetWordAtCursor(int X, int Y, UString& Word, int& EndPos, int& StartPos);
  bool FindEx(const UString& S, bool MatchCase, bool Reverse);
  void CopyToClipboard();
  // The HTML clipboard text (header and fragment) of the selection; empty without one.
  RawBytes ClipboardHtml();
  int FindSourcePos(int DisplayPos);
  int FindDisplayPos(int SourcePos, bool Prev);
  bool DisplayPosToXy(int DisplayPos, int& X, int& Y);
  UString GetTextByIndices(int AStart, int ALast);
  int GetSelStart() const { return FCaretPos; }
  void SetSelStart(int Value);
  int GetSelLength() const;
  void SetSelLength(int Value);
  UString GetSelText();
  int GetCaretPos() const { return FCaretPos; }
  void SetCaretPos(int Value) {
    if (Value >= 0) FCaretPos = Value;
  }

  // ---- Properties (html/viewer/htmlview.cpp) ----
  THtmlViewerState ViewerState() const { return FViewerState; }
  bool HasState(THtmlViewerStateBit B) const { return (FViewerState >> B) & 1u; }
  void SetViewerStateBit(THtmlViewerStateBit B, bool Value);
  void SetProcessing(bool Value);
  TSectionList* SectionList() const { return FSectionList.get(); }
  TStringList* NameList() const { return FNameList; }
  TList* LinkList() const { return FSectionList->LinkList.get(); }
  TList* FormControlList() const { return FSectionList->FormControlList.get(); }

  const UString& GetBase() const { return FBase; }
  void SetBase(const UString& Value) { FBase = FBaseEx = Value; }
  const UString& BaseTarget() const { return FBaseTarget; }
  const UString& CurrentFile() const { return FCurrentFile; }
  THtmlFileType CurrentFileType() const { return FCurrentFileType; }
  const UString& DocumentTitle() const { return FTitle; }
  const UString& DocumentSource() const { return FDocumentSource; }
  const UString& TitleAttr() const { return FTitleAttr; }
  TStringList& LinkAttributes() { return FLinkAttributes; }
  QPoint LinkStart() const { return FLinkStart; }
  int GetCodePage() const { return FCodePage; }
  void SetCodePage(int Value) { FCodePage = Value; }
  const UString& GetLinkText() const { return FLinkText; }
  void SetLinkText(const UString& Value) { FLinkText = Value; }
  const UString& GetTarget() const { return FTarget; }
  void SetTarget(const UString& Value) { FTarget = Value; }
  const UString& GetURLText() const { return FURL; }
  void SetURL(const UString& Value) { FURL = Value; }

  THTMLBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(THTMLBorderStyle Value);
  TFontCharset GetCharSet() const { return FCharset; }
  void SetCharSet(TFontCharset Value) { FCharset = Value; }
  TColor GetDefBackground() const { return FBackGround; }
  void SetDefBackground(TColor Value);
  TColor GetDefFontColor() const { return FFontColor; }
  void SetDefFontColor(TColor Value) { FFontColor = Value; }
  const UString& GetDefFontName() const { return FFontName; }
  void SetDefFontName(const UString& Value) { FFontName = Value; }
  int GetDefFontSize() const { return FFontSize; }
  void SetDefFontSize(int Value) { FFontSize = Value; }
  TColor GetDefHotSpotColor() const { return FHotSpotColor; }
  void SetDefHotSpotColor(TColor Value);
  TColor GetDefOverLinkColor() const { return FOverColor; }
  void SetDefOverLinkColor(TColor Value);
  TColor GetDefVisitedLinkColor() const { return FVisitedColor; }
  void SetDefVisitedLinkColor(TColor Value);
  const UString& GetDefPreFontName() const { return FPreFontName; }
  void SetDefPreFontName(const UString& Value);
  THtmlViewerOptions GetHtOptions() const { return FOptions; }
  void SetHtOptions(THtmlViewerOptions Value);
  int GetImageCacheCount() const { return FImageCacheCount; }
  void SetImageCacheCount(int Value);
  int GetMarginHeight() const { return FMarginHeight; }
  void SetMarginHeight(int Value) { FMarginHeight = Value; }
  int GetMarginWidth() const { return FMarginWidth; }
  void SetMarginWidth(int Value) { FMarginWidth = Value; }
  bool GetNoSelect() const { return FNoSelect; }
  void SetNoSelect(bool Value);
  double PrintMarginBottom = 2.0, PrintMarginLeft = 2.0, PrintMarginRight = 2.0, PrintMarginTop = 2.0;
  double GetPrintScale() const { return FPrintScale; }
  void SetPrintScale(double Value);
  TScrollStyle GetScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle Value);
  const UString& GetServerRoot() const { return FServerRoot; }
  void SetServerRoot(const UString& Value);
  bool GetViewImages() const { return FSectionList->ShowImages; }
  void SetViewImages(bool Value);
  // The cursor over text and after the scroll modes (the I-beam unless set).
  Qt::CursorShape GetCursor() const { return FCursor; }
  void SetCursor(Qt::CursorShape Value);
  // The shared palette of palette screens (8 bits); empty on other screens, where a new
  // palette is ignored too.
  TPaletteEntries GetPalette() const;
  void SetPalette(const TPaletteEntries& Value);
  // The contents of the page's form controls, one list per form; nil without forms. Setting
  // puts such contents back without raising OnObjectClick.
  std::unique_ptr<TFreeList> GetFormData() { return FSectionList->GetFormcontrolData(); }
  void SetFormData(const TFreeList* Value);

  // ---- Printing and print preview (html/viewer/htmlviewprint.cpp) ----
  // Prints pages FromPage .. ToPage (numbers below 1 count as 1) on the platform printer.
  void Print(int FromPage, int ToPage);
  // Records every page into MFPrinter; returns the number of the last page (0: none).
  virtual int PrintPreview(TMetaFilePrinter& MFPrinter, bool NoOutput = false);
  void AbortPrint();
  // The page being printed; after a print the number of the last page.
  int PrintedPage() const { return FPage; }
  TPrintingEvent OnPrinting;
  TPageEvent OnPageEvent;
  TPagePrinted OnPrintHeader, OnPrintFooter;
  // The host fills HFViewer with the HTML of the page's header or footer; XL and XR narrow it.
  using TPrintHTMLEvent = std::function<void(TObject* Sender, THtmlViewer* HFViewer, int NumPage, bool LastPage,
                                             int& XL, int& XR, bool& StopPrinting)>;
  TPrintHTMLEvent OnPrintHTMLHeader, OnPrintHTMLFooter;
  TNotifyEvent OnPrinted;
  // ---- Events ----
  THotSpotClickEvent OnHotSpotClick;
  THotSpotEvent OnHotSpotCovered;
  TImageClickEvent OnImageClick;
  TImageOverEvent OnImageOver;
  TRightClickEvent OnRightClick;
  TFilenameExpanded OnFilenameExpanded;
  TMouseEvent OnMouseDouble;
  TNotifyEvent OnHistoryChange;
  TProcessingEvent OnProcessing;
  ThtProgressEvent OnProgress;
  TParseEvent OnParseBegin;
  TNotifyEvent OnParseEnd;
  TMetaType OnMeta;
  TMetaRefreshType OnMetaRefresh;
  TGetStreamEvent OnhtStreamRequest;
  // Events kept by the document root.
  void SetOnBitmapRequest(const TGetBitmapEvent& Handler) { FSectionList->GetBitmap = Handler; }
  void SetOnImageRequest(const TGetImageEvent& Handler) { FSectionList->GetImage = Handler; }
  void SetOnImageRequested(const TGetImageEvent& Handler) { FSectionList->GottenImage = Handler; }
  void SetOnExpandName(const TExpandNameEvent& Handler) { FSectionList->ExpandName = Handler; }
  const TGetImageEvent& OnImageRequest() const { return FSectionList->GetImage; }
  void SetOnFileBrowse(const TFileBrowseEvent& Handler) { FSectionList->FileBrowse = Handler; }
  void SetOnObjectBlur(const ThtObjectEvent& Handler) { FSectionList->ObjectBlur = Handler; }
  void SetOnObjectChange(const ThtObjectEvent& Handler) { FSectionList->ObjectChange = Handler; }
  void SetOnObjectClick(const TObjectClickEvent& Handler) { FSectionList->ObjectClick = Handler; }
  void SetOnObjectFocus(const ThtObjectEvent& Handler) { FSectionList->ObjectFocus = Handler; }
  void SetOnPanelCreate(const TPanelCreateEvent& Handler) { FSectionList->PanelCreateEvent = Handler; }
  void SetOnPanelDestroy(const TPanelDestroyEvent& Handler) { FSectionList->PanelDestroyEvent = Handler; }
  void SetOnPanelPrint(const TPanelPrintEvent& Handler) { FSectionList->PanelPrintEvent = Handler; }
  const TObjectClickEvent& OnObjectClick() const { return FSectionList->ObjectClick; }
  // The page's <object> elements; asked by the reader while it reads the page.
  TObjectTagEvent OnObjectTag;
  // A form of the page was submitted: called from the event loop after the submission, once per
  // submission, with the encoded name=value lines (the handler owns them). The viewer itself
  // never acts on a submission.
  const TFormSubmitEvent& OnFormSubmit() const { return FOnFormSubmit; }
  void SetOnFormSubmit(const TFormSubmitEvent& Handler);
  // Drag and drop over the document, relayed to the host with the viewer as Sender; the
  // document accepts drops only while OnDragDrop or OnDragOver is assigned.
  const TDragDropEvent& OnDragDrop() const { return FOnDragDrop; }
  void SetOnDragDrop(const TDragDropEvent& Handler);
  const TDragOverEvent& OnDragOver() const { return FOnDragOver; }
  void SetOnDragOver(const TDragOverEvent& Handler);
  // A form control got the keyboard focus: scrolls it into the middle of the view when it lies
  // above the view or less than 20 pixels above its bottom. A link (its first run) that got it
  // and lies above the view comes to the view's top, one less than 30 pixels above the bottom
  // or below to the middle; not while a click gives it the focus.
  void ControlEnter(TObject* Sender);
  // The frame is drawn around the document: always with htSingle, while focused with htFocused.
  bool FrameShown() const { return FFrameShown; }

 protected:
  void resizeEvent(QResizeEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;

 private:
  friend class TPaintPanel;
  // Loading steps (html/viewer/htmlview.cpp).
  void LoadSource(const UString& Source, const UString& Reference, THtmlFileType FileType);
  void LoadWithHistory(const UString& FileName, THtmlFileType FileType);
  void MetaRefreshStep();
  void FinishLoad();
  void InitLoad();
  void ApplyFonts();
  void HandleViewerMeta(const UString& HttpEq, const UString& Name, const UString& Content);
  void PositionAfterLoad(const UString& Dest, const UString& OldFile, bool ScrollOnEmpty);
  void htProgressInit();
  void htProgressEnd();
  // Layout steps (html/viewer/htmlviewpaint.cpp).
  // The passes at the widths the scroll bars leave, and the bars.
  void LayoutPasses();
  void LayoutPass(int Width);
  void ArrangeScrollBars();
  void DrawBackground(QPainter& Canvas, const QRect& R);
  void HScrollTo(int X);
  void UpdateBorder();
  void MoveView(int Dy);
  int BorderWidth() const { return FBorderStyle == htSingle ? 2 : 0; }
  void SubmitFormRelay(const UString& Action, const UString& Target, const UString& EncType, const UString& Method,
                       std::unique_ptr<TStringList> Results);
  UString LinkAddress(const UString& URL);

  THtmlViewerState FViewerState = 0;
  TColor FBackGround = 0;
  UString FBase, FBaseEx, FBaseTarget;
  THTMLBorderStyle FBorderStyle = htFocused;
  int FCaretPos = 0;
  TFontCharset FCharset = 1;
  int FCodePage = 0;
  UString FCurrentFile;
  THtmlFileType FCurrentFileType = HTMLType;
  UString FDocumentSource;
  TColor FFontColor = 0;
  UString FFontName;
  int FFontSize = 12;
  TStringList FHistory, FTitleHistory;
  int FHistoryIndex = 0, FHistoryMaxCount = 0;
  TColor FHotSpotColor = 0, FVisitedColor = 0, FOverColor = 0;
  int FImageCacheCount = 0;
  TStringList FLinkAttributes;
  QPoint FLinkStart;
  UString FLinkText;
  int FMarginHeight = 5, FMarginWidth = 10;
  int FMaxVertical = 0;
  TStringList* FNameList = nullptr;
  bool FNoSelect = false;
  THtmlViewerOptions FOptions = 0;
  TFreeList FPositionHistory;
  UString FPreFontName;
  double FPrintScale = 1.0;
  std::unique_ptr<TvwPrinter> vwP;      // the printer of a running print
  TvwPrinter* OldPrinter = nullptr;     // the current printer before it
  int FPage = 0;
  double FScaleX = 1.0, FScaleY = 1.0;
  int FRefreshDelay = 0;
  UString FRefreshURL;
  TScrollStyle FScrollBars = ssBoth;
  UString FServerRoot;
  UString FTarget, FTitle, FTitleAttr, FURL;
  int FVisitedMaxCount = 50;
  int MiddleY = 0;
  bool NoJump = false;
  int sbWidth = 16;
  int Sel1 = -1;
  int ScrollWidth = 0;
  TStringList Visited;
  std::unique_ptr<TStringBitmapList> FBitmapList;  // the image cache when the viewer made it
  TPaintPanel* PaintPanel = nullptr;              // child widgets, owned by Qt's parent
  QScrollBar* VScrollBar = nullptr;
  QScrollBar* HScrollBar = nullptr;
  std::unique_ptr<TSectionList> FSectionList;
  QTimer HTMLTimer;
  QTimer AutoScrollTimer;  // the automatic scrolling loop, every 100 ms while it runs
  bool FFrameShown = false;
  Qt::CursorShape FCursor = Qt::IBeamCursor;
  TFormSubmitEvent FOnFormSubmit;
  TDragDropEvent FOnDragDrop;
  TDragOverEvent FOnDragOver;
};
