/*
 * Provides the shared base of the document's sections and small helpers they use: lists that
 * delete their items, tag attributes with cached class and ID lookups, text buffers pairing each
 * character with a source index, and link targets. TSectionBase gives neutral defaults (nothing
 * found, no width, height SectionHeight) that derived sections override, and TSectionBaseList asks
 * its items in turn and takes the first answer. TFloatingObj turns style properties into the
 * spacing, alignment and size of an embedded object. Link IDs come from one program-wide counter,
 * and SetLast relies on copies of a link sharing that ID.
 */
#include "html/model/htmlbase.h"

#include <algorithm>

#include "html/model/htmlsubs.h"
#include "html/model/styleparser.h"
#include "platform/rtl.h"

// ---- TFreeList --------------------------------------------------------------------------------

TFreeList::~TFreeList() { Clear(); }

void TFreeList::Notify(void* item, TListNotification action) {
  // Removing an item deletes it, so the list owns its items and the destructor's Clear frees all
  // of them.
  if (action == lnDeleted) delete static_cast<TObject*>(item);
}

// ---- TSectionBase -----------------------------------------------------------------------------

TSectionBase::TSectionBase(TSectionBaseList* AMasterList, TPropDisplay ADisplay)
    : ContentTop(999999999), FDisplay(ADisplay), FParentSectionList(AMasterList) {}

TSectionBase::TSectionBase(TSectionBaseList* AMasterList, const TProperties& AProp)
    : TSectionBase(AMasterList, AProp.GetDisplay()) {}

// A copy takes only height, z-order and display from T; positions are set again by its own
// DrawLogic.
TSectionBase::TSectionBase(TSectionBaseList* AMasterList, const TSectionBase& T)
    : SectionHeight(T.SectionHeight), ZIndex(T.ZIndex), FDisplay(T.FDisplay), FParentSectionList(AMasterList) {}

std::unique_ptr<TSectionBase> TSectionBase::CreateCopy(TSectionBaseList* AMasterList) const {
  return std::unique_ptr<TSectionBase>(new TSectionBase(AMasterList, *this));
}

bool TSectionBase::CursorToXY(QPainter*, int, int&, int&) { return false; }

// Draws nothing and returns the section's bottom.
int TSectionBase::Draw1(QPainter*, const QRect&, TIndentManager*, int, int, int) { return YDraw + SectionHeight; }

int TSectionBase::DrawLogic(QPainter*, int, int Y, int, int, int, int, int, TIndentManager*, int& MaxWidth,
                            int& Curs) {
  // The default layout places the section at Y with its fixed SectionHeight and claims no width.
  StartCurs = Curs;
  DrawHeight = SectionHeight;
  MaxWidth = 0;
  ContentTop = Y;
  DrawTop = Y;
  YDraw = Y;
  ContentBot = Y + SectionHeight;
  DrawBot = Y + DrawHeight;
  return SectionHeight;
}

// -1 means not found; the list searches below take the first result that is 0 or more.
int TSectionBase::FindCursor(QPainter*, int, int, int&, int&, int&, bool&) { return -1; }
int TSectionBase::FindDocPos(int, bool) { return -1; }
int TSectionBase::FindSourcePos(int) { return -1; }
int TSectionBase::FindString(int, const UString&, bool) { return -1; }
int TSectionBase::FindStringR(int, const UString&, bool) { return -1; }
bool TSectionBase::GetChAtPos(int, char16_t&, TObject*&) { return false; }

guResultType TSectionBase::GetURL(QPainter*, int, int, std::unique_ptr<TUrlTarget>&, TFormControlObj*&, UString&) {
  return 0;
}

bool TSectionBase::PtInObject(int, int, TObject*&, int&, int&) { return false; }

void TSectionBase::AddSectionsToList() {
  if (FParentSectionList) FParentSectionList->AddSectionToPositions(this);
}

void TSectionBase::CopyToClipboard() {}

void TSectionBase::MinMaxWidth(QPainter*, int& Min, int& Max) {
  Min = 0;
  Max = 0;
}

// ---- TSectionBaseList -------------------------------------------------------------------------

bool TSectionBaseList::CursorToXY(QPainter* Canvas, int Cursor, int& X, int& Y) {
  // The first item that can place the cursor gives X and Y.
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->CursorToXY(Canvas, Cursor, X, Y)) return true;
  return false;
}

