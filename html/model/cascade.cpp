/*
 * Computes the style of each element on a property stack by merging style-sheet rules found by
 * key, and keeps four font variants for links. PushNewProp makes a record inherit from the top
 * one, adds it, and calls Combine, which runs CombinePass once per class. Each pass merges the
 * rules of exact keys built from tag, class, id and pseudo-class, then the descendant rules whose
 * ancestor patterns are found by walking down the stack, then the inline style; later merges
 * override earlier ones. For a link, CalcLinkFontInfo briefly inserts records for the visited and
 * hover states to read their fonts. PopAProp removes a record from the middle and updates the
 * records above it.
 */
#include "html/model/cascade.h"

#include <algorithm>
#include <vector>

#include "platform/rtl.h"

namespace {

// One simple pattern of a descendant key.
struct TSelectorPattern {
  UString Tag;
  UString Class;  // classes joined by "."
  UString ID;
  UString Pseudo;
  bool Child = false;  // the next pattern outward must be the direct parent
};

constexpr int kMaxPatterns = 10;

// "a.b" -> a, b.
std::vector<UString> SplitClasses(const UString& S) {
  // An empty string gives one empty part, and two adjacent dots give an empty part between them.
  std::vector<UString> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = S.find(u'.', start);
    parts.push_back(S.substr(start, dot == UString::npos ? UString::npos : dot - start));
    if (dot == UString::npos) return parts;
    start = dot + 1;
  }
}

// These are the properties that ApplyToLinkFonts copies into a link's font variants.
bool IsFontGroup(int Index) {
  switch (Index) {
    case FontFamily: case FontSize: case FontStyle: case FontWeight: case TextDecoration: case LetterSpacing:
    case Color: case BackgroundColor:
      return true;
    default:
      return false;
  }
}

// Cuts Text at the first Sep: the part after it is returned, Text keeps the part before.
UString CutAt(UString& Text, char16_t Sep) {
  const std::size_t p = Text.find(Sep);
  if (p == UString::npos) return UString();
  UString rest = Text.substr(p + 1);
  Text.erase(p);
  return rest;
}

// "p 213li> ul " -> p (child), li, ul: subject first, then the ancestors from the nearest
// outward.
std::vector<TSelectorPattern> SplitDescendantKey(const UString& Key) {
  std::vector<UString> pieces;
  std::size_t pos = 0;
  while (pos <= Key.size()) {
    // Once nine pieces are taken, the right-trimmed remainder becomes the tenth pattern, blanks
    // and all.
    if (static_cast<int>(pieces.size()) == kMaxPatterns - 1) {
      // the last pattern takes the rest
      UString rest = TrimRight(Key.substr(pos));
      if (!rest.empty()) pieces.push_back(rest);
      break;
    }
    const std::size_t blank = Key.find(u' ', pos);
    if (blank == UString::npos) {
      if (pos < Key.size()) pieces.push_back(Key.substr(pos));
      break;
    }
    pieces.push_back(Key.substr(pos, blank - pos));
    pos = blank + 1;
  }

  // The leading digits of the second piece are dropped, so they never reach the tag of the nearest
  // ancestor pattern.
  if (pieces.size() > 1) {
    std::size_t digits = 0;
    while (digits < pieces[1].size() && pieces[1][digits] >= u'0' && pieces[1][digits] <= u'9') ++digits;
    pieces[1].erase(0, digits);
  }

  std::vector<TSelectorPattern> patterns(pieces.size());
  for (std::size_t k = 1; k < pieces.size(); ++k) {
    // A '>' on an ancestor piece marks the pattern before it, the one nearer the subject, as its
    // direct child.
    const std::size_t gt = pieces[k].find(u'>');
    if (gt != UString::npos) {
      patterns[k - 1].Child = true;
      pieces[k].erase(gt, 1);
    }
  }
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    UString rest = pieces[k];
    TSelectorPattern& pat = patterns[k];
    // Cutting in the order pseudo-class, id, class means the parts must appear as
    // tag.class#id:pseudo; "div.x#y:hover" gives tag div, class x, id y and pseudo hover.
    pat.Pseudo = CutAt(rest, u':');
    pat.ID = CutAt(rest, u'#');
    pat.Class = CutAt(rest, u'.');
    pat.Tag = rest;
  }
  return patterns;
}

