/*
 * Holds a laid-out HTML document: the element tree it inherits from TCell and the lists that index
 * it, namely forms, fields, panels, links, animated GIFs, tab order, inline boxes and section
 * positions. The owner constructor makes a live document. The copy constructor makes a printing
 * copy (IsCopy) that shares the bitmap cache, inline list and events, never animates and never
 * moves widgets. DoLogic prepares forms, tab order and inline boxes, lays out the tree and starts
 * GIF timing; Draw paints, then parks or hides what was not painted after a scroll. Clear and the
 * destructor free the lists in an order the elements rely on.
 */
#include "html/model/sectionlist.h"

#include <algorithm>
#include <cstdio>

#include <QGuiApplication>

#include "html/model/gifimage.h"
#include "html/model/imageobj.h"
#include "html/model/panels.h"
#include "platform/rtl.h"

// ---- TInlineList
// ----------------------------------------------------------------------------

void TInlineList::Clear() {
  // The next GetStartB or GetEndB converts again whatever records are added after this.
  TFreeList::Clear();
  NeedsConverting = true;
}

// Turns each record's source positions into document positions through the owner's FindDocPos,
// which answers Len for a position past the end.
void TInlineList::ConvertSourceIndices() {
  for (int i = 0; i < Count(); ++i) {
    InlineRec *rec = Items(i);
    rec->StartB = Owner->FindDocPos(rec->StartBDoc, false);
    rec->EndB = Owner->FindDocPos(rec->EndBDoc, false);
    // An element without characters still gets a box one position wide.
    if (rec->StartB == rec->EndB) --rec->StartB;
  }
  NeedsConverting = false;
}

// Converts lazily on first use after a change; an index out of range answers 99999999, larger than
// any real position.
int TInlineList::GetStartB(int I) {
  if (NeedsConverting) ConvertSourceIndices();
  if (I < 0 || I >= Count()) return 99999999;
  return Items(I)->StartB;
}

int TInlineList::GetEndB(int I) {
  if (NeedsConverting) ConvertSourceIndices();
  if (I < 0 || I >= Count()) return 99999999;
  return Items(I)->EndB;
}

// ---- TSectionList: construction
// -------------------------------------------------------------

TSectionList::TSectionList(THtmlViewerBase *Owner, QWidget *APaintPanel)
    : TCell(this),
      TheOwner(Owner),
      PPanel(APaintPanel),
      htmlFormList(std::make_unique<TFreeList>()),
      AGifList(std::make_unique<TList>()),
      MapList(std::make_unique<TFreeList>()),
      FormControlList(std::make_unique<TList>()),
      PanelList(std::make_unique<TList>()),
      MissingImages(std::make_unique<TStringList>()),
      LinkList(std::make_unique<TList>()),
      Styles(std::make_unique<THtmlStyleList>(this)),
      IDNameList(std::make_unique<TIDNameList>(this)),
      PositionList(std::make_unique<TList>()),
      TabOrderList(std::make_unique<TStringList>()),
      InlineList(new TInlineList(this)),
      DrawList(std::make_unique<TDrawList>()) {
  // Sorted with duplicates accepted, since AddTabStop's keys already order entries by TABINDEX and
  // then by insertion.
  TabOrderList->SetSorted(true);
  TabOrderList->Duplicates = dupAccept;
}

