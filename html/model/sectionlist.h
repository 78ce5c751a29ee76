// The root of one parsed page: the top-level list of layout elements and the
// owner of every document-wide list (anchors and ids, links, forms and form
// controls, image maps, animated GIFs, panels, inline boxes, deferred images,
// the tab order, the style sheet) and of the settings and event hooks the
// viewer hands down. Every layout element reaches the shared state through its
// root.
//
// GUI thread only.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "html/model/cells.h"
#include "html/model/floatindent.h"
#include "html/model/fontruns.h"
#include "html/model/formcontrols.h"
#include "html/model/htmlbase.h"
#include "html/model/htmlsubs.h"
#include "html/model/imagecache.h"
#include "html/model/imageobj.h"
#include "html/model/panels.h"
#include "html/model/stylelist.h"
#include "html/model/stylevalues.h"
#include "platform/classes.h"
#include "platform/ustring.h"

class TSectionList;
class THtmlTable;

// The box of an inline element with borders, padding or a background.
class InlineRec : public TObject {
 public:
  int StartB = 0,
      EndB = 0;  // document positions of the first and last character
  int IDB = 0;   // ID of the element's style record
  int StartBDoc = 0,
      EndBDoc = 0;           // source indices of the element's start and end
  TMarginArray MargArray{};  // margins, paddings, border widths and colours in pixels
};

// The inline boxes of a page, owned. Source indices become document positions
// on first use after a change.
class TInlineList : public TFreeList {
 public:
  explicit TInlineList(TSectionList *AnOwner) : Owner(AnOwner) {}
  InlineRec *Items(int Index) const { return static_cast<InlineRec *>(static_cast<TObject *>(Get(Index))); }
  void Clear() override;
  // StartB / EndB of entry I; 99999999 for an index outside the list.
  int GetStartB(int I);
  int GetEndB(int I);

  bool NeedsConverting = true;
  TSectionList *Owner;

 private:
  void ConvertSourceIndices();
};

// Also a TObject, so that it can be the sender of its events.
class TSectionList : public TCell, public TObject {
 public:
  TSectionList(THtmlViewerBase *Owner, QWidget *APaintPanel);
  // The printing copy of T: shares T's image cache and inline list, copies the
  // element tree, the settings and the event hooks; it has no id index,
  // form-control, link, style, position or tab-order list.
  explicit TSectionList(TSectionList &T);
  ~TSectionList() override;

  // Empties the page (keeps settings and hooks).
  void Clear() override;
  void ClearLists();
  void AddSectionToPositions(TSectionBase *Section) override;

  // The default style sheet, the HTML font sizes, the link colours and the
  // background.
  void SetFonts(const UString &Name, const UString &PreName, int ASize, TColor AColor, TColor AHotSpot,
                TColor AVisitedColor, TColor AActiveColor, TColor ABackground, bool LnksActive, bool LinkUnderLine,
                TFontCharset ACharSet, int MarginHeight, int MarginWidth);
  void SetBackground(TColor ABackground);
  void SetBackgroundBitmap(const UString &Name, const PtPositionRec &APrec);
  // Fetches the page's background image named by SetBackgroundBitmap, once per name, through
  // the image events or the owner's file names; a missing or broken image leaves no
  // background image. A GIF stays the background picture itself (it draws its current frame).
  void GetBackgroundBitmap();
  void SetYOffset(int Y);
  void HideControls();

  // The last element of PositionList whose YPosition is at most Pos; nil
  // (TopPos and Index untouched) when there is none.
  TSectionBase *FindSectionAtPosition(int Pos, int &TopPos, int &Index);
  // A negative answer of the elements becomes the document end (Len).
  int FindDocPos(int SourcePos, bool Prev) override;
  // A cursor at or behind the end sits 15 pixels right of the last character.
  bool CursorToXY(QPainter *Canvas, int Cursor, int &X, int &Y) override;

  // Selected text: its length, a copy on the clipboard, a copy into the
  // caller's buffer.
  int GetSelLength();
  void CopyToClipboardA(int Leng);
  int GetSelTextBuf(char16_t *Buffer, int BufSize);

  // Hit test at (X, Y): what lies there (guUrl, guControl, guTitle). The
  // element under the point makes itself the active link; with LinksActive a
  // change of the active link moves the hover look from the old link's runs to
  // the new one's.
  guResultType GetURL(QPainter *Canvas, int X, int Y, std::unique_ptr<TUrlTarget> &UrlTarg,
                      TFormControlObj *&FormControl, UString &ATitle) override;
  // The active link's runs lose their hover state, the active image its hover
  // look; nothing is active afterwards.
  void CancelActives();
  // The left button went down (Down) or up over the active image: its hover look follows.
  void LButtonDown(bool Down);

  // Lays the page out in a column Width wide from Y on and returns its height;
  // ScrollWidth gets the widest content, Curs advances over the document's
  // cursor positions. The GIF timer rests meanwhile and runs afterwards while
  // animated images are in use.
  int DoLogic(QPainter *Canvas, int Y, int Width, int AHeight, int BlHt, int &ScrollWidth, int &Curs) override;
  // Paints the elements inside ARect (screen coordinates) and returns the Y
  // below them.
  int Draw(QPainter *Canvas, const QRect &ARect, int ClipWidth, int X, int Y, int XRef, int YRef) override;
  // The timer's tick: advances the animated images painted by the last Draw.
  void CheckGIFList();