bool PatternMatchesRecord(const TSelectorPattern& Pat, const TProperties& Rec) {
  if (!Pat.Tag.empty() && Pat.Tag != Rec.PropTag) return false;
  // A compound class matches exactly, or when each of its classes is among the record's, so "a.b"
  // matches class "b.c.a".
  if (!Pat.Class.empty() && Pat.Class != Rec.PropClass && !ClassesContained(Pat.Class, Rec.PropClass)) return false;
  if (!Pat.ID.empty() && Pat.ID != Rec.PropID) return false;
  if (!Pat.Pseudo.empty() && Pat.Pseudo != Rec.PropPseudo) return false;
  return true;
}

// Applies the descendant rule at Index when its ancestors are found on the stack below
// StartIndex. False ends the scan of the rules sharing the prefix.
bool MatchDescendantRule(TProperties& Prop, TStyleList& Styles, int Index, const UString& T, const UString& C,
                         const UString& I, const UString& P, int StartIndex) {
  const std::vector<TSelectorPattern> pats = SplitDescendantKey(Styles.Get(Index));
  if (pats.empty()) return false;
  const TSelectorPattern& subject = pats[0];
  // Every key scanned starts with the element's own simple key, so one of its parts equals
  // the element's; the id counts too, else an element with both a class and a pseudo-class
  // would lose its "#id ..." descendant rules.
  if (subject.Tag != T && subject.Class != C && subject.Pseudo != P && subject.ID != I) return false;

  // A key with no ancestor pattern applies nothing.
  if (pats.size() < 2) return true;
  // A set part of the subject that differs from the element's skips only this rule, because other
  // keys with the same prefix may still match.
  if ((!subject.Tag.empty() && subject.Tag != T) || (!subject.Class.empty() && subject.Class != C) ||
      (!subject.ID.empty() && subject.ID != I))
    return true;
  // A subject without a pseudo-class serves plain and link elements; a subject with one needs the
  // same pseudo-class.
  if (subject.Pseudo != P && !(subject.Pseudo.empty() && (P.empty() || P == u"link"))) return true;

  TPropStack* stack = Prop.PropStack;
  if (stack == nullptr) return true;
  const int count = static_cast<int>(pats.size());
  int k = 1;  // 0-based index of the pattern to find next
  bool child = subject.Child;
  // Matching is greedy, from StartIndex down to index 1: the nearest record that fits the next
  // pattern is taken, and the rule is merged once the outermost pattern is found. Under a child
  // pattern the very next record must fit, or the search ends.
  for (int j = std::min(StartIndex, stack->Count() - 1); j >= 1 && k < count; --j) {
    const TProperties* rec = stack->GetProp(j);
    if (PatternMatchesRecord(pats[static_cast<std::size_t>(k)], *rec)) {
      if (k == count - 1) MergeRuleProperties(Prop, *Styles.GetProp(Index));
      child = pats[static_cast<std::size_t>(k)].Child;
      ++k;
    } else if (child) {
      break;
    }
  }
  return true;
}

void ApplyRulesForKey(TProperties& Prop, TStyleList& Styles, const UString& Key) {
  int index = 0;
  if (!Styles.Find(Key, index)) return;
  // Each following entry that compares equal to Key is merged in list order, so the later of two
  // duplicate rules wins.
  for (; index < Styles.Count() && Styles.CompareStrings(Styles.Get(index), Key) == 0; ++index)
    MergeRuleProperties(Prop, *Styles.GetProp(index));
}

bool StartsWithKey(const TStyleList& Styles, const UString& S, const UString& Prefix) {
  // Uses the list's own comparison rather than ==, so the prefix test agrees with Find.
  return S.size() >= Prefix.size() && Styles.CompareStrings(S.substr(0, Prefix.size()), Prefix) == 0;
}

void ApplyDescendantRules(TProperties& Prop, TStyleList& Styles, const UString& Prefix, const UString& T,
                          const UString& C, const UString& I, const UString& P, int StartIndex) {
  int index = 0;
  // Only the position is used; the loop stops at the first key that no longer begins with Prefix,
  // or when MatchDescendantRule returns false.
  Styles.Find(Prefix, index);
  for (; index < Styles.Count() && StartsWithKey(Styles, Styles.Get(index), Prefix); ++index)
    if (!MatchDescendantRule(Prop, Styles, index, T, C, I, P, StartIndex)) break;
}