// A printing copy shares the bitmap cache, the inline list and the events with the source, and
// gets its own form, GIF, map and panel lists; CopyElements fills its tree with copies of the
// source's elements. The lists not made here are guarded or skipped for a copy below.
TSectionList::TSectionList(TSectionList &T)
    : TCell(this),
      PrintTableBackground(T.PrintTableBackground),
      PrintBackground(T.PrintBackground),
      htmlFormList(std::make_unique<TFreeList>()),
      AGifList(std::make_unique<TList>()),
      MapList(std::make_unique<TFreeList>()),
      PanelList(std::make_unique<TList>()),
      MissingImages(std::make_unique<TStringList>()),
      BitmapList(T.BitmapList),
      IsCopy(true),
      InlineList(T.InlineList),
      GetBitmap(T.GetBitmap),
      GetImage(T.GetImage),
      GottenImage(T.GottenImage),
      ExpandName(T.ExpandName),
      LinkDrawnEvent(T.LinkDrawnEvent),
      PanelCreateEvent(T.PanelCreateEvent),
      PanelDestroyEvent(T.PanelDestroyEvent),
      PanelPrintEvent(T.PanelPrintEvent),
      DrawList(std::make_unique<TDrawList>()) {
  CopyElements(this, T);
  Len = T.Len;
  ShowImages = T.ShowImages;
  Printing = T.Printing;
  YOff = T.YOff;
  YOffChange = T.YOffChange;
  SelB = T.SelB;
  SelE = T.SelE;
  LinkVisitedColor = T.LinkVisitedColor;
  LinkActiveColor = T.LinkActiveColor;
  HotSpotColor = T.HotSpotColor;
  PrintMonoBlack = T.PrintMonoBlack;
  TheOwner = T.TheOwner;
  PPanel = T.PPanel;
  BackGround = T.BackGround;
  PreFontName = T.PreFontName;
}

TSectionList::~TSectionList() {
  // The id index and the link list go before the elements they name.
  if (IDNameList) IDNameList->Clear();
  if (LinkList) LinkList->Clear();
  ActiveLink = nullptr;
  delete FTabStops.data();  // the tab stops go together, not one by one with their links
  TSectionBaseList::Clear();  // the element tree goes first: its elements still
                              // reach the lists
  htmlFormList->Clear();      // the fields leave FormControlList as they go
  // A printing copy leaves the shared inline list to its source.
  if (!IsCopy) delete InlineList;
}

// ---- TSectionList: clearing
// -----------------------------------------------------------------

void TSectionList::Clear() {
  // The links' tab stops go together: one by one with their links, each would be searched
  // for among all the others.
  delete FTabStops.data();
  // A printing copy skips these; its inline list belongs to the source.
  if (!IsCopy) {
    IDNameList->Clear();
    PositionList->Clear();
    InlineList->Clear();
  }
  BackgroundBitmap = nullptr;
  BackgroundMask = nullptr;
  BackgroundAniGif = nullptr;
  // The cache entry of the background loses the usage the lookup gave it.
  if (BitmapLoaded && !BitmapName.empty() && BitmapList) BitmapList->DecUsage(BitmapName);
  BitmapName.clear();
  BitmapLoaded = false;
  AGifList->Clear();
  // Dropping the timer stops the GIF ticks; the next DoLogic of a live document makes a new one.
  Timer.reset();
  SelB = SelE = 0;
  MapList->Clear();
  MissingImages->Clear();
  if (LinkList) LinkList->Clear();
  ActiveLink = nullptr;
  ActiveImage = nullptr;
  FocusLinkID = 0;
  PanelList->Clear();
  // The styles of a printing copy are left alone.
  if (!IsCopy) Styles->Clear();
  if (TabOrderList) TabOrderList->Clear();
  // Elements go before the form list, in the same order as in the destructor.
  TSectionBaseList::Clear();
  htmlFormList->Clear();
  CurrentForm = nullptr;
  if (FormControlList) FormControlList->Clear();
}

// Only the panel and field indexes are emptied; the element tree stays as it is.
void TSectionList::ClearLists() {
  PanelList->Clear();
  if (FormControlList) FormControlList->Clear();
}

void TSectionList::AddSectionToPositions(TSectionBase *Section) {
  if (PositionList) PositionList->Add(Section);
}

// ---- TSectionList: settings
// -----------------------------------------------------------------

void TSectionList::SetFonts(const UString &Name, const UString &PreName, int ASize, TColor AColor, TColor AHotSpot,
                            TColor AVisitedColor, TColor AActiveColor, TColor ABackground, bool LnksActive,
                            bool LinkUnderLine, TFontCharset ACharSet, int MarginHeight, int MarginWidth) {
  // The defaults go to the style list and the font size tables are rescaled to the base size.
  // SetBackground runs last, so OnBackgroundChange fires with the new colours already in place.
  Styles->Initialize(Name, PreName, ASize, AColor, AHotSpot, AVisitedColor, AActiveColor, LinkUnderLine, ACharSet,
                     MarginHeight, MarginWidth);
  ScaleFontSizeTables(ASize);
  PreFontName = PreName;
  HotSpotColor = AHotSpot;
  LinkVisitedColor = AVisitedColor;
  LinkActiveColor = AActiveColor;
  LinksActive = LnksActive;
  SetBackground(ABackground);
}

