/*
 * Builds a text section while the document is parsed, then finishes it. The reader appends
 * characters with their source indices, font runs, links, images, panels and form controls, and
 * ProcessText then cleans up the white space. BuffS holds the text, with one break code per
 * character in Brk and one source index per character in XP. Font runs, floating objects and form
 * controls all store character positions, so every removal has to renumber them. Finish then
 * compresses XP into SIndexList and numbers the section; link runs join the root's LinkList, and
 * the first run of each target gets a tab stop.
 */
#include "html/model/textsection.h"

#include <algorithm>
#include <cstdlib>

#include "html/model/formcontrols.h"
#include "html/model/imageobj.h"
#include "html/model/panels.h"
#include "html/model/sectionlist.h"
#include "platform/rtl.h"

// AddTokenObj reads display, text-transform and font-variant from the top of this stack;
// small-caps text pushes and pops "small" entries on it.
THtmlPropStack* TextPropStack = nullptr;
// While set, every character appended gets break code 'n'.
bool NoBreak = false;

namespace {

// Placeholder characters stored in BuffS, so that text and objects share one index space; each
// object's Pos is the index of its placeholder.
constexpr char16_t kFormControlChar = 2;
constexpr char16_t kImageChar = 4;
constexpr char16_t kBreakChar = 8;
// ProcessText drops these and marks the character kept before each one with break code 's'.
constexpr char16_t kSoftHyphen = 0x00AD;

// Run's link target must be set: the first run of a link on screen brings the
// link's tab stop.
void AddToLinkList(TSectionList* Root, TFontObj* Run) {
  // Without a root or a link list the run is not registered and gets no tab stop.
  if (!Root || !Root->LinkList) return;
  auto* item = static_cast<TFontObjBase*>(Run);
  // Only a run that was entered before can be in the list: the search is for those alone.
  if (Run->EnteredLinkList && Root->LinkList->IndexOf(item) >= 0) return;
  Run->EnteredLinkList = true;
  const int n = Root->LinkList->Count();
  // A run counts as first when the last list entry has another target ID; a link split into
  // several runs by font changes therefore gets one tab stop only.
  const bool first =
      n == 0 || static_cast<TFontObjBase*>(Root->LinkList->Get(n - 1))->UrlTarget->ID != Run->UrlTarget->ID;
  Root->LinkList->Add(item);
  // Copies and roots without a panel get no tab control.
  if (first && !Root->IsCopy && Root->PPanel) {
    Run->TabControl = new ThtTabcontrol(Root, Run);
    Root->AddTabStop(Run->UrlTarget->TabIndex, Run->TabControl.data());
  }
}

}  // namespace

// Used by RemoveChar: only objects after position N move down.
void TImageObjList::Decrement(int N) {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->Pos > N) --Items(i)->Pos;
}

int TImageObjList::FirstAtOrAfter(int Posn) const { return FirstPosAtOrAfter(*this, Posn); }

TFloatingObj* TImageObjList::FindImage(int Posn) const {
  const int i = FirstAtOrAfter(Posn);
  // The object found may sit past Posn, which means nothing is at Posn.
  return i < Count() && Items(i)->Pos == Posn ? Items(i) : nullptr;
}

int TImageObjList::GetHeightAt(int Posn, AlignmentType& AAlign, TFloatingObj*& FlObj) const {
  FlObj = FindImage(Posn);
  if (!FlObj) return -1;
  AAlign = FlObj->VertAlign;
  // For example, ImageHeight 20 with VSpaceT 2 and VSpaceB 3 gives 25.
  return FlObj->ImageHeight + FlObj->VSpaceT + FlObj->VSpaceB;
}

int TImageObjList::GetWidthAt(int Posn, AlignmentType& AAlign, TFloatingObj*& FlObj, int& HSpcL, int& HSpcR) const {
  FlObj = FindImage(Posn);
  if (!FlObj) return -1;
  AAlign = FlObj->HorzAlign;
  HSpcL = FlObj->HSpaceL;
  HSpcR = FlObj->HSpaceR;
  return FlObj->ImageWidth;
}