// The exact keys of one pass from the plainest to the most specific, without the link state
// key. Plain says whether rules without a pseudo-class take part.
std::vector<UString> PassKeys(const UString& T, const UString& C, const UString& P, const UString& I, bool Plain) {
  const bool hasC = !C.empty(), hasP = !P.empty(), hasI = !I.empty();
  std::vector<UString> keys;
  // Plain gates only the tag key and the two class keys without a pseudo-class; id keys are added
  // either way. For tag a, class x, pseudo hover and Plain false the keys are :hover, a:hover,
  // .x:hover and a.x:hover.
  if (Plain) keys.push_back(T);
  if (hasP) keys.push_back(u":" + P);
  if (Plain && hasC) {
    keys.push_back(u"." + C);
    keys.push_back(T + u"." + C);
  }
  if (hasP) keys.push_back(T + u":" + P);
  if (hasP && hasC) {
    keys.push_back(u"." + C + u":" + P);
    keys.push_back(T + u"." + C + u":" + P);
  }
  if (hasI) {
    keys.push_back(u"#" + I);
    keys.push_back(T + u"#" + I);
  }
  if (hasI && hasC) keys.push_back(u"." + C + u"#" + I);
  if (hasI && hasP) {
    keys.push_back(u"#" + I + u":" + P);
    keys.push_back(T + u"#" + I + u":" + P);
  }
  if (hasI && hasC) keys.push_back(T + u"." + C + u"#" + I);
  if (hasI && hasC && hasP) {
    keys.push_back(u"." + C + u"#" + I + u":" + P);
    keys.push_back(T + u"." + C + u"#" + I + u":" + P);
  }
  return keys;
}

void CombinePass(TProperties& Prop, TStyleList* Styles, const UString& T, const UString& C, const UString& P,
                 const UString& I, TProperties* AProp, int StartIndex) {
  const TPropValue& size = Prop.Props[FontSize];
  double parentSize = DefaultPointSize;
  // Relative sizes are resolved against the size the record holds before this pass, or against the
  // default when that size is not a positive number.
  if (size.IsNumeric() && size.AsFloat() > 0) parentSize = size.AsFloat();

  if (Styles != nullptr) {
    const bool plain = P != u"hover" && P != u"visited";
    // The "::" key of a link state is merged first, so every other key can override it.
    if (T == u"a" && !P.empty()) ApplyRulesForKey(Prop, *Styles, u"::" + P);
    const std::vector<UString> keys = PassKeys(T, C, P, I, plain);
    for (const UString& key : keys) ApplyRulesForKey(Prop, *Styles, key);
    // The trailing blank keeps the prefix "p " from taking keys of other tags such as "pre ...".
    for (const UString& key : keys) ApplyDescendantRules(Prop, *Styles, key + u" ", T, C, I, P, StartIndex);
  }
  if (AProp != nullptr) MergeRuleProperties(Prop, *AProp);

  // A text size left by the rules is turned into points, so later readers always find a number
  // here.
  if (!Prop.Props[FontSize].IsNumeric())
    Prop.Props[FontSize] = TPropValue(FontSizeToPoints(Prop.Props[FontSize].Text(), parentSize));
}

// A temporary record for a link state at index N: inherits from the record at N - 1 and is
// combined as the link element with the pseudo-class.
TProperties* PushPseudoStateEntry(TProperties& Link, TStyleList* Styles, int N, const UString& Pseudo) {
  TPropStack& stack = *Link.PropStack;
  auto* rec = new TProperties(&stack);
  stack.Insert(N, rec);
  rec->Inherit(UString(), *stack.GetProp(N - 1));
  // Passing N - 1 starts the ancestor scan at the record this one inherits from, and Link's inline
  // style and title are passed again so that they still win in this state.
  Combine(*rec, Styles, Link.PropTag, Link.PropClass, Link.PropID, Pseudo, Link.PropTitle, Link.PropStyle, N - 1);
  return rec;
}

// Removes the temporary records it was given when it goes, also after an exception.
class TTemporaryEntries {
 public:
  explicit TTemporaryEntries(TPropStack& Stack) : stack_(Stack) {}
  // Records are removed newest first; the destructor skips any record no longer on the stack,
  // while RemoveAll expects all of them to be there.
  ~TTemporaryEntries() {
    for (auto it = recs_.rbegin(); it != recs_.rend(); ++it) {
      const int index = stack_.IndexOf(*it);
      if (index >= 0) stack_.Delete(index);
    }
  }
  TTemporaryEntries(const TTemporaryEntries&) = delete;
  TTemporaryEntries& operator=(const TTemporaryEntries&) = delete;
  void Add(TProperties* Rec) { recs_.push_back(Rec); }
  void RemoveAll() {
    for (auto it = recs_.rbegin(); it != recs_.rend(); ++it) stack_.Delete(stack_.IndexOf(*it));
    recs_.clear();
  }

 private:
  TPropStack& stack_;
  std::vector<TProperties*> recs_;
};