void TSectionList::SetBackground(TColor ABackground) {
  BackGround = ABackground;
  if (OnBackgroundChange) OnBackgroundChange(static_cast<TObject *>(this));
}

// Only records the name and position; the image is fetched by the next GetBackgroundBitmap, which
// the cleared BitmapLoaded allows.
void TSectionList::SetBackgroundBitmap(const UString &Name, const PtPositionRec &APrec) {
  BackgroundBitmap = nullptr;
  BackgroundAniGif = nullptr;
  BitmapName = Name;
  BitmapLoaded = false;
  BackgroundPRec = APrec;
}

void TSectionList::GetBackgroundBitmap() {
  // Returns when images are off, there is no name, or a load was already tried or succeeded.
  if (!ShowImages || BitmapLoaded || BitmapName.empty() || BackgroundBitmap) return;
  // 1. The name as the image events or the file system know it.
  if (!GetBitmap && !GetImage) {
    if (TheOwner) BitmapName = TheOwner->HtmlExpandFilename(BitmapName);
  } else if (ExpandName) {
    UString expanded;
    ExpandName(TheOwner, BitmapName, expanded);
    BitmapName = expanded;
  }
  Transparency transparent = NotTransp;
  TBitmap *mask = nullptr;
  bool fromCache = false, delay = false;
  TObject *item = nullptr;
  // A lookup that throws counts as a missing image.
  try {
    item = GetTheBitmap(BitmapName, transparent, mask, fromCache, delay);
  } catch (...) {
    item = nullptr;
  }
  if (auto *gif = dynamic_cast<TGIFImage *>(item)) {
    // The GIF itself is the background: it paints its current frame through its own mask.
    BackgroundBitmap = item;
    BackgroundMask = nullptr;
    // Only a live document animates the background; Draw and CheckGIFList treat BackgroundAniGif
    // apart from the other GIFs.
    if (gif->IsAnimated() && !IsCopy) {
      BackgroundAniGif = gif;
      AGifList->Add(gif);
      gif->SetAnimate(true);
    }
  } else if (item) {
    BackgroundBitmap = item;
    BackgroundMask = mask;
  } else {
    BackgroundBitmap = nullptr;
    // A delayed image is listed in MissingImages under its name, with this list as its object.
    if (delay && MissingImages) MissingImages->AddObject(BitmapName, this);
  }
  // Set even on failure, so a missing background is not asked for again on each paint until
  // SetBackgroundBitmap names one again.
  BitmapLoaded = true;
}

// HideControls clears every ShowIt, and YOffChange makes the next Draw park or hide whatever is
// still not shown after painting.
void TSectionList::SetYOffset(int Y) {
  YOff = Y;
  YOffChange = true;
  HideControls();
}

void TSectionList::HideControls() {
  for (int i = 0; i < htmlFormList->Count(); ++i) {
    auto *form = static_cast<ThtmlForm *>(static_cast<TObject *>(htmlFormList->Get(i)));
    for (int j = 0; j < form->ControlList->Count(); ++j) form->Control(j)->ShowIt = false;
  }
  for (int i = 0; i < PanelList->Count(); ++i) static_cast<TPanelObj *>(static_cast<TObject *>(PanelList->Get(i)))->ShowIt = false;
}

// ---- TSectionList: forms
// --------------------------------------------------------------------

std::unique_ptr<TFreeList> TSectionList::GetFormcontrolData() {
  // Null when there are no forms; otherwise one released submission per form, in form order, held
  // by the returned list.
  if (htmlFormList->Count() == 0) return nullptr;
  auto result = std::make_unique<TFreeList>();
  for (int i = 0; i < htmlFormList->Count(); ++i) {
    auto *form = static_cast<ThtmlForm *>(static_cast<TObject *>(htmlFormList->Get(i)));
    result->Add(static_cast<TObject *>(form->GetFormSubmission().release()));
  }
  return result;
}