int TImageObjList::GetImageCountAt(int Posn) const {
  const int i = FirstAtOrAfter(Posn);
  // For example, with the next object at 10 and Posn 4 the result is 6; an object at Posn itself
  // gives 0.
  return i < Count() ? Items(i)->Pos - Posn : 99999999;
}

// ---- Construction ---------------------------------------------------------------------------

TSection::TSection(TSectionList* AMasterList, TAttributeList* L, TProperties& Prop, TUrlTarget* AnURL,
                   TCellBasic* /*ACell*/, bool FirstItem)
    : TSectionSubsBase(AMasterList, Prop.GetDisplay()),
      Fonts(std::make_unique<TFontList>()),
      Images(std::make_unique<TImageObjList>()),
      FormControls(std::make_unique<TList>()),
      Lines(std::make_unique<TFreeList>()) {
  // Buff must point at BuffS's current storage, so this is repeated after every change to BuffS.
  RefreshBuff();
  // Every section starts with one run at position 0, so Fonts is never empty; ChangeFont and HRef
  // rely on its last run.
  auto run = std::make_unique<TFontObj>(this, 0, Prop.GetFont());
  TFontObj* FO = run.get();
  Fonts->Add(std::move(run));
  FO->Title = Prop.PropTitle;
  // A section that opens inside a link makes its first run a link run.
  if (AnURL && !AnURL->URL.empty()) {
    FO->CreateFIArray();
    Prop.GetFontInfo(*FO->FIArray);
    FO->ConvertFont(FO->FIArray->Ar[0]);
    FO->UrlTarget->Copy(*AnURL);
    AddToLinkList(AMasterList, FO);
  }
  LineHeight = Prop.GetLineHeight(std::abs(FO->TheFont->pixelSize()));
  if (FirstItem) {
    bool pc = false;
    FirstLineIndent = Prop.GetTextIndent(pc);
    // A percentage indent is also kept in FLPercent, capped at 90.
    if (pc) FLPercent = std::min(FirstLineIndent, 90);
  }
  if (L) {
    TAttribute* T = nullptr;
    if (L->Find(ClearSy, T)) {
      const UString s = LowerCase(T->Name);
      // Any value other than left or right, for example "both", gives clAll.
      ClearAttr = s == u"left" ? clLeft : s == u"right" ? clRight : clAll;
    }
    const UString id = L->GetTheID();
    if (!id.empty() && AMasterList && AMasterList->IDNameList) AMasterList->IDNameList->AddObject(id, this);
  }
  ClearAttrType clr;
  // A clear from the style overrides the CLEAR attribute.
  if (Prop.GetClear(clr)) ClearAttr = clr;
  const UString align = Prop.Props[TextAlign].IsText() ? LowerCase(Prop.Props[TextAlign].Text()) : UString();
  // A missing or unknown text-align gives Left.
  Justify = align == u"right" ? Right : align == u"center" ? Centered : align == u"justify" ? FullJustify : Left;
  BreakWord = Prop.Props[WordWrap].IsText() && Prop.Props[WordWrap].Text() == u"break-word";
}

TSection::TSection(TSectionList* AMasterList, const TSection& T)
    : TSectionSubsBase(AMasterList, T),
      BuffS(T.BuffS),
      Brk(T.Brk),
      BuffSize(T.BuffSize),
      Fonts(std::make_unique<TFontList>(this, *T.Fonts)),
      Images(std::make_unique<TImageObjList>()),
      FormControls(std::make_unique<TList>()),
      FormControlPos(T.FormControlPos),
      Lines(std::make_unique<TFreeList>()),
      Justify(T.Justify),
      ClearAttr(T.ClearAttr),
      LineHeight(T.LineHeight),
      FirstLineIndent(T.FirstLineIndent),
      FLPercent(T.FLPercent),
      BreakWord(T.BreakWord) {
  Len = T.Len;
  RefreshBuff();
  // Floating objects get copies of their own, while the form controls are the same objects, listed
  // again.
  CopyFloatingObjects(AMasterList, *T.Images, *Images);
  for (int i = 0; i < T.FormControls->Count(); ++i) FormControls->Add(T.FormControls->Get(i));
}

