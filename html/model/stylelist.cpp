/*
 * Builds and edits a document's style sheet. Rules live in a sorted string list that accepts
 * duplicate keys, and AddObject stamps each record with its key. Initialize clears the list, fills
 * it with the default sheet made from the viewer's fonts, colours and margins, and sets the global
 * DefaultPointSize. The style-sheet parser then passes declarations one at a time to
 * THtmlStyleList::AddModifyProp, which creates or changes the rule for a selector and carries link
 * colours over to the built-in link-state rules.
 */
#include "html/model/stylelist.h"

#include "html/model/colorreduce.h"
#include "platform/rtl.h"

namespace {

// The order matters: Initialize gives the first four entries list padding and reaches dl, dd and
// blockquote as entries 4, 5 and 6.
const char16_t* const ListElementNames[] = {u"ul", u"ol", u"menu", u"dir", u"dl", u"dd", u"blockquote"};

}  // namespace

TStyleList::TStyleList() : TStringList(true) {
  SetSorted(true);
  // Several records may share a key; FindRule answers with the first of them.
  Duplicates = dupAccept;
}

TStyleList::~TStyleList() { Clear(); }

int TStyleList::AddObject(const UString& S, TObject* AObject) {
  const int index = TStringList::AddObject(S, AObject);
  // Only TProperties records get the tag; other objects are stored as they are.
  if (auto* prop = dynamic_cast<TProperties*>(AObject)) prop->PropTag = S;
  return index;
}

void TStyleList::Clear() {
  TStringList::Clear();
  // Also called from the destructor. DefProp is reset because its record went with the list.
  SeqNo = 10;
  DefProp = nullptr;
}

TProperties* TStyleList::AddDuplicate(const UString& Tag, TProperties* Prop) {
  // A separate record under its own key, so a later declaration for Tag changes only the record
  // that FindRule finds under Tag.
  auto* result = new TProperties(Prop->PropStack);
  result->Copy(*Prop);
  AddObject(Tag, result);
  return result;
}

// Post-increment: the first call after Clear returns "10".
UString TStyleList::GetSeqNo() { return IntToStr(SeqNo++); }

TProperties* TStyleList::FindRule(const UString& Key) const {
  int index = 0;
  return Find(Key, index) ? GetProp(index) : nullptr;
}

void TStyleList::ModifyLinkColor(const UString& Psuedo, TColor AColor) {
  // Only an existing rule is changed; none is created.
  if (TProperties* rule = FindRule(u"::" + Psuedo)) rule->Props[Color] = TPropValue::FromColor(AColor);
}