  // The picture named BMName through the image cache and the image events (see
  // RequestImage); the caller calls DecUsage of BitmapList with the same name when done.
  TObject *GetTheBitmap(const UString &BMName, Transparency &Transparent, TBitmap *&AMask, bool &FromCache,
                        bool &Delay);

  // Start or end of an inline element with borders, padding or a background.
  void ProcessInlines(int SIndex, TProperties *Prop, bool Start);

  bool ShowImages = true;
  bool Printing = false;
  int YOff = 0;
  bool YOffChange = false;
  int SelB = 0, SelE = 0;
  TColor LinkVisitedColor = 0, LinkActiveColor = 0, HotSpotColor = 0;
  bool PrintTableBackground = false, PrintBackground = false, PrintMonoBlack = false;
  THtmlViewerBase *TheOwner = nullptr;
  QWidget *PPanel = nullptr;
  TColor BackGround = 0;
  UString PreFontName;
  TNotifyEvent OnBackgroundChange;
  TObject *BackgroundBitmap = nullptr;
  TObject *BackgroundMask = nullptr;
  TGIFImage *BackgroundAniGif = nullptr;
  PtPositionRec BackgroundPRec{};
  UString BitmapName;
  bool BitmapLoaded = false;
  std::unique_ptr<TFreeList> htmlFormList;
  std::unique_ptr<TList> AGifList;  // TGIFImage objects in use (not owned)
  SelTextCount *CB = nullptr;       // the collector during a selection operation
  int PageBottom = 0;
  bool PageShortened = false;
  std::unique_ptr<TFreeList> MapList;
  std::unique_ptr<TList> FormControlList;
  std::unique_ptr<TList> PanelList;
  std::unique_ptr<TStringList> MissingImages;
  std::unique_ptr<QTimer> Timer;  // the GIF animation timer, made by the first DoLogic
  TNotifyEvent ControlEnterEvent;
  // Enter on a focused link: the link's first run.
  TNotifyEvent LinkFollowEvent;
  // The ID of the link whose tab stop has the keyboard focus; 0 for none.
  int FocusLinkID = 0;
  std::unique_ptr<TList> LinkList;  // font runs of links in document order (not owned)
  TFontObj *ActiveLink = nullptr;
  bool LinksActive = false;
  TImageObj *ActiveImage = nullptr;
  bool ShowDummyCaret = false;
  std::unique_ptr<THtmlStyleList> Styles;
  int *FirstLineHtPtr = nullptr;
  std::unique_ptr<TIDNameList> IDNameList;
  std::unique_ptr<TList> PositionList;
  TStringBitmapList *BitmapList = nullptr;  // the viewer's image cache, never freed here
  int SectionCount = 0;
  int CycleNumber = 0;
  int ProgressStart = 0;
  bool IsCopy = false;
  bool NoOutput = false;
  std::unique_ptr<TStringList> TabOrderList;
  bool FirstPageItem = false;
  TInlineList *InlineList = nullptr;  // owned unless this is a copy
  int TableNestLevel = 0;
  THtmlTable *PrintingTable = nullptr;  // the table whose header and footer repeat on printed pages
  bool InLogic2 = false;
  int LinkPage = 0;
  float ScaleX = 1.0f, ScaleY = 1.0f;
  bool SkipDraw = false;
  // The viewer's image events: OnBitmapRequest, OnImageRequest, OnImageRequested and
  // OnExpandName; and where a printing copy reports the links it drew.
  TGetBitmapEvent GetBitmap;
  TGetImageEvent GetImage;
  TGetImageEvent GottenImage;
  TExpandNameEvent ExpandName;
  TLinkDrawnEvent LinkDrawnEvent;
  // The viewer's panel events.
  TPanelCreateEvent PanelCreateEvent;
  TPanelDestroyEvent PanelDestroyEvent;
  TPanelPrintEvent PanelPrintEvent;
  // The form the parser is filling, and the viewer's form events.
  ThtmlForm *CurrentForm = nullptr;
  TObjectClickEvent ObjectClick;
  ThtObjectEvent ObjectFocus, ObjectBlur, ObjectChange;
  TFormSubmitEvent SubmitForm;
  TFileBrowseEvent FileBrowse;

  // The state of the page's forms: one list of raw name=value lines per form in
  // document order; nil without forms. The caller owns the result.
  std::unique_ptr<TFreeList> GetFormcontrolData();
  // Puts such a state back, form by form (extra entries on either side are
  // ignored).
  void SetFormcontrolData(const TFreeList &T);
  // A TABINDEX of 1 or more puts Control (a form field or a link's tab stop)
  // into TabOrderList, ahead of the fields without one.
  void AddTabStop(int TabIndex, TObject *Control);
  // Controls not placed by the last paint go to Left -4000 but stay alive for the
  // focus chain.
  void ParkUndrawnControls();

  // Floating images drawn after the element tree in each paint.
  std::unique_ptr<TDrawList> DrawList;

  // The widget that holds the links' tab stops, a child of PPanel out of sight; made on first
  // use. While a page is read it stays hidden: showing each of thousands of stops on a visible
  // parent makes the toolkit look for the widget under the mouse every time.
  QWidget *TabStopParent();
  void SetTabStopsShown(bool Shown);

 private:
  QPointer<QWidget> FTabStops;
  bool FTabStopsShown = true;
  // The focus chain: fields and links with a TABINDEX first, in key order, then
  // the rest in the order they were read. Done once per page.
  void AssignTabOrder();
  // Hands every top-level element overlapping the selection to Collector.
  int CollectSelection(SelTextCount &Collector);
};