std::unique_ptr<TSectionBase> TSection::CreateCopy(TSectionBaseList* AMasterList) const {
  return std::unique_ptr<TSectionBase>(new TSection(static_cast<TSectionList*>(AMasterList), *this));
}

std::unique_ptr<TSectionBase> TPreFormated::CreateCopy(TSectionBaseList* AMasterList) const {
  return std::unique_ptr<TSectionBase>(new TPreFormated(static_cast<TSectionList*>(AMasterList), *this));
}

// Takes this section's runs out of the link list and ActiveLink, so neither points at a freed run.
TSection::~TSection() {
  TSectionList* root = Root();
  if (root && root->LinkList && Fonts)
    for (int i = 0; i < Fonts->Count(); ++i) {
      root->LinkList->Remove(static_cast<TFontObjBase*>(Fonts->Items(i)));
      if (root->ActiveLink == Fonts->Items(i)) root->ActiveLink = nullptr;
    }
}

void TSection::CheckFree() {
  TSectionList* root = Root();
  if (!root) return;
  if (root->LinkList)
    for (int i = 0; i < Fonts->Count(); ++i) root->LinkList->Remove(static_cast<TFontObjBase*>(Fonts->Items(i)));
  if (root->IDNameList) {
    TIDNameList& ids = *root->IDNameList;
    // Walks backwards so that deleting an entry skips none.
    for (int i = ids.Count() - 1; i >= 0; --i)
      if (ids.GetObject(i) == this) ids.Delete(i);
  }
}

// ---- Building -------------------------------------------------------------------------------

void TSection::Allocate(int N) {
  if (BuffSize < N) {
    // Doubling keeps a long paragraph linear; most sections stay small.
    const int size = std::max({N, 2 * BuffSize, 32});
    XP.resize(static_cast<std::size_t>(size));
    BuffSize = size;
  }
  XPAllocated = true;
}

// Goes through AddTokenObj, so display:none and the break codes apply to placeholders as well.
void TSection::AddChar(char16_t C, int Index) {
  TokenObj T;
  T.AddUnicodeChar(C, Index);
  AddTokenObj(T);
}

void TSection::AddTokenObj(TokenObj& T) {
  if (T.Leng == 0) return;
  TProperties* top = TextPropStack && TextPropStack->Count() > 0 ? TextPropStack->Last() : nullptr;
  // Text inside a display:none element is dropped.
  if (top && top->GetDisplay() == pdNone) return;
  // Keeps XP at least three entries past the text.
  if (BuffSize < Len + T.Leng + 3) Allocate(Len + T.Leng + 3);
  UString S = T.S().substr(0, static_cast<std::size_t>(T.Leng));
  const TextTransformType tt = top ? top->GetTextTransform() : txNone;
  if (tt == txUpper)
    S = AnsiUpperCase(S);
  else if (tt == txLower)
    S = AnsiLowerCase(S);
  for (int i = 0; i < T.Leng; ++i) XP[static_cast<std::size_t>(Len + i)] = T.I[static_cast<std::size_t>(i)];
  // Inside <nobr> and in preformatted sections no line may break.
  const bool noBreak = NoBreak || dynamic_cast<TPreFormated*>(this) != nullptr;
  Brk.append(static_cast<std::size_t>(T.Leng), noBreak ? 'n' : 'y');
  if (!top || top->GetFontVariant() != u"small-caps") {
    BuffS += S;
    Len += T.Leng;
  } else {
    UString upper = AnsiUpperCase(S);
    if (upper.size() != S.size()) upper = UpperCase(S);  // one character per position
    BuffS += upper;
    bool smallOn = false;
    for (int i = 0; i < T.Leng; ++i) {
      const char16_t c = S[static_cast<std::size_t>(i)];
      const bool digitOrSpace = c == u' ' || (c >= u'0' && c <= u'9');
      if (!digitOrSpace) {
        const bool changes = upper[static_cast<std::size_t>(i)] != c;
        if (changes && !smallOn) {
          TextPropStack->PushNewProp(u"small", u"", u"", u"", u"", nullptr);
          ChangeFont(*TextPropStack->Last());
          smallOn = true;
        } else if (!changes && smallOn) {
          TextPropStack->PopAProp(u"small");
          ChangeFont(*TextPropStack->Last());
          smallOn = false;
        }
      }
      ++Len;
    }
    // Restores the stack and the font to what they were before the token.
    if (smallOn) {
      TextPropStack->PopAProp(u"small");
      ChangeFont(*TextPropStack->Last());
    }
  }
  RefreshBuff();
}