int TSectionBaseList::FindDocPos(int SourcePos, bool Prev) {
  // With Prev the items are asked from last to first, otherwise from first to last; the first
  // non-negative position wins.
  if (Prev) {
    for (int i = Count() - 1; i >= 0; --i) {
      const int result = Items(i)->FindDocPos(SourcePos, Prev);
      if (result >= 0) return result;
    }
  } else {
    for (int i = 0; i < Count(); ++i) {
      const int result = Items(i)->FindDocPos(SourcePos, Prev);
      if (result >= 0) return result;
    }
  }
  return -1;
}

// ---- TFloatingObj -----------------------------------------------------------------------------

void TFloatingObj::CreateCopy(const TFloatingObj& T) {
  FAlt = T.FAlt;
  FAltW = T.FAltW;
  ImageWidth = T.ImageWidth;
  ImageHeight = T.ImageHeight;
  NoBorder = T.NoBorder;
  BorderSize = T.BorderSize;
  Indent = T.Indent;
  VertAlign = T.VertAlign;
  HorzAlign = T.HorzAlign;
  HSpaceL = T.HSpaceL;
  HSpaceR = T.HSpaceR;
  VSpaceT = T.VSpaceT;
  VSpaceB = T.VSpaceB;
  Pos = T.Pos;
}

void TFloatingObj::SetAlt(int CodePage, const UString& Value) {
  FAltW = Value;
  while (!FAltW.empty() && (FAltW.back() == u'\r' || FAltW.back() == u'\n')) FAltW.pop_back();
  FAlt = WideStringToCodePage(CodePage, FAltW);
}

namespace {

// Width or height of an object from the converted style value: -1 for auto, a percentage
// (resolved against 200 pixels) back to percent, anything else pixels.
void ApplyObjectSize(const TPropValue& Given, int Converted, int& Size, bool& Percent) {
  // An unset value changes neither the size nor the percent flag. A percentage came back resolved
  // against 200 pixels and is turned back: 50% arrives as 100, and 100 * 100 / 200 = 50 with
  // Percent set.
  if (Converted == UnsetValue) return;
  Percent = false;
  if (Converted == AutoValue) {
    Size = -1;
  } else if (Given.IsText() && Given.Text().find(u'%') != UString::npos) {
    Percent = true;
    Size = Converted * 100 / 200;
  } else {
    Size = Converted;
  }
}

}  // namespace

void TFloatingObj::ProcessProperties(const TProperties& Prop) {
  AlignmentType align;
  if (Prop.GetVertAlign(align)) VertAlign = align;
  // A float gives 3 pixels of space on each side, but only while no right space has been set.
  if (Prop.GetFloat(align) && align != ANone) {
    if (HSpaceR == 0) {
      HSpaceL = 3;
      HSpaceR = 3;
    }
    HorzAlign = align;
  }
  if (ImageTitle.empty()) ImageTitle = Prop.PropTitle;

  TVMarginArray vm;
  Prop.GetVMarginArray(vm);
  TMarginArray m;
  // Margins are resolved against a base of 200 pixels; each side set in the style replaces the
  // space from the attributes.
  ObjectMarginVariantsToPixels(vm, 200, Prop.EmSize, Prop.ExSize, m);
  if (m[MarginLeft] != UnsetValue) HSpaceL = m[MarginLeft];
  if (m[MarginRight] != UnsetValue) HSpaceR = m[MarginRight];
  if (m[MarginTop] != UnsetValue) VSpaceT = m[MarginTop];
  if (m[MarginBottom] != UnsetValue) VSpaceB = m[MarginBottom];
  // With a border style other than none the border widths are added to the spaces.
  if (Prop.GetBorderStyle() != bssNone) {
    HSpaceL += m[BorderLeftWidth];
    HSpaceR += m[BorderRightWidth];
    VSpaceT += m[BorderTopWidth];
    VSpaceB += m[BorderBottomWidth];
  }
  ApplyObjectSize(vm[Width], m[Width], SpecWidth, PercentWidth);
  ApplyObjectSize(vm[Height], m[Height], SpecHeight, PercentHeight);

  if (Prop.GetVertAlign(align)) VertAlign = align;
  if (Prop.GetFloat(align) && align != ANone) HorzAlign = align;
  if (Prop.BorderStyleNotBlank()) {
    NoBorder = true;
    BorderSize = 0;
  }
}

