/*
 * Font runs of a text section and the focus widgets of their links. Each TFontObj holds the font
 * that applies from its Pos on. For links it can switch between up to four fonts by visited and
 * hover state. TFontList keeps the runs in ascending Pos so that position lookups can use a binary
 * search. After text is deleted, Renumber shifts the runs and removes those left without
 * characters, also taking them out of the root's LinkList. A ThtTabcontrol puts a link into the
 * keyboard focus chain and reports focus and Enter back to the root.
 */
#include "html/model/fontruns.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "html/model/sectionlist.h"
#include "html/model/textsection.h"
#include "platform/rtl.h"

// ---- ThtTabcontrol
// --------------------------------------------------------------------------

ThtTabcontrol::ThtTabcontrol(TSectionList *ARoot, TFontObj *ALink)
    : QWidget(ARoot->TabStopParent()),
      Link(ALink),
      FieldsBefore(ARoot->FormControlList ? ARoot->FormControlList->Count() : 0),
      Root(ARoot) {
  // TabFocus only, so the widget is reached with the Tab key but never takes focus from a click.
  setFocusPolicy(Qt::TabFocus);
  setGeometry(0, 0, 1, 1);
  show();  // out of sight with its parent, but in the focus chain
}

void ThtTabcontrol::focusInEvent(QFocusEvent *Event) {
  QWidget::focusInEvent(Event);
  // The root's FocusLinkID tells painting which link to mark, so the panel is repainted before the
  // host's handler is told.
  Root->FocusLinkID = Link->UrlTarget->ID;
  if (Root->PPanel) Root->PPanel->update();
  if (Root->ControlEnterEvent) Root->ControlEnterEvent(Link);
}

void ThtTabcontrol::focusOutEvent(QFocusEvent *Event) {
  QWidget::focusOutEvent(Event);
  // It is cleared only while it still names this link, so a link that already took the focus keeps
  // its mark.
  if (Root->FocusLinkID == Link->UrlTarget->ID) Root->FocusLinkID = 0;
  if (Root->PPanel) Root->PPanel->update();
}

void ThtTabcontrol::keyPressEvent(QKeyEvent *Event) {
  // Only Return or Enter with a handler present follows the link; every other case goes to the
  // base class.
  const bool enter = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
  if (!enter || !Root->LinkFollowEvent) {
    QWidget::keyPressEvent(Event);  // the viewer has the other keys
    return;
  }
  Event->accept();
  Root->LinkFollowEvent(Link);
}

// ---- TFontObj
// -------------------------------------------------------------------------------

TFontObj::TFontObj(TSection *ASection, int Position, std::unique_ptr<TMyFont> F)
    : Section(ASection), Pos(Position), TheFont(std::move(F)) {
  // A null font is replaced by a default one, so TheFont is never null once construction ends.
  if (!TheFont) TheFont = std::make_unique<TMyFont>();
  UrlTarget = std::make_unique<TUrlTarget>();
  FontChanged();
}

TFontObj::TFontObj(TSection *ASection, const TFontObj &T2)
    : Section(ASection), Pos(T2.Pos), TheFont(std::make_unique<TMyFont>()) {
  SScript = T2.SScript;
  if (T2.TheFont) TheFont->Assign(*T2.TheFont);
  // A printed link always shows the normal link font.
  if (T2.FIArray) ConvertFont(T2.FIArray->Ar[0]);
  UrlTarget = std::make_unique<TUrlTarget>();
  if (T2.UrlTarget) UrlTarget->Copy(*T2.UrlTarget);
  FontChanged();
}

// The run owns its tab widget and deletes it with itself.
TFontObj::~TFontObj() { delete TabControl.data(); }

int TFontObj::YPosition() const {
  int X = 0, Y = 0;
  // 0 stands for both a run without a section and a position CursorToXY cannot place.
  if (!Section || !Section->CursorToXY(nullptr, Section->StartCurs + Pos, X, Y)) return 0;
  return Y;
}

void TFontObj::ReplaceFont(std::unique_ptr<TMyFont> F) {
  TheFont = F ? std::move(F) : std::make_unique<TMyFont>();
  FontChanged();
}