// Marks the last character with break code 'a'; does nothing on empty text.
void TSection::AddOpBrk() {
  if (!Brk.empty()) Brk.back() = 'a';
}

void TSection::SetupLinkRun(TFontObj* Run, TProperties& Prop) {
  Run->CreateFIArray();
  Prop.GetFontInfo(*Run->FIArray);
  Run->ConvertFont(Run->FIArray->Ar[0]);
  AddToLinkList(Root(), Run);
}

void TSection::ChangeFont(TProperties& Prop) {
  TFontObj* FO = Fonts->Items(Fonts->Count() - 1);
  // A run that starts at the end holds no text yet, so it is reused rather than leaving an empty
  // run behind.
  if (FO->Pos == Len) {
    FO->ReplaceFont(Prop.GetFont());
  } else {
    auto run = std::make_unique<TFontObj>(this, Len, Prop.GetFont());
    // The new run inherits the link target, so a font change inside a link keeps it a link.
    run->UrlTarget->Copy(*FO->UrlTarget);
    FO = run.get();
    Fonts->Add(std::move(run));
  }
  FO->Title = Prop.PropTitle;
  if (!FO->UrlTarget->URL.empty()) SetupLinkRun(FO, Prop);
  AlignmentType va = ANone;
  // Only sub and super are kept; any other vertical alignment gives ANone.
  FO->SScript = Prop.GetVertAlign(va) && (va == ASub || va == ASuper) ? va : ANone;
}

void TSection::HRef(Symb Sy, TSectionList* /*List*/, TUrlTarget* AnURL, TAttributeList* /*Attributes*/,
                    TProperties& Prop) {
  TFontObj* FO = Fonts->Items(Fonts->Count() - 1);
  if (FO->Pos == Len) {
    FO->ReplaceFont(Prop.GetFont());
  } else {
    auto run = std::make_unique<TFontObj>(this, Len, Prop.GetFont());
    FO = run.get();
    Fonts->Add(std::move(run));
  }
  // Unlike ChangeFont, the run takes its target from AnURL, or none; ending a link also drops the
  // run's FIArray.
  if (AnURL)
    FO->UrlTarget->Copy(*AnURL);
  else
    FO->UrlTarget->Clear();
  if (Sy == HrefSy)
    SetupLinkRun(FO, Prop);
  else
    FO->FIArray.reset();
  AlignmentType va = ANone;
  FO->SScript = Prop.GetVertAlign(va) && (va == ASub || va == ASuper) ? va : ANone;
}

void TSection::AddFloatingObj(std::unique_ptr<TFloatingObj> Obj, int Index) {
  // Pos is set before AddChar, so it is the index of the object's placeholder.
  Obj->Pos = Len;
  Images->Add(static_cast<TObject*>(Obj.release()));
  AddChar(kImageChar, Index);
}

void TSection::AddFormControlObj(TFormControlObj* Ctrl, int Index, char BrkCode) {
  FormControls->Add(Ctrl);
  // FormControlPos runs parallel to FormControls.
  FormControlPos.push_back(Len);
  AddChar(kFormControlChar, Index);
  // Replaces the placeholder's break code.
  if (!Brk.empty()) Brk.back() = BrkCode;
}

TImageObj* TSection::AddImage(TAttributeList* L, TCellBasic* ACell, int Index) {
  auto* image = new TImageObj(GetParentSectionList(), Len, L);
  image->MyCell = ACell;
  Images->Add(static_cast<TObject*>(image));
  AddChar(kImageChar, Index);
  return image;
}