// ---- TChPosObj, TIDNameList -------------------------------------------------------------------

int TChPosObj::GetYPosition() {
  // The stored character position is turned into a document position and then into a y; the result
  // is 0 without a list or when the cursor cannot be placed.
  if (!FList) return 0;
  const int d = FList->FindDocPos(FChPos, false);
  int x = 0, y = 0;
  return FList->CursorToXY(nullptr, d, x, y) ? y : 0;
}

TIDNameList::TIDNameList(TSectionBaseList* List) : OwnerList(List) { SetSorted(true); }

TIDNameList::~TIDNameList() { Clear(); }

int TIDNameList::AddObject(const UString& S, TObject* AObject) {
  int index = 0;
  // An existing entry of the same name is replaced; its old object is deleted only when it is a
  // TChPosObj, as other objects are not owned by the list.
  if (Find(S, index)) {
    TObject* old = GetObject(index);
    Delete(index);
    if (auto* chPos = dynamic_cast<TChPosObj*>(old)) delete chPos;
  }
  return TStringList::AddObject(S, AObject);
}

void TIDNameList::AddChPosObject(const UString& S, int Pos) {
  auto* obj = new TChPosObj();
  obj->FList = OwnerList;
  obj->FChPos = Pos;
  AddObject(S, obj);
}

void TIDNameList::Clear() {
  for (int i = 0; i < Count(); ++i)
    if (auto* chPos = dynamic_cast<TChPosObj*>(GetObject(i))) delete chPos;
  TStringList::Clear();
}

// ---- Attributes -------------------------------------------------------------------------------

TAttribute::TAttribute(Symb ASym, int AValue, const UString& NameStr, const UString& ValueStr, int ACodePage)
    : Which(ASym), WhichName(NameStr), Value(AValue), Name(ValueStr), CodePage(ACodePage) {}

void TAttributeList::Clear() {
  // SaveID is cleared too, so GetTheID does not return an ID from removed attributes.
  TFreeList::Clear();
  SaveID.clear();
}

bool TAttributeList::Find(Symb Sy, TAttribute*& T) const {
  // The first attribute with the symbol wins.
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->Which == Sy) {
      T = Items(i);
      return true;
    }
  return false;
}

std::unique_ptr<TStringList> TAttributeList::CreateStringList() const {
  auto result = std::make_unique<TStringList>();
  // One line per attribute, its name text, "=" and its value text.
  for (int i = 0; i < Count(); ++i) result->Add(Items(i)->WhichName + u"=" + Items(i)->Name);
  return result;
}

UString TAttributeList::GetTheClass() const {
  TAttribute* t = nullptr;
  if (!Find(ClassSy, t)) return UString();
  UString s = LowerCase(Trim(t->Name));
  // A single class is returned as it is. Several are joined with dots, put in SortSelectorParts'
  // order and stripped of the first dot; " Foo  bar " becomes "foo  bar" and then ".foo.bar", as
  // Trim swallows the extra blank.
  if (s.find(u' ') == UString::npos) return s;
  UString joined;
  while (!s.empty()) {
    const std::size_t blank = s.find(u' ');
    joined += u"." + s.substr(0, blank);
    s = blank == UString::npos ? UString() : Trim(s.substr(blank + 1));
  }
  joined = SortSelectorParts(joined);
  const std::size_t dot = joined.find(u'.');
  if (dot != UString::npos) joined.erase(dot, 1);
  return joined;
}

UString TAttributeList::GetTheID() {
  // The ID is cached in SaveID; an element without one is searched again on every call.
  if (SaveID.empty()) {
    TAttribute* t = nullptr;
    if (Find(IDSy, t)) SaveID = LowerCase(t->Name);
  }
  return SaveID;
}

UString TAttributeList::GetTheTitle() const {
  TAttribute* t = nullptr;
  return Find(TitleSy, t) ? t->Name : UString();
}

TProperties* TAttributeList::GetTheStyle() {
  TAttribute* t = nullptr;
  if (!Find(StyleSy, t)) return nullptr;
  // Each call parses the style again into a new record that replaces the previous one; the
  // returned pointer stays owned by the list.
  Prop = std::make_unique<TProperties>();
  ParseStyleAttribute(t->Name, *Prop);
  return Prop.get();
}