void TStyleList::Initialize(const UString& FontName, const UString& PreFontName, double PointSize, TColor AColor,
                            TColor AHotspot, TColor AVisitedColor, TColor AActiveColor, bool LinkUnderline,
                            TFontCharset ACharSet, int MarginHeight, int MarginWidth) {
  Clear();
  // A global setting: FontSizeToPoints falls back to this size for text it cannot read.
  DefaultPointSize = PointSize;

  auto add = [this](const UString& key) {
    auto* p = new TProperties();
    AddObject(key, p);
    return p;
  };
  auto text = [](TProperties* p, int index, const UString& value) { p->Props[static_cast<std::size_t>(index)] = TPropValue(value); };
  auto num = [](TProperties* p, int index, int value) { p->Props[static_cast<std::size_t>(index)] = TPropValue(value); };
  auto colour = [](TProperties* p, TColor c) { p->Props[Color] = TPropValue::FromColor(c); };
  // The copies are taken from first as it stands, so this call must come after first's own values
  // are set.
  auto duplicates = [this](TProperties* first, std::initializer_list<const char16_t*> keys) {
    for (const char16_t* key : keys) AddDuplicate(key, first);
  };

  TProperties* p = add(u"default");
  text(p, FontFamily, FontName);
  p->DefFontname = FontName;
  p->Props[FontSize] = TPropValue(PointSize);
  text(p, FontStyle, u"none");
  text(p, FontWeight, u"normal");
  text(p, TextAlign, u"left");
  text(p, TextDecoration, u"none");
  num(p, TextTransform, 0);
  text(p, WordWrap, u"normal");
  text(p, FontVariant, u"normal");
  colour(p, AColor);
  num(p, MarginTop, MarginHeight);
  num(p, MarginBottom, MarginHeight);
  num(p, MarginLeft, MarginWidth);
  num(p, MarginRight, MarginWidth);
  num(p, Visibility, 2);
  num(p, LetterSpacing, 0);
  p->CharSet = ACharSet;
  DefProp = p;

  p = add(u"::link");
  colour(p, AHotspot | PaletteColorFlag);
  text(p, TextDecoration, LinkUnderline ? u"underline" : u"none");
  colour(add(u"::visited"), AVisitedColor | PaletteColorFlag);
  colour(add(u"::hover"), AActiveColor | PaletteColorFlag);
  add(u"null");

  p = add(u"pre");
  text(p, FontFamily, PreFontName);
  // Preformatted text is 10/12 of the default size: 12 pt gives 10 pt.
  p->Props[FontSize] = TPropValue(PointSize * 10 / 12);
  text(p, FontStyle, u"none");
  text(p, FontWeight, u"normal");
  text(p, TextDecoration, u"none");

  p = add(u"p");
  num(p, MarginTop, ParagraphMarginValue);
  num(p, MarginBottom, ParagraphMarginValue);
  // A p inside a pre loses its top margin.
  num(add(u"p 11pre"), MarginTop, 0);

  for (int i = 0; i < 4; ++i) {  // ul, ol, menu, dir
    p = add(ListElementNames[i]);
    num(p, PaddingLeft, 35);
    num(p, MarginTop, ParagraphMarginValue);
    num(p, MarginBottom, ParagraphMarginValue);
    text(p, ListStyleType, u"blank");
  }
  p = add(ListElementNames[4]);  // dl
  num(p, PaddingLeft, 0);
  num(p, MarginLeft, 0);
  num(p, MarginTop, 0);
  num(p, MarginBottom, 0);
  text(p, ListStyleType, u"none");
  p = add(ListElementNames[5]);  // dd
  num(p, PaddingLeft, 35);
  num(p, MarginTop, 0);
  num(p, MarginBottom, 0);
  p = add(ListElementNames[6]);  // blockquote
  num(p, PaddingLeft, 35);
  num(p, MarginTop, ParagraphMarginValue);
  num(p, MarginBottom, 14);

  p = add(u"code");
  text(p, FontFamily, PreFontName);
  text(p, FontSize, u"0.83em");
  duplicates(p, {u"tt", u"kbd", u"samp"});
  p = add(u"b");
  text(p, FontWeight, u"bold");
  duplicates(p, {u"strong", u"th"});
  p = add(u"sup");
  text(p, FontSize, u"0.83em");
  text(p, VerticalAlign, u"super");
  p = add(u"sub");
  text(p, FontSize, u"0.83em");
  text(p, VerticalAlign, u"sub");
  text(add(u"big"), FontSize, u"1.17em");
  text(add(u"small"), FontSize, u"0.83em");
  text(add(u"table"), TextAlign, u"none");
  p = add(u"i");
  text(p, FontStyle, u"italic");
  duplicates(p, {u"em", u"cite", u"var", u"address"});
  text(add(u"u"), TextDecoration, u"underline");
  p = add(u"s");
  text(p, TextDecoration, u"line-through");
  duplicates(p, {u"strike"});
  p = add(u"center");
  text(p, TextAlign, u"center");
  duplicates(p, {u"caption"});

  for (const char16_t* key : {u"input", u"textarea"}) {
    p = add(key);
    const bool textarea = UString(key) == u"textarea";
    // A textarea uses the preformatted face except on Win9x; input and select get a face list, and
    // PickInstalledFontName later takes the first installed face from it.
    text(p, FontFamily, textarea && !PlatformIsWin9x ? PreFontName : UString(u"Arial Unicode MS, Arial"));
    text(p, FontSize, u"10pt");
    text(p, FontStyle, u"none");
    text(p, FontWeight, u"normal");
    text(p, TextAlign, u"left");
    text(p, TextDecoration, u"none");
    colour(p, AColor);
    if (!textarea) duplicates(p, {u"select"});
  }

  p = add(u"hr");
  num(p, MarginLeft, 0);
  num(p, MarginRight, 0);
  num(p, MarginTop, 10);
  num(p, MarginBottom, 10);

  static constexpr int kHeadingSizes[6] = {24, 18, 14, 12, 10, 8};
  for (int i = 0; i < 6; ++i) {
    p = add(u"h" + IntToStr(i + 1));
    // Heading sizes follow the default size: at 15 pt, h1 is 15 / 12 x 24 = 30 pt.
    p->Props[FontSize] = TPropValue(PointSize / 12 * kHeadingSizes[i]);
    num(p, MarginTop, 19);
    num(p, MarginBottom, 19);
    text(p, FontWeight, u"bold");
  }
}

void THtmlStyleList::AddModifyProp(const UString& Selector, const UString& Prop, const UString& Value) {
  const int index = PropNameToIndex(Prop);
  // A property name without an index is ignored.
  if (index < 0) return;
  TProperties* rule = FindRule(Selector);
  const bool isNew = rule == nullptr;
  if (isNew) rule = new TProperties();

  if (index == Color) {
    TColor c = 0;
    if (ParseCssColor(Value, false, c)) {
      rule->Props[Color] = TPropValue::FromColor(c);
      // A colour for :link also becomes the colour of the hover and visited states, and a colour
      // for :visited becomes that of hover.
      if (Selector == u":link") {
        ModifyLinkColor(u"hover", c);
        ModifyLinkColor(u"visited", c);
      } else if (Selector == u":visited") {
        ModifyLinkColor(u"hover", c);
      }
    }
  } else {
    rule->AssignPropertyValue(index, Value);
  }

  // A new record is added only after its value is set; an unparsable colour still leaves an empty
  // rule under the selector.
  if (isNew) AddObject(Selector, rule);
  // Any selector that mentions :hover, such as a:hover, tells the root that links react to the
  // mouse.
  if (Selector.find(u":hover") != UString::npos && OnLinksActive) OnLinksActive();
  // Every declaration for a is repeated on the ::link rule; that key is not a, so the recursion
  // stops after one level.
  if (Selector == u"a") AddModifyProp(u"::link", Prop, Value);
}