TPanelObj* TSection::AddPanel(TAttributeList* L, TCellBasic* ACell, int Index) {
  auto* panel = new TPanelObj(GetParentSectionList(), Len, L, ACell, false);
  Images->Add(static_cast<TObject*>(panel));
  AddChar(kImageChar, Index);
  return panel;
}

// Made with the current Len but not placed; AddPanel1 sets its position when it is placed.
TPanelObj* TSection::CreatePanel(TAttributeList* L, TCellBasic* ACell) {
  return new TPanelObj(GetParentSectionList(), Len, L, ACell, true);
}

void TSection::AddPanel1(TPanelObj* PO, int Index) {
  PO->Pos = Len;  // where its character goes, also when the text grew since it was made
  Images->Add(static_cast<TObject*>(PO));
  AddChar(kImageChar, Index);
}

TFormControlObj* TSection::AddFormControl(Symb Which, TSectionList* AMasterList, TAttributeList* L,
                                          TCellBasic* ACell, int Index, TProperties* Prop) {
  TAttribute* a = nullptr;
  if (Which == SelectSy || Which == TextAreaSy) {
    TFormControlObj* ctrl;
    if (Which == TextAreaSy)
      ctrl = new TTextAreaFormControlObj(AMasterList, Len, L, Prop);
    else if (L->Find(MultipleSy, a) || (L->Find(SizeSy, a) && a->Value > 1))
      ctrl = new TListBoxFormControlObj(AMasterList, Len, L, Prop);
    else
      ctrl = new TComboFormControlObj(AMasterList, Len, L, Prop);
    AddFormControlObj(ctrl, Index);
    if (Prop && Prop->BorderStyleNotBlank()) AMasterList->ProcessInlines(Index, Prop, true);
    return ctrl;
  }
  const UString typ = L->Find(TypeSy, a) ? LowerCase(a->Name) : UString();
  TFormControlObj* ctrl = nullptr;
  if (typ == u"submit" || typ == u"reset" || typ == u"button") {
    ctrl = new TButtonFormControlObj(AMasterList, Len, L, typ, Prop);
  } else if (typ == u"radio") {
    ctrl = new TRadioButtonFormControlObj(AMasterList, Len, L, ACell);
  } else if (typ == u"checkbox") {
    ctrl = new TCheckBoxFormControlObj(AMasterList, Len, L, Prop);
  } else if (typ == u"hidden") {
    // A hidden field gets no placeholder and no entry in FormControls.
    return new THiddenFormControlObj(AMasterList, Len, L);  // not placed
  } else if (typ == u"image") {
    // The picture is placed as a floating object and linked both ways with the button; the button
    // itself is not added to FormControls.
    auto* button = new TImageFormControlObj(AMasterList, Len, L);
    auto image = std::make_unique<TImageObj>(AMasterList, Len, L);
    image->MyCell = ACell;
    image->MyFormControl = button;
    button->MyImage = image.get();
    AddFloatingObj(std::move(image), Index);
    ctrl = button;
  } else if (typ == u"file") {
    // Edit and browse button each get a placeholder with break code 'n', so no line breaks after
    // either of them; the id names the edit.
    auto* edit = new TEditFormControlObj(AMasterList, Len, L, typ, Prop);
    AddFormControlObj(edit, Index, 'n');
    auto* browse = new TButtonFormControlObj(AMasterList, Len, L, typ, Prop);
    browse->MyEdit = edit;
    AddFormControlObj(browse, Index, 'n');
    const UString id = L->GetTheID();
    if (!id.empty() && AMasterList->IDNameList) AMasterList->IDNameList->AddObject(id, edit);
    edit->Value.clear();
    edit->SetText(UString());
    ctrl = edit;
  } else {
    ctrl = new TEditFormControlObj(AMasterList, Len, L, typ, Prop);
  }
  if (typ != u"image" && typ != u"file") AddFormControlObj(ctrl, Index);
  if (Prop && Prop->BorderStyleNotBlank()) AMasterList->ProcessInlines(Index, Prop, true);
  return ctrl;
}