// Saved entries are paired with forms by index; extra entries or forms are ignored, and an entry
// that is not a TStringList is skipped.
void TSectionList::SetFormcontrolData(const TFreeList &T) {
  try {
    for (int i = 0; i < T.Count() && i < htmlFormList->Count(); ++i) {
      auto *form = static_cast<ThtmlForm *>(static_cast<TObject *>(htmlFormList->Get(i)));
      if (auto *sl = dynamic_cast<TStringList *>(static_cast<TObject *>(T.Get(i)))) form->SetFormData(*sl);
    }
  } catch (const std::exception &) {
    // A page that changed shape keeps what was put back so far.
  }
}

// Fields not painted in the last pass are shown but moved out of view to x = -4000 with their y
// kept. Nothing happens for a printing copy or while the paint panel is hidden.
void TSectionList::ParkUndrawnControls() {
  if (IsCopy || !FormControlList || FormControlList->Count() == 0) return;
  if (!PPanel || !PPanel->isVisible()) return;
  for (int i = 0; i < FormControlList->Count(); ++i) {
    auto *field = static_cast<TFormControlObj *>(FormControlList->Get(i));
    QWidget *w = field->TheControl();
    if (field->ShowIt || !w) continue;
    w->show();
    w->move(-4000, w->y());
  }
}

// Made on first request as a 1×1 child of the paint panel, far to the left and never taking focus;
// its visibility follows SetTabStopsShown. Null without a paint panel.
QWidget *TSectionList::TabStopParent() {
  if (!FTabStops && PPanel) {
    FTabStops = new QWidget(PPanel);
    FTabStops->setGeometry(-4000, 0, 1, 1);
    FTabStops->setFocusPolicy(Qt::NoFocus);
    FTabStops->setVisible(FTabStopsShown);
  }
  return FTabStops;
}

void TSectionList::SetTabStopsShown(bool Shown) {
  FTabStopsShown = Shown;
  if (FTabStops) FTabStops->setVisible(Shown);
}

void TSectionList::AddTabStop(int TabIndex, TObject *Control) {
  // An index below 1 is not listed.
  if (TabIndex < 1 || !TabOrderList) return;
  char key[16];
  // The key is TABINDEX in five digits followed by the count so far in three, e.g. TABINDEX 7 as
  // the fourth entry gives 00007003; sorting then orders by TABINDEX and, within it, by insertion.
  std::snprintf(key, sizeof key, "%.5d%.3d", TabIndex, TabOrderList->Count());
  TabOrderList->AddObject(Utf8ToUString(key), Control);
}