void TFontObj::ConvertFont(const ThtFontInfo &FI) {
  TMyFont &f = *TheFont;
  f.setFamily(QString::fromUtf16(FI.iName.data(), static_cast<qsizetype>(FI.iName.size())));
  // Points to pixels: 12 pt at 96 pixels per inch gives 12 × 96 / 72 = 16 px, clamped to 1 ..
  // 100000.
  const Extended pixels = StylePixelsPerInch() * static_cast<Extended>(FI.iSize) / 72;
  f.setPixelSize(static_cast<int>(std::clamp<std::int64_t>(Round(pixels), 1, 100000)));
  f.setBold((FI.iStyle & fsBold) != 0);
  f.setItalic((FI.iStyle & fsItalic) != 0);
  f.setUnderline((FI.iStyle & fsUnderline) != 0);
  f.setStrikeOut((FI.iStyle & fsStrikeOut) != 0);
  f.bgColor = FI.ibgColor;
  f.Color = FI.iColor;
  f.Charset = FI.iCharSet;

  // The metrics are stored in the font's tm fields, which FontChanged then copies into the run.
  const QFontMetrics metrics(f);
  f.tmHeight = metrics.height();
  f.tmDescent = metrics.descent();
  f.tmExternalLeading = metrics.leading();
  f.tmMaxCharWidth = metrics.maxWidth();
  f.tmAveCharWidth = metrics.averageCharWidth();
  f.tmCharset = f.Charset;
  FontChanged();
}

void TFontObj::FontChanged() {
  tmHeight = TheFont->tmHeight;
  tmMaxCharWidth = TheFont->tmMaxCharWidth;
  FontHeight = TheFont->tmHeight + TheFont->tmExternalLeading;
  Descent = TheFont->tmDescent;
  // An italic run reserves a tenth of its height as overhang: 20 px high gives 2.
  Overhang = TheFont->italic() ? TheFont->tmHeight / 10 : 0;
  TheFont->Charset = static_cast<TFontCharset>(TheFont->tmCharset);
}

int TFontObj::GetHeight(int &Desc) const {
  Desc = Descent;
  return FontHeight;
}

void TFontObj::CreateFIArray() {
  if (!FIArray) FIArray = std::make_unique<TFontInfoArray>();
}

void TFontObj::ShowLinkState() {
  if (!FIArray) return;
  // The index is 0 for normal, 1 for visited, 2 for hover and 3 for a visited link under the
  // mouse.
  ConvertFont(FIArray->Ar[static_cast<std::size_t>((FVisited ? 1 : 0) + (FHover ? 2 : 0))]);
  FontChanged();
}

void TFontObj::SetVisited(bool Value) {
  if (Value == FVisited) return;
  FVisited = Value;
  ShowLinkState();
}

void TFontObj::SetHover(bool Value) {
  if (Value == FHover) return;
  FHover = Value;
  ShowLinkState();
}

UString TFontObj::GetURL() const { return UrlTarget ? UrlTarget->URL : UString(); }

// A link split into several runs hovers as one. The walks in both directions stop at the first
// neighbour with another UrlTarget ID or none at all.
void TFontObj::SetLinkHover(TList &List, bool Value) {
  SetHover(Value);
  const int index = List.IndexOf(static_cast<TFontObjBase *>(this));
  if (index < 0) return;
  const int id = UrlTarget ? UrlTarget->ID : 0;
  auto sameLink = [&](int i) {
    auto *run = static_cast<TFontObjBase *>(List.Get(i));
    return run && run->UrlTarget && run->UrlTarget->ID == id;
  };
  for (int i = index + 1; i < List.Count() && sameLink(i); ++i)
    static_cast<TFontObj *>(static_cast<TFontObjBase *>(List.Get(i)))->SetHover(Value);
  for (int i = index - 1; i >= 0 && sameLink(i); --i)
    static_cast<TFontObj *>(static_cast<TFontObjBase *>(List.Get(i)))->SetHover(Value);
}

// ---- TFontList
// ------------------------------------------------------------------------------

TFontList::TFontList(TSection *ASection, const TFontList &T2) {
  for (int i = 0; i < T2.Count(); ++i) Add(std::make_unique<TFontObj>(ASection, *T2.Items(i)));
}

// The list takes the raw pointer; Renumber deletes the runs it removes.
int TFontList::Add(std::unique_ptr<TFontObj> Run) { return TList::Add(static_cast<TObject *>(Run.release())); }