// ---- Finishing ------------------------------------------------------------------------------

void TSection::RemoveChar(int I) {
  const auto i = static_cast<std::size_t>(I);
  BuffS.erase(i, 1);
  Brk.erase(i, 1);
  // XP is shorter than the text after Finish clears it.
  if (i < XP.size()) XP.erase(XP.begin() + static_cast<std::ptrdiff_t>(i));
  --BuffSize;
  Fonts->Decrement(I, Root());
  Images->Decrement(I);
  for (int& p : FormControlPos)
    if (p > I) --p;
}

void TSection::RemoveChars(const std::vector<char>& Gone) {
  const int n = static_cast<int>(BuffS.size());
  // before[p]: the characters that go ahead of position p.
  std::vector<int> before(static_cast<std::size_t>(n) + 1, 0);
  for (int p = 0; p < n; ++p)
    before[static_cast<std::size_t>(p) + 1] = before[static_cast<std::size_t>(p)] + (Gone[static_cast<std::size_t>(p)] ? 1 : 0);
  const int removed = before[static_cast<std::size_t>(n)];
  if (removed == 0) return;
  // XP can reach past the text; entries beyond the text are always kept.
  auto goes = [&](std::size_t p) { return p < static_cast<std::size_t>(n) && Gone[p]; };
  auto compact = [&](auto& Seq) {
    std::size_t k = 0;
    for (std::size_t p = 0; p < Seq.size(); ++p)
      if (!goes(p)) Seq[k++] = Seq[p];
    Seq.resize(k);
  };
  compact(BuffS);
  compact(Brk);
  compact(XP);
  BuffSize -= removed;
  // Positions at or past the end move down by the total count.
  auto newPos = [&](int Pos) { return Pos - before[static_cast<std::size_t>(std::clamp(Pos, 0, n))]; };
  Fonts->Renumber(newPos, Root());
  for (int i = 0; i < Images->Count(); ++i) Images->Items(i)->Pos = newPos(Images->Items(i)->Pos);
  for (int& p : FormControlPos) p = newPos(p);
}

void TSection::AppendSpace(int SIndex) {
  const int end = static_cast<int>(BuffS.size());
  // Grows XP only when there is no entry left past the text.
  if (static_cast<int>(XP.size()) <= end) {
    XP.resize(static_cast<std::size_t>(end) + 1);
    BuffSize = end + 1;
  }
  XP[static_cast<std::size_t>(end)] = SIndex;
  BuffS += u' ';
  TFontObj* last = Fonts->Items(Fonts->Count() - 1);
  // Without this, a run starting at the end would take in the appended space; the first run stays
  // at 0.
  if (last->Pos == end && Fonts->Count() > 1) ++last->Pos;
}