// ---- Text buffers -----------------------------------------------------------------------------

TCharCollection::TCharCollection() = default;

void TCharCollection::Add(char16_t C, int Index) {
  // Both arrays are first cut to FCurrentIndex, so entries beyond it are dropped and characters
  // and indices stay the same length.
  FChars.resize(static_cast<std::size_t>(FCurrentIndex));
  FIndices.resize(static_cast<std::size_t>(FCurrentIndex));
  FChars.push_back(C);
  FIndices.push_back(Index);
  ++FCurrentIndex;
}

void TCharCollection::Concat(const TCharCollection& T) {
  FChars.resize(static_cast<std::size_t>(FCurrentIndex));
  FIndices.resize(static_cast<std::size_t>(FCurrentIndex));
  // Only the first FCurrentIndex entries of T are taken.
  FChars.append(T.FChars, 0, static_cast<std::size_t>(T.FCurrentIndex));
  FIndices.insert(FIndices.end(), T.FIndices.begin(), T.FIndices.begin() + T.FCurrentIndex);
  FCurrentIndex += T.FCurrentIndex;
}

void TCharCollection::Clear() {
  FCurrentIndex = 0;
  FChars.clear();
  FIndices.clear();
}

// Room for 300 characters and indices at the start; AddUnicodeChar grows both by 50 when full.
TokenObj::TokenObj() : C(300), I(300), MaxIndex(300) {}

void TokenObj::AddUnicodeChar(char16_t Ch, int Ind) {
  if (Leng >= MaxIndex) {
    MaxIndex += 50;
    C.resize(static_cast<std::size_t>(MaxIndex));
    I.resize(static_cast<std::size_t>(MaxIndex));
  }
  C[static_cast<std::size_t>(Leng)] = Ch;
  I[static_cast<std::size_t>(Leng)] = Ind;
  ++Leng;
  // The string form is rebuilt by S() on its next call.
  StringOK = false;
}

void TokenObj::AddString(const TCharCollection& S, int) {
  // Each character keeps its own source index; the second argument is not used.
  for (int i = 0; i < S.Size(); ++i) AddUnicodeChar(S.Char(i), S.Index(i));
}

void TokenObj::Clear() {
  // Resetting Leng keeps the buffers' size, and the empty St is valid at once.
  Leng = 0;
  St.clear();
  StringOK = true;
}

const UString& TokenObj::S() {
  if (!StringOK) {
    St.assign(C.data(), static_cast<std::size_t>(Leng));
    StringOK = true;
  }
  return St;
}

// ---- Links ------------------------------------------------------------------------------------

namespace {
// IDs start at 10.
int NextLinkID = 10;  // program-wide, only grows
}

TUrlTarget::TUrlTarget() : utText(std::make_unique<TutText>()) {}

void TUrlTarget::Assign(const UString& AnUrl, const UString& ATarget, const TAttributeList& L, int AStart) {
  URL = AnUrl;
  Target = ATarget;
  utText->Start = AStart;
  // Each Assign takes a new ID, while Copy keeps it, which is how SetLast recognises the copies
  // held by the font runs.
  ID = NextLinkID++;
  Attr = L.CreateStringList()->GetText();
}

void TUrlTarget::Copy(const TUrlTarget& UT) {
  URL = UT.URL;
  Target = UT.Target;
  ID = UT.ID;
  TabIndex = UT.TabIndex;
  Attr = UT.Attr;
  utText->Start = UT.utText->Start;
  utText->Last = UT.utText->Last;
}

void TUrlTarget::Clear() {
  URL.clear();
  Target.clear();
  ID = 0;
  TabIndex = 0;
  Attr.clear();
  // -1 marks that no text range is set.
  utText->Start = -1;
  utText->Last = -1;
}

void TUrlTarget::SetLast(const TList& List, int ALast) {
  utText->Last = ALast;
  // Walks the runs from the end and gives each run carrying this link's ID the new end; it stops
  // at the first run without a link or with another ID, so only the link's trailing runs are
  // updated.
  for (int i = List.Count() - 1; i >= 0; --i) {
    auto* run = static_cast<TFontObjBase*>(List.Get(i));
    if (!run || !run->UrlTarget || run->UrlTarget->ID != ID) break;
    run->UrlTarget->utText->Last = ALast;
  }
}