// Builds one tab chain: the TABINDEX entries in key order first, then links and fields in document
// order not already listed. Each widget is then linked to the next with QWidget::setTabOrder.
void TSectionList::AssignTabOrder() {
  // Without a TABINDEX the chain is the order the widgets were made in, which
  // is document order.
  if (!TabOrderList || TabOrderList->Count() == 0) return;
  std::vector<QWidget *> chain;
  for (int i = 0; i < TabOrderList->Count(); ++i) {
    TObject *entry = TabOrderList->GetObject(i);
    // Only fields with a widget and link tab stops enter the chain; other objects are ignored.
    if (auto *field = dynamic_cast<TFormControlObj *>(entry); field && field->TheControl())
      chain.push_back(field->TheControl());
    else if (auto *stop = dynamic_cast<ThtTabcontrol *>(entry))
      chain.push_back(stop);
  }
  // Emptied so that the next layout collects the entries anew.
  TabOrderList->Clear();
  // The rest in document order: each link's tab stop goes before the fields read after it.
  std::vector<QWidget *> rest;
  int links = 0;
  const int linkCount = LinkList ? LinkList->Count() : 0;
  const int fieldCount = FormControlList ? FormControlList->Count() : 0;
  // Before field i come all link stops whose FieldsBefore is at most i; e.g. a link with
  // FieldsBefore 2 lands after fields 0 and 1 and before field 2. The extra pass after the last
  // field takes the remaining links.
  for (int i = 0; i <= fieldCount; ++i) {
    for (; links < linkCount; ++links) {
      ThtTabcontrol *stop = static_cast<TFontObj *>(static_cast<TFontObjBase *>(LinkList->Get(links)))->TabControl;
      if (!stop) continue;
      if (stop->FieldsBefore > i) break;
      rest.push_back(stop);
    }
    if (i < fieldCount)
      if (QWidget *w = static_cast<TFormControlObj *>(FormControlList->Get(i))->TheControl()) rest.push_back(w);
  }
  // Only the TABINDEX part is searched, so a widget listed there is not repeated later.
  const std::size_t listed = chain.size();
  for (QWidget *w : rest)
    if (std::find(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(listed), w) ==
        chain.begin() + static_cast<std::ptrdiff_t>(listed))
      chain.push_back(w);
  for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

// ---- TSectionList: positions
// ----------------------------------------------------------------

TSectionBase *TSectionList::FindSectionAtPosition(int Pos, int &TopPos, int &Index) {
  if (!PositionList) return nullptr;
  // Searches from the end for the last listed section whose top is at or above Pos; e.g. sections
  // at 0, 100 and 250 with Pos 180 give the one at 100, index 1.
  for (int i = PositionList->Count() - 1; i >= 0; --i) {
    auto *section = static_cast<TSectionBase *>(PositionList->Get(i));
    const int y = section->YPosition();
    if (y <= Pos) {
      TopPos = y;
      Index = i;
      return section;
    }
  }
  return nullptr;
}

int TSectionList::FindDocPos(int SourcePos, bool Prev) {
  const int result = TSectionBaseList::FindDocPos(SourcePos, Prev);
  // A source position beyond every section answers Len, the end of the document, instead of a
  // negative value.
  return result < 0 ? Len : result;
}

bool TSectionList::CursorToXY(QPainter *Canvas, int Cursor, int &X, int &Y) {
  if (Cursor < Len) return TSectionBaseList::CursorToXY(Canvas, Cursor, X, Y);
  // A cursor at or past the end is placed 15 pixels to the right of the last character.
  const bool result = TSectionBaseList::CursorToXY(Canvas, Len - 1, X, Y);
  X += 15;
  return result;
}

// ---- TSectionList: selection
// ----------------------------------------------------------------

int TSectionList::CollectSelection(SelTextCount &Collector) {
  // CB points at the collector only during this call; the guard resets it to null even if a
  // CopyToClipboard throws.
  struct Reset {
    SelTextCount*& cb;
    ~Reset() { cb = nullptr; }
  } reset{CB};
  CB = &Collector;
  // Stops at the first section starting at or after SelE and passes on each one reaching past
  // SelB; e.g. with SelB 10 and SelE 30, a section starting at 5 with Len 8 is passed on.
  for (int i = 0; i < Count(); ++i) {
    TSectionBase *element = Items(i);
    if (element->StartCurs >= SelE) break;
    if (element->StartCurs + element->Len > SelB) element->CopyToClipboard();
  }
  return Collector.Terminate();
}

int TSectionList::GetSelLength() {
  if (SelE <= SelB) return 0;
  SelTextCount counter;
  // Counts by running the same collection with a counter in place of a buffer.
  return CollectSelection(counter);
}

void TSectionList::CopyToClipboardA(int Leng) {
  if (SelE <= SelB) return;
  ClipBuffer buffer(Leng);
  CollectSelection(buffer);
}

int TSectionList::GetSelTextBuf(char16_t *Buffer, int BufSize) {
  int result = 0;
  // Whenever there is room an empty terminated string is written first, answering 1, so the caller
  // gets a valid string even without a selection.
  if (BufSize >= 1 && Buffer) {
    Buffer[0] = 0;
    result = 1;
  }
  if (SelE <= SelB || !Buffer || BufSize < 1) return result;
  SelTextBuf collector(Buffer, BufSize);
  return CollectSelection(collector);
}

// ---- TSectionList: links
// --------------------------------------------------------------------

guResultType TSectionList::GetURL(QPainter *Canvas, int X, int Y, std::unique_ptr<TUrlTarget> &UrlTarg,
                                  TFormControlObj *&FormControl, UString &ATitle) {
  // Both actives are cleared before TCell::GetURL, so the comparison afterwards shows whether the
  // hover moved; only a changed link repaints the panel.
  TFontObj *oldLink = ActiveLink;
  TImageObj *oldImage = ActiveImage;
  ActiveLink = nullptr;
  ActiveImage = nullptr;
  const guResultType result = TCell::GetURL(Canvas, X, Y, UrlTarg, FormControl, ATitle);
  if (LinksActive && ActiveLink != oldLink && LinkList) {
    if (oldLink) oldLink->SetLinkHover(*LinkList, false);
    if (ActiveLink) ActiveLink->SetLinkHover(*LinkList, true);
    if (PPanel) PPanel->update();
  }
  if (ActiveImage != oldImage && oldImage) oldImage->SetHover(hvOff);
  // The image's pressed look follows the left mouse button at the moment of the call.
  if (ActiveImage)
    ActiveImage->SetHover((QGuiApplication::mouseButtons() & Qt::LeftButton) ? hvOverDown : hvOverUp);
  return result;
}

void TSectionList::LButtonDown(bool Down) {
  if (!ActiveImage) return;
  ActiveImage->SetHover(Down ? hvOverDown : hvOverUp);
  if (PPanel) PPanel->update();
}

void TSectionList::CancelActives() {
  // The repaint check runs before the actives are dropped, since it reads them.
  if ((ActiveLink || ActiveImage) && PPanel) PPanel->update();
  if (ActiveLink) {
    if (LinkList) ActiveLink->SetLinkHover(*LinkList, false);
    ActiveLink = nullptr;
  }
  if (ActiveImage) ActiveImage->SetHover(hvOff);
  ActiveImage = nullptr;
}

// ---- TSectionList: inline boxes
// -------------------------------------------------------------

void TSectionList::ProcessInlines(int SIndex, TProperties *Prop, bool Start) {
  // A start pushes a record with the element's margins in pixels and a placeholder EndB. An end
  // finds the newest record with the same property ID and stores its source position, so nested
  // elements close inner first. An end without a matching start changes nothing.
  if (!Prop || !InlineList) return;
  if (Start) {
    auto rec = std::make_unique<InlineRec>();
    rec->StartBDoc = SIndex;
    rec->IDB = Prop->ID;
    rec->EndB = 999999;
    TVMarginArray vm;
    Prop->GetVMarginArray(vm);
    Prop->MeasureEmSize();
    int autoCount = 0;
    MarginVariantsToPixels(vm, 200, 200, Prop->EmSize, Prop->ExSize, 4, autoCount, rec->MargArray);
    InlineList->Add(static_cast<TObject *>(rec.release()));
    return;
  }
  for (int i = InlineList->Count() - 1; i >= 0; --i) {
    InlineRec *rec = InlineList->Items(i);
    if (rec->IDB == Prop->ID) {
      rec->EndBDoc = SIndex;
      return;
    }
  }
}

// ---- TSectionList: layout and painting
// ------------------------------------------------------

namespace {

TGIFImage *GifAt(const TList &List, int I) { return static_cast<TGIFImage *>(List.Get(I)); }

}  // namespace

int TSectionList::DoLogic(QPainter *Canvas, int Y, int Width, int AHeight, int BlHt, int &ScrollWidth, int &Curs) {
  ++CycleNumber;
  TableNestLevel = 0;
  InLogic2 = false;
  // The GIF timer is stopped, so no frame tick runs while forms are sized and the tree is laid
  // out.
  if (Timer) Timer->stop();
  for (int i = 0; i < htmlFormList->Count(); ++i)
    static_cast<ThtmlForm *>(static_cast<TObject *>(htmlFormList->Get(i)))->SetSizes(Canvas);
  InlineList->NeedsConverting = true;
  AssignTabOrder();

  const int height = TCell::DoLogic(Canvas, Y, Width, AHeight, BlHt, ScrollWidth, Curs);

  // A printing copy leaves every GIF stopped.
  for (int i = 0; i < AGifList->Count(); ++i) {
    TGIFImage *gif = GifAt(*AGifList, i);
    gif->SetAnimate(false);
    if (!IsCopy) gif->SetAnimate(true);  // restarts the frame clock
  }
  // A live document makes its timer once, ticking CheckGIFList every 50 ms; it runs only while
  // AGifList holds GIFs.
  if (!IsCopy && !Timer) {
    Timer = std::make_unique<QTimer>();
    Timer->setInterval(50);
    QObject::connect(Timer.get(), &QTimer::timeout, [this] { CheckGIFList(); });
  }
  if (Timer) {
    if (AGifList->Count() > 0)
      Timer->start();
    else
      Timer->stop();
  }
  ParkUndrawnControls();
  // The position index is filled only by the first layout after it was emptied.
  if (!IsCopy && PositionList->Count() == 0)
    for (int i = 0; i < Count(); ++i) Items(i)->AddSectionsToList();
  return height;
}

int TSectionList::Draw(QPainter *Canvas, const QRect &ARect, int ClipWidth, int X, int Y, int XRef, int YRef) {
  // PageBottom is the document Y of the rectangle's bottom edge; e.g. YOff 1000 with ARect at y 0
  // and height 600 gives 1600.
  PageBottom = YOff + ARect.y() + ARect.height();
  PageShortened = false;
  FirstPageItem = true;
  TableNestLevel = 0;
  SkipDraw = false;
  if (Timer) Timer->stop();
  // Every GIF is marked invisible before the paint, so CheckGIFList advances only those the paint
  // shows again.
  for (int i = 0; i < AGifList->Count(); ++i) GifAt(*AGifList, i)->SetVisible(false);
  if (!IsCopy && BackgroundAniGif) BackgroundAniGif->SetVisible(true);  // the background always animates

  // Images are gathered into DrawList during the paint and drawn together after it.
  DrawList->Clear();
  const int result = TCell::Draw(Canvas, ARect, ClipWidth, X, Y, XRef, YRef);
  DrawList->DrawImages();

  if (YOffChange) {
    // What scrolled out of view was not painted: fields wait off screen, panels hide.
    ParkUndrawnControls();
    for (int i = 0; i < PanelList->Count(); ++i) {
      auto *panel = static_cast<TPanelObj *>(static_cast<TObject *>(PanelList->Get(i)));
      if (!panel->ShowIt && panel->Panel) panel->Panel->hide();
    }
  }
  YOffChange = false;
  if (Timer) {
    if (AGifList->Count() > 0)
      Timer->start();
    else
      Timer->stop();
  }
  return result;
}

TObject *TSectionList::GetTheBitmap(const UString &BMName, Transparency &Transparent, TBitmap *&AMask,
                                   bool &FromCache, bool &Delay) {
  // The lookup itself and its outputs come from RequestImage, given the cache and image events of
  // this list.
  const TImageRequestContext context{BitmapList, TheOwner, GetBitmap, GetImage, GottenImage};
  return RequestImage(context, BMName, Transparent, AMask, FromCache, Delay);
}

void TSectionList::CheckGIFList() {
  // Each visible GIF checks its frame time and invalidates its own rectangle on the paint panel,
  // while a background that changed frame repaints the whole panel. After the first tick the
  // interval drops from 50 to 40 ms.
  if (IsCopy) return;
  const int frame = BackgroundAniGif ? BackgroundAniGif->GetCurrentFrame() : 0;
  const TInvalidateProc invalidate = [this](const QRect &R) {
    if (PPanel) PPanel->update(R);
  };
  for (int i = 0; i < AGifList->Count(); ++i) {
    TGIFImage *gif = GifAt(*AGifList, i);
    if (gif->GetVisible()) gif->CheckTime(invalidate);
  }
  if (BackgroundAniGif && BackgroundAniGif->GetCurrentFrame() != frame && PPanel) PPanel->update();
  if (Timer) Timer->setInterval(40);
}