void ApplyToLinkFonts(TFontInfoArray& Fonts, int Index, const TPropValue& V) {
  UString face;
  if (Index == FontFamily) face = PickInstalledFontName(V.Text());
  for (ThtFontInfo& f : Fonts.Ar) {
    switch (Index) {
      case FontFamily:
        // An empty installed name leaves each variant's face unchanged.
        if (!face.empty()) f.iName = face;
        break;
      case FontSize:
        // A relative text size is resolved against each variant's own size.
        f.iSize = V.IsNumeric() ? V.AsFloat() : FontSizeToPoints(V.Text(), f.iSize);
        break;
      case FontStyle:
        if (V.IsTextValue(u"italic") || V.IsTextValue(u"oblique"))
          f.iStyle |= fsItalic;
        else if (V.IsTextValue(u"normal"))
          f.iStyle &= ~static_cast<TFontStyles>(fsItalic);
        break;
      case FontWeight: {
        const UString s = V.IsText() ? V.Text() : UString();
        // Any weight text containing bold, bolder included, sets bold, and so does a number of 600
        // or more such as "700"; smaller numbers and text that does not parse, read as 0, leave
        // the style alone.
        if (s.find(u"bold") != UString::npos)
          f.iStyle |= fsBold;
        else if (s.find(u"normal") != UString::npos)
          f.iStyle &= ~static_cast<TFontStyles>(fsBold);
        else if ((V.IsText() ? StrToIntDef(s, 0) : V.AsInteger()) >= 600)
          f.iStyle |= fsBold;
        break;
      }
      case TextDecoration:
        if (V.IsTextValue(u"underline"))
          f.iStyle |= fsUnderline;
        else if (V.IsTextValue(u"line-through"))
          f.iStyle |= fsStrikeOut;
        else if (V.IsTextValue(u"none"))
          f.iStyle &= ~static_cast<TFontStyles>(fsUnderline | fsStrikeOut);
        break;
      case LetterSpacing:
        f.iCharExtra = V;
        break;
      case Color:
        f.iColor = V.AsColor();
        break;
      case BackgroundColor:
        f.ibgColor = V.AsColor();
        break;
      default:
        break;
    }
  }
}

}  // namespace

bool ClassesContained(const UString& Classes, const UString& PropClass) {
  const std::vector<UString> own = SplitClasses(PropClass);
  for (const UString& wanted : SplitClasses(Classes))
    if (std::find(own.begin(), own.end(), wanted) == own.end()) return false;
  return true;
}

void MergeRuleProperties(TProperties& Prop, const TProperties& Rule) {
  for (int i = 0; i < PropIndexCount; ++i) {
    const auto idx = static_cast<std::size_t>(i);
    const TPropValue& v = Rule.Props[idx];
    if (v.IsUnassigned()) continue;
    // From MarginTop to LeftPos, a numeric UnsetValue in a rule leaves the earlier value in place.
    if (i >= MarginTop && i <= LeftPos && !v.IsText() && v.IsIntValue(UnsetValue)) continue;
    Prop.Props[idx] = v;
    Prop.Originals[idx] = true;
    // Inside a link, font-group values also go into all four font variants.
    if (IsFontGroup(i) && Prop.InLink && Prop.FIArray) ApplyToLinkFonts(*Prop.FIArray, i, v);
  }
}

void Combine(TProperties& Prop, TStyleList* Styles, const UString& Tag, const UString& AClass, const UString& AnID,
             const UString& Pseudo, const UString& ATitle, TProperties* AProp, int ParentIndexInPropStack) {
  const UString cls = Trim(AClass);
  // With several classes, one pass runs per single class and then one pass runs with the whole
  // list, so keys naming several classes such as .a.b are found. The inline style ends both of the
  // last two passes, so it is merged last.
  if (cls.find(u'.') != UString::npos) {
    const std::vector<UString> classes = SplitClasses(cls);
    for (std::size_t k = 0; k + 1 < classes.size(); ++k)
      CombinePass(Prop, Styles, Tag, classes[k], Pseudo, AnID, nullptr, ParentIndexInPropStack);
    CombinePass(Prop, Styles, Tag, classes.back(), Pseudo, AnID, AProp, ParentIndexInPropStack);
    CombinePass(Prop, Styles, Tag, AClass, Pseudo, AnID, AProp, ParentIndexInPropStack);
  } else {
    CombinePass(Prop, Styles, Tag, cls, Pseudo, AnID, AProp, ParentIndexInPropStack);
  }

  Prop.PropTag = Tag;
  Prop.PropClass = AClass;
  Prop.PropID = AnID;
  Prop.PropPseudo = Pseudo;
  // The record keeps its own copy: the reader reuses the attribute list AProp belongs to.
  if (AProp && AProp != Prop.PropStyle) {
    auto own = std::make_unique<TProperties>();
    own->Copy(*AProp);
    Prop.OwnStyle = std::move(own);
    Prop.PropStyle = Prop.OwnStyle.get();
  } else if (!AProp) {
    Prop.OwnStyle.reset();
    Prop.PropStyle = nullptr;
  }
  // An empty title keeps the title the record already had.
  if (!ATitle.empty()) Prop.PropTitle = ATitle;

  if (Pseudo == u"link") {
    if (!Prop.FIArray) Prop.FIArray = std::make_unique<TFontInfoArray>();
    // This index is the record itself only when the record is on top of the stack, as after
    // PushNewProp; otherwise all four variants get the same font.
    CalcLinkFontInfo(Prop, Styles, Prop.PropStack != nullptr ? Prop.PropStack->Count() - 1 : -1);
    Prop.InLink = true;
  }
}