TFontObj *TFontList::GetFontObjAt(int Posn, int &Index) const {
  if (Count() == 0) return nullptr;
  // The last run that starts at or before Posn; a position before the first run
  // belongs to it. The runs are in ascending Pos, so a binary search finds it.
  int lo = 1, hi = Count();  // the answer's successor lies in [lo, hi]
  // Example: runs at 0, 5 and 9 with Posn 7: mid 2 (Pos 9 > 7) sets hi 2, mid 1 (Pos 5 ≤ 7) sets
  // lo 2, so Index is 1. A Posn below 0 leaves lo at 1 and gives the first run.
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (Items(mid)->Pos <= Posn)
      lo = mid + 1;
    else
      hi = mid;
  }
  Index = lo - 1;
  return Items(lo - 1);
}

TMyFont *TFontList::GetFontAt(int Posn, int &OHang) const {
  int index = 0;
  TFontObj *run = GetFontObjAt(Posn, index);
  if (!run) return nullptr;
  OHang = run->Overhang;
  return run->TheFont.get();
}

int TFontList::GetFontCountAt(int Posn, int Leng) const {
  // The first run that starts at or after Posn; the run starting at Posn itself is passed.
  int i = FirstPosAtOrAfter(*this, Posn);
  if (i < Count() && Items(i)->Pos == Posn) ++i;
  // Example: runs at 0, 5 and 9 with Posn 5 skip the run at 5 and answer 9 − 5 = 4 characters;
  // from the last run the count runs to Leng.
  if (i >= Count()) return Leng - Posn;
  return Items(i)->Pos - Posn;
}

void TFontList::Decrement(int N, TSectionList *ParentSectionList) {
  // After character N is deleted, runs starting beyond N move back one; a run starting at N stays.
  Renumber([N](int Pos) { return Pos > N ? Pos - 1 : Pos; }, ParentSectionList);
}

void TFontList::Renumber(const std::function<int(int)> &NewPos, TSectionList *ParentSectionList) {
  for (int i = 0; i < Count(); ++i) Items(i)->Pos = NewPos(Items(i)->Pos);
  // A run on the position of the run after it has no characters left: it goes, and the run
  // after it takes its place in the list.
  void **items = List();
  const int n = Count();
  std::vector<TFontObj *> gone;
  int kept = 0;
  // Compacts the array in place and keeps the order; kept counts the surviving runs.
  for (int i = 0; i < n; ++i) {
    TFontObj *run = static_cast<TFontObj *>(static_cast<TObject *>(items[i]));
    TFontObj *before = kept > 0 ? static_cast<TFontObj *>(static_cast<TObject *>(items[kept - 1])) : nullptr;
    // On a collision the earlier run goes and the later one keeps the position. Example: runs at 3
    // and 4; deleting character 3 moves the second to 3, and the first is dropped.
    if (before && before->Pos == run->Pos) {
      // The link's tab stop stays with what is left of the link.
      if (before->TabControl && run->UrlTarget && before->UrlTarget && run->UrlTarget->ID == before->UrlTarget->ID &&
          !run->TabControl) {
        run->TabControl = before->TabControl;
        before->TabControl = nullptr;
        run->TabControl->Link = run;
      }
      // The root must not keep a link under the mouse that no longer exists.
      if (ParentSectionList && ParentSectionList->ActiveLink == before) ParentSectionList->ActiveLink = nullptr;
      gone.push_back(before);
      // The slot of the dropped run is reused, so kept does not grow.
      items[kept - 1] = items[i];
    } else {
      items[kept++] = items[i];
    }
  }
  if (gone.empty()) return;
  // The tail slots still hold pointers that were moved forward; they are nulled before the count
  // is reduced.
  for (int i = kept; i < n; ++i) items[i] = nullptr;
  SetCount(kept);  // only the emptied slots go
  // The runs leave the root's LinkList in one ordered pass, using a set for the lookups, before
  // they are deleted, so no list keeps a freed run.
  if (ParentSectionList && ParentSectionList->LinkList) {
    TList &links = *ParentSectionList->LinkList;
    std::unordered_set<void *> leaving;
    for (TFontObj *run : gone) leaving.insert(static_cast<TFontObjBase *>(run));
    void **l = links.List();
    const int count = links.Count();
    int k = 0;
    for (int i = 0; i < count; ++i)
      if (!leaving.count(l[i])) l[k++] = l[i];
    links.SetCount(k);
  }
  for (TFontObj *run : gone) delete run;
}