// The steps below run in this order, each on the result of the one before it.
void TSection::ProcessText(int TagIndex) {
  auto ch = [this](int i) { return BuffS[static_cast<std::size_t>(i)]; };
  auto size = [this]() { return static_cast<int>(BuffS.size()); };

  // Each step marks the characters it drops and takes them out in one pass, as if they were
  // taken out one by one from the left.
  std::vector<char> gone;
  auto mark = [&]() { gone.assign(static_cast<std::size_t>(size()), 0); };
  auto drop = [&](int I) { gone[static_cast<std::size_t>(I)] = 1; };

  // Leading spaces.
  mark();
  for (int i = 0; i < size() && ch(i) == u' '; ++i) drop(i);
  RemoveChars(gone);

  // Soft hyphens: the character before one (the last one kept) may break there.
  mark();
  for (int i = 0, prev = -1; i < size(); ++i) {
    if (ch(i) == kSoftHyphen) {
      // Inside <nobr> the previous character keeps its 'n'.
      if (prev >= 0 && Brk[static_cast<std::size_t>(prev)] != 'n') Brk[static_cast<std::size_t>(prev)] = 's';
      drop(i);
    } else {
      prev = i;
    }
  }
  RemoveChars(gone);

  // Runs of spaces become one: the space kept is the first one that may break, or the last.
  mark();
  for (int i = 0; i < size();) {
    if (ch(i) != u' ') {
      ++i;
      continue;
    }
    int keep = i, j = i + 1;
    for (; j < size() && ch(j) == u' '; ++j) {
      // The kept space moves right past spaces that may not break; with codes n, n, y the third
      // space is kept.
      if (Brk[static_cast<std::size_t>(keep)] == 'n') {
        drop(keep);
        keep = j;
      } else {
        drop(j);
      }
    }
    i = j;
  }
  RemoveChars(gone);

  // The space after a floating image.
  mark();
  for (int i = 0; i + 1 < size(); ++i) {
    if (ch(i) != kImageChar || ch(i + 1) != u' ') continue;
    for (int k = Images->FirstAtOrAfter(i); k < Images->Count() && Images->Items(k)->Pos == i; ++k) {
      const TFloatingObj* obj = Images->Items(k);
      // Only a left or right floated object loses the space after it; an inline image keeps it.
      if (obj->HorzAlign == ALeft || obj->HorzAlign == ARight) {
        drop(i + 1);
        break;
      }
    }
  }
  RemoveChars(gone);

  // Spaces next to a line break.
  mark();
  for (int i = 0; i < size();) {
    if (ch(i) != u' ') {
      ++i;
      continue;
    }
    int j = i;
    while (j < size() && ch(j) == u' ') ++j;
    // Every space of a run that touches a line break on either side is dropped.
    if ((i > 0 && ch(i - 1) == kBreakChar) || (j < size() && ch(j) == kBreakChar))
      for (int k = i; k < j; ++k) drop(k);
    i = j;
  }
  RemoveChars(gone);

  // A lone line break is kept, since it is all the section holds.
  if (size() > 1 && ch(size() - 1) == kBreakChar) RemoveChar(size() - 1);
  if (size() > 1 && ch(size() - 1) == u' ') RemoveChar(size() - 1);

  if (size() > 0 && BuffS != UString(1, kBreakChar) && ch(size() - 1) != u' ') {
    // The appended space stands at the tag that ends the section, and never before the last
    // character: a page that ends in text has no such tag, and the source positions must rise
    // for positions in the source to be found in the text.
    const std::size_t last = static_cast<std::size_t>(size() - 1);
    // Falls back to TagIndex when the last character has no XP entry.
    AppendSpace(last < XP.size() ? std::max(TagIndex, XP[last] + 1) : TagIndex);
  }
  Finish();
}

// Preformatted text keeps its white space; the appended space takes the next source index after
// the last character, or 0 when the text is empty.
void TPreFormated::ProcessText(int /*TagIndex*/) {
  const int end = static_cast<int>(BuffS.size());
  const int prev = end > 0 && end - 1 < static_cast<int>(XP.size()) ? XP[static_cast<std::size_t>(end - 1)] : -1;
  AppendSpace(prev + 1);
  Finish();
}

void TSection::Finish() {
  RefreshBuff();
  Len = static_cast<int>(BuffS.size());
  if (Len > 0) {
    // Brk gets one code beyond the text.
    Brk += 'y';
    SIndexList = std::make_unique<TFreeList>();
    for (int i = 0; i < Len; ++i) {
      const int x = i < static_cast<int>(XP.size()) ? XP[static_cast<std::size_t>(i)] : 0;
      // A new entry starts only where the source index does not go on by one; XP {10,11,12,20,21}
      // gives the entries (0,10) and (3,20).
      if (i == 0 || x != XP[static_cast<std::size_t>(i - 1)] + 1) {
        auto* io = new IndexObj;
        io->Pos = i;
        io->Index = x;
        SIndexList->Add(static_cast<TObject*>(io));
      }
    }
    // From here on, source positions come from SIndexList.
    XP.clear();
    XP.shrink_to_fit();
    // Sections are numbered in the order they finish; a section with empty text gets no number.
    if (TSectionList* root = Root()) {
      ++root->SectionCount;
      SectionNumber = root->SectionCount;
    }
  }
}