void CalcLinkFontInfo(TProperties& Prop, TStyleList* Styles, int I) {
  if (!Prop.FIArray) Prop.FIArray = std::make_unique<TFontInfoArray>();
  auto& ar = Prop.FIArray->Ar;
  // ar[0] is the plain link, ar[1] visited, ar[2] hover, and ar[3] visited and hovered.
  Prop.SetFontBG();
  Prop.GetSingleFontInfo(ar[0]);

  TPropStack* stack = Prop.PropStack;
  if (stack == nullptr || I < 0 || I >= stack->Count() || stack->GetProp(I) != &Prop) {
    // not on a stack: no state rules can be combined
    ar[1] = ar[2] = ar[3] = ar[0];
    return;
  }

  TTemporaryEntries temps(*stack);
  TProperties* visited = PushPseudoStateEntry(Prop, Styles, I + 1, u"visited");
  temps.Add(visited);
  visited->SetFontBG();
  visited->GetSingleFontInfo(ar[1]);
  // The visited-and-hovered record sits above the visited one and inherits from it, so hover rules
  // are combined over visited ones.
  TProperties* both = PushPseudoStateEntry(Prop, Styles, I + 2, u"hover");
  temps.Add(both);
  both->SetFontBG();
  both->GetSingleFontInfo(ar[3]);
  // Both records are removed first, so the hover record at I + 1 inherits from the link alone;
  // temps removes it on return.
  temps.RemoveAll();

  TProperties* hover = PushPseudoStateEntry(Prop, Styles, I + 1, u"hover");
  temps.Add(hover);
  hover->SetFontBG();
  hover->GetSingleFontInfo(ar[2]);
}

// ---- THtmlPropStack ---------------------------------------------------------------------

void THtmlPropStack::PushNewProp(const UString& Tag, const UString& AClass, const UString& AnID,
                                 const UString& APseudo, const UString& ATitle, TProperties* AProps) {
  auto* prop = new TProperties(this);
  if (Count() > 0) prop->Inherit(Tag, *Last());
  // Add comes before Combine, so Count() - 1 is this record for the link fonts and Count() - 2 is
  // its parent, where the descendant scan starts; for the first record that index is -1 and no
  // ancestors are scanned.
  Add(prop);
  Combine(*prop, Styles, Tag, AClass, AnID, APseudo, ATitle, AProps, Count() - 2);
}

void THtmlPropStack::PopProp() {
  // The bottom record is never popped.
  if (Count() >= 2) Delete(Count() - 1);
}

void THtmlPropStack::PopAProp(const UString& Tag) {
  int index = Count() - 1;
  while (index >= 1 && GetProp(index)->PropTag != Tag) --index;
  if (index < 1) return;

  TProperties* prop = GetProp(index);
  // A record with a border is passed to ProcessInlines, with false, before it is deleted.
  if (prop->GetBorderStyle() != bssNone && ProcessInlines) ProcessInlines(SIndex, prop, false);
  Delete(index);

  // The records that were above it take their inherited values from their new parents.
  for (int j = index; j < Count(); ++j) {
    TProperties* below = GetProp(j - 1);
    TProperties* rec = GetProp(j);
    // With root, a, b and span on the stack and b popped, span moves to index 2 and takes its
    // inherited values from a.
    rec->Update(*below, Styles, j);
    // A link record whose new parent is not inside a link recomputes its four fonts at its new
    // index.
    if (rec->FIArray && !below->InLink && rec->PropPseudo == u"link") CalcLinkFontInfo(*rec, Styles, j);
  }
}
