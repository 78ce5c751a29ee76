// Style sheets of a document: parsing sheets into rules, matching selectors against elements and
// the cascade that applies an element's own declarations and the matching rules in priority order.
#include "svg/document/vqsvgcss.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/rtl.h"
#include "svg/document/vqsvgdocument.h"
#include "svg/document/vqsvgxmlutils.h"
#include "svg/graphics/datastructures.h"

// ---- rule table --------------------------------------------------------------------------------------------

TSVGStyleTable::~TSVGStyleTable() {
  // The table owns its rules, so each one is freed with it.
  for (const auto& it : *this) delete it.Value;
}

void TSVGStyleTable::Clear() {
  // The pointers are gathered first and freed only after the base clear, so anything the base
  // clear hands a rule to still sees a live object.
  std::vector<TSVGStyle*> rules;
  for (const auto& it : *this) rules.push_back(it.Value);
  Base::Clear();
  for (TSVGStyle* rule : rules) delete rule;
}

// Remove hands back the rule it took out, so the rule is freed here; deleting a null pointer does
// nothing.
void TSVGStyleTable::Delete(const UString& selector) { delete Remove(selector); }

// ---- document: sheets and rules ----------------------------------------------------------------------------

void TSVGDocument::StyleNotify(TSVGStyle* style, TVQCollectionNotification action) {
  // Only additions and removals reach the document's handlers, but every notification marks the
  // document changed.
  if (action == TVQCollectionNotification::cnAdded) {
    if (OnAddStyle) OnAddStyle(this, style);
  } else if (action == TVQCollectionNotification::cnRemoved) {
    if (OnRemoveStyle) OnRemoveStyle(this, style);
  }
  DoChange(this);
}

TSVGStyle* TSVGDocument::AddStyle(const UString& selector, const UString& declarations) {
  // The notifier is installed on the first AddStyle, so the table reports to this document from
  // then on.
  if (!FStyles.OnValueNotify)
    FStyles.OnValueNotify = [this](TObject*, TSVGStyle* const& style, TVQCollectionNotification action) {
      StyleNotify(style, action);
    };
  TSVGStyle* rule = nullptr;
  // A selector seen again is merged into its existing rule. On the first repeat the rule's own
  // declarations become a first block that keeps the rule's sequence, and each repeat adds a block
  // with a new sequence. For "a{fill:red} b{} a{stroke:blue}", a gets 1, b gets 2, and a's blocks
  // are (1, fill) and (3, stroke), so the cascade can place each block at its own place in the
  // sheet.
  if (FStyles.TryGetValue(selector, rule) && rule) {
    if (rule->Blocks.empty()) {
      auto first = std::make_shared<TSVGStyle>();
      first->Assign(rule);
      rule->Blocks.push_back({rule->Sequence, std::move(first)});
    }
    rule->Blocks.push_back({++FStyleSequence, std::make_shared<const TSVGStyle>(selector, declarations)});
    // The rule itself also gathers every declaration, so code that reads the rule alone sees them
    // all.
    rule->AddStyle(declarations);
    return rule;
  }
  // The unique_ptr frees the rule if Add throws; release runs only once the table owns it.
  auto created = std::make_unique<TSVGStyle>(selector, declarations);
  rule = created.get();
  rule->Sequence = ++FStyleSequence;
  FStyles.Add(rule->GetName(), rule);
  created.release();
  return rule;
}

void TSVGDocument::AddStyleSheet(const UString& text) {
  // Comments go first; an unterminated one stays as it is.
  UString rest;
  {
    std::size_t pos = 0;
    while (pos < text.size()) {
      const std::size_t open = text.find(u"/*", pos);
      if (open == UString::npos) break;
      const std::size_t close = text.find(u"*/", open + 2);
      if (close == UString::npos) break;
      rest += text.substr(pos, open - pos);
      pos = close + 2;
    }
    rest += text.substr(pos < text.size() ? pos : text.size());
  }
  std::size_t pos = 0;
  for (;;) {
    // The selector text runs from the end of the previous rule to the next "{", and the block runs
    // to the first "}" after it.
    const std::size_t open = rest.find(u'{', pos);
    if (open == UString::npos) break;
    const std::size_t close = rest.find(u'}', open + 1);
    if (close == UString::npos) break;
    const UString block = rest.substr(open + 1, close - open - 1);
    const UString selectors = Trim(rest.substr(pos, open - pos));
    // An at-rule stands as one rule with the text up to the first "}"; the rest of its block,
    // nested rules included, is passed over so that the rules after it are read whole.
    std::size_t end = close;
    // For "@media x{a{fill:red}} b{fill:blue}" the at-rule gets the block "a{fill:red", and end
    // moves to the "}" that closes the media block, so "b" is read next. If the braces never
    // balance, end reaches the text's end and the next search finds nothing, which ends the loop.
    if (!selectors.empty() && selectors[0] == u'@') {
      int depth = 1;
      for (end = open + 1; end < rest.size(); ++end) {
        if (rest[end] == u'{') ++depth;
        if (rest[end] == u'}' && --depth == 0) break;
      }
    }
    // A selector list gives each part the same block: "a, .b" adds "a" and ".b"; empty parts such
    // as the one in "a,,b" are skipped.
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = selectors.find(u',', start);
      const UString part = Trim(selectors.substr(start, comma == UString::npos ? UString::npos : comma - start));
      if (!part.empty()) AddStyle(part, block);
      if (comma == UString::npos) break;
      start = comma + 1;
    }
    pos = end + 1;
  }
}

// Each CDATA section is parsed as soon as it is met, while text nodes are joined and parsed once
// at the end, so rules in CDATA get lower sequence numbers than rules in plain text.
void TSVGDocument::LoadStyleSheet(const TSVGXMLNode* node) {
  if (!node) return;
  UString text;
  for (int i = 0; i < node->ChildCount(); ++i) {
    const TSVGXMLNode* child = node->Child(i);
    if (child->NodeType() == xmldom::TXMLNodeType::ntCData) AddStyleSheet(child->NodeValue());
    if (child->NodeType() == xmldom::TXMLNodeType::ntText) text += child->NodeValue();
  }
  if (!text.empty()) AddStyleSheet(text);
}

// ---- matching ----------------------------------------------------------------------------------------------
//
// Selectors are read as CSS 2.1 reads them: compound selectors joined by combinators, matched
// from the right, so the last compound names the element the rule applies to.

namespace {

// Never marks a part that can match no element of a drawing; one such part makes the whole
// selector fail.
enum class TSimpleKind { Type, Universal, Id, Class, Attribute, PseudoClass, Language, Never };
enum class TAttrOp { Present, Exact, Word, Dash, Prefix, Suffix, Substring };

struct TSimpleSelector {
  TSimpleKind Kind;
  UString Name;   // type, id, class, attribute or pseudo-class name
  UString Value;  // attribute value or language
  TAttrOp Op = TAttrOp::Present;
};

struct TCompound {
  std::vector<TSimpleSelector> Parts;
  char16_t Combinator = 0;  // to the compound on the left: ' ', '>', '+', '~'; 0 for the first
};

// A backslash and any code unit from 0x80 up count as name characters; escapes are kept as
// written, not decoded.
bool IsNameChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
         c == u'_' || c == u'\\' || c >= 0x80;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f'; }

class TSelectorReader {
 public:
  TSelectorReader(const UString& text) : FText(text) {}

  // False for a selector that cannot be read (the rule is then ignored, as CSS wants).
  bool Read(std::vector<TCompound>& compounds) {
    SkipBlanks();
    char16_t combinator = 0;
    while (FPos < FText.size()) {
      TCompound compound;
      compound.Combinator = combinator;
      if (!ReadCompound(compound)) return false;
      compounds.push_back(std::move(compound));
      const bool blank = SkipBlanks();
      if (FPos >= FText.size()) break;
      const char16_t c = FText[FPos];
      if (c == u'>' || c == u'+' || c == u'~') {
        combinator = c;
        ++FPos;
        SkipBlanks();
      } else if (blank) {
        combinator = u' ';
      } else {
        return false;
      }
      // A selector that ends in a combinator, such as "g >", cannot be read.
      if (FPos >= FText.size()) return false;
    }
    return !compounds.empty();
  }

 private:
  bool SkipBlanks() {
    const std::size_t start = FPos;
    while (FPos < FText.size() && IsBlank(FText[FPos])) ++FPos;
    return FPos > start;
  }
  UString ReadName() {
    const std::size_t start = FPos;
    while (FPos < FText.size() && IsNameChar(FText[FPos])) ++FPos;
    return FText.substr(start, FPos - start);
  }
  // Simple selectors are read until a character that starts none of them. A type name is accepted
  // only first in a compound, so "rect.a" is read but "*rect" is refused.
  bool ReadCompound(TCompound& compound) {
    bool any = false;
    while (FPos < FText.size()) {
      const char16_t c = FText[FPos];
      TSimpleSelector part{TSimpleKind::Type, {}, {}};
      if (c == u'*') {
        ++FPos;
        part.Kind = TSimpleKind::Universal;
      } else if (IsNameChar(c)) {
        if (any) return false;
        part.Name = ReadName();
      } else if (c == u'#' || c == u'.') {
        ++FPos;
        part.Kind = c == u'#' ? TSimpleKind::Id : TSimpleKind::Class;
        part.Name = ReadName();
        if (part.Name.empty()) return false;
      } else if (c == u'[') {
        if (!ReadAttribute(part)) return false;
      } else if (c == u':') {
        if (!ReadPseudo(part)) return false;
      } else {
        break;
      }
      compound.Parts.push_back(std::move(part));
      any = true;
    }
    return any;
  }
  // The attribute name may hold ':' so that names such as "xlink:href" can be read. Without an
  // operator the part only tests that the attribute is present.
  bool ReadAttribute(TSimpleSelector& part) {
    ++FPos;
    SkipBlanks();
    part.Kind = TSimpleKind::Attribute;
    const std::size_t start = FPos;
    while (FPos < FText.size() && (IsNameChar(FText[FPos]) || FText[FPos] == u':')) ++FPos;
    part.Name = FText.substr(start, FPos - start);
    if (part.Name.empty()) return false;
    SkipBlanks();
    if (FPos >= FText.size()) return false;
    if (FText[FPos] == u']') {
      ++FPos;
      return true;
    }
    const char16_t c = FText[FPos];
    if (c == u'=') {
      part.Op = TAttrOp::Exact;
      ++FPos;
    } else if (FPos + 1 < FText.size() && FText[FPos + 1] == u'=') {
      switch (c) {
        case u'~': part.Op = TAttrOp::Word; break;
        case u'|': part.Op = TAttrOp::Dash; break;
        case u'^': part.Op = TAttrOp::Prefix; break;
        case u'$': part.Op = TAttrOp::Suffix; break;
        case u'*': part.Op = TAttrOp::Substring; break;
        default: return false;
      }
      FPos += 2;
    } else {
      return false;
    }
    SkipBlanks();
    if (FPos >= FText.size()) return false;
    if (FText[FPos] == u'"' || FText[FPos] == u'\'') {
      const char16_t quote = FText[FPos++];
      const std::size_t close = FText.find(quote, FPos);
      if (close == UString::npos) return false;
      part.Value = FText.substr(FPos, close - FPos);
      FPos = close + 1;
    } else {
      // An unquoted value is read as a name; if none follows, the value is empty, so "[a=]"
      // compares against the empty string.
      part.Value = ReadName();
    }
    SkipBlanks();
    if (FPos >= FText.size() || FText[FPos] != u']') return false;
    ++FPos;
    return true;
  }
  // "::" marks a pseudo-element and always fails. Of the functional pseudo-classes only lang can
  // match, and of the plain ones only first-child; names are lower-cased first, so ":First-Child"
  // counts too.
  bool ReadPseudo(TSimpleSelector& part) {
    ++FPos;
    if (FPos < FText.size() && FText[FPos] == u':') {
      ++FPos;
      part.Kind = TSimpleKind::Never;  // pseudo-elements are not drawn
      part.Name = ReadName();
      return !part.Name.empty();
    }
    part.Kind = TSimpleKind::PseudoClass;
    part.Name = LowerCase(ReadName());
    if (part.Name.empty()) return false;
    if (FPos < FText.size() && FText[FPos] == u'(') {
      const std::size_t close = FText.find(u')', FPos);
      if (close == UString::npos) return false;
      part.Value = Trim(FText.substr(FPos + 1, close - FPos - 1));
      FPos = close + 1;
      if (part.Name == u"lang") part.Kind = TSimpleKind::Language;
      else part.Kind = TSimpleKind::Never;
    } else if (part.Name != u"first-child") {
      // Dynamic states (hover, focus, link, ...) never hold for a drawing.
      part.Kind = TSimpleKind::Never;
    }
    return true;
  }

  const UString& FText;
  std::size_t FPos = 0;
};

// Class names are compared without regard to case.
bool HasClass(const TSVGElement* e, const UString& name) {
  const TStringList* classes = e->Classes();
  for (int i = 0; i < classes->Count(); ++i)
    if (SameText(classes->Get(i), name)) return true;
  return false;
}

bool StartsWith(const UString& s, const UString& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

bool EndsWith(const UString& s, const UString& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Words are separated by CSS blanks: "a  b" holds the word "b". An empty word never matches.
bool HasWord(const UString& s, const UString& word) {
  if (word.empty()) return false;
  std::size_t p = 0;
  while (p < s.size()) {
    while (p < s.size() && IsBlank(s[p])) ++p;
    std::size_t q = p;
    while (q < s.size() && !IsBlank(s[q])) ++q;
    if (q > p && s.compare(p, q - p, word) == 0) return true;
    p = q;
  }
  return false;
}

// Dash accepts the value itself or the value followed by "-": "en" matches "en" and "en-US" but
// not "eng". Prefix, suffix and substring tests with an empty value never match.
bool TestAttributeValue(TAttrOp op, const UString& value, const UString& expected) {
  switch (op) {
    case TAttrOp::Present:
      return true;
    case TAttrOp::Exact:
      return value == expected;
    case TAttrOp::Word:
      return HasWord(value, expected);
    case TAttrOp::Dash:
      return value == expected || StartsWith(value, expected + u"-");
    case TAttrOp::Prefix:
      return !expected.empty() && StartsWith(value, expected);
    case TAttrOp::Suffix:
      return !expected.empty() && EndsWith(value, expected);
    case TAttrOp::Substring:
      return !expected.empty() && value.find(expected) != UString::npos;
  }
  return false;
}

// The previous element sibling, or nil.
TSVGElement* PreviousSibling(const TSVGElement* e) {
  const TSVGElement* parent = e->GetParent();
  if (!parent) return nullptr;
  const int index = parent->IndexOfItem(e);
  return index > 0 ? parent->Item(index - 1) : nullptr;
}

bool MatchesSimple(TSVGElement* e, const TSimpleSelector& part) {
  switch (part.Kind) {
    case TSimpleKind::Type:
      return e->SVGTypeName() == part.Name;
    case TSimpleKind::Universal:
      return true;
    case TSimpleKind::Id:
      return e->GetID() == part.Name;
    case TSimpleKind::Class:
      return HasClass(e, part.Name);
    case TSimpleKind::Attribute: {
      UString value;
      // Only graphic elements are searched, and only by the attribute text that GetXMLAttribute
      // finds.
      auto* g = dynamic_cast<TSVGGraphicElement*>(e);
      if (!g || !g->GetXMLAttribute(part.Name, value)) return false;
      return TestAttributeValue(part.Op, value, part.Value);
    }
    case TSimpleKind::PseudoClass:  // first-child
      // A root element is never a first child, since it has no parent.
      return e->GetParent() && e->GetParent()->IndexOfItem(e) == 0;
    case TSimpleKind::Language:
      return e->HasLanguage(part.Value);
    case TSimpleKind::Never:
      return false;
  }
  return false;
}

bool MatchesCompound(TSVGElement* e, const TCompound& compound) {
  for (const TSimpleSelector& part : compound.Parts)
    if (!MatchesSimple(e, part)) return false;
  return true;
}

// Matches compounds[0..index] with compounds[index] on e, walking left through the combinators.
bool MatchesFrom(TSVGElement* e, const std::vector<TCompound>& compounds, int index, int& budget) {
  if (--budget < 0 || !MatchesCompound(e, compounds[static_cast<std::size_t>(index)])) return false;
  if (index == 0) return true;
  const char16_t combinator = compounds[static_cast<std::size_t>(index)].Combinator;
  switch (combinator) {
    case u'>':
      return e->GetParent() && MatchesFrom(e->GetParent(), compounds, index - 1, budget);
    case u'+': {
      TSVGElement* prev = PreviousSibling(e);
      return prev && MatchesFrom(prev, compounds, index - 1, budget);
    }
    case u'~':
      for (TSVGElement* prev = PreviousSibling(e); prev && budget > 0; prev = PreviousSibling(prev))
        if (MatchesFrom(prev, compounds, index - 1, budget)) return true;
      return false;
    default:
      for (TSVGElement* up = e->GetParent(); up && budget > 0; up = up->GetParent())
        if (MatchesFrom(up, compounds, index - 1, budget)) return true;
      return false;
  }
}

// Counts are packed into decimal fields, each capped at 99 so a field cannot spill into the next:
// "#a .b rect" gives 1*10000 + 1*100 + 1 = 10101. Attribute, class and first-child parts count in
// the middle field, the universal selector in none.
int Specificity(const std::vector<TCompound>& compounds) {
  int ids = 0, others = 0, names = 0;
  for (const TCompound& c : compounds)
    for (const TSimpleSelector& part : c.Parts) switch (part.Kind) {
        case TSimpleKind::Id:
          ++ids;
          break;
        case TSimpleKind::Type:
        case TSimpleKind::Never:
          ++names;
          break;
        case TSimpleKind::Universal:
          break;
        default:
          ++others;
      }
  return std::min(ids, 99) * 10000 + std::min(others, 99) * 100 + std::min(names, 99);
}

}  // namespace

// Returns -1 when the selector cannot be read or does not match, otherwise its specificity; "*"
// matches with 0, so 0 is a match.
int TSVGGraphicElement::Matches(const UString& selector) {
  std::vector<TCompound> compounds;
  if (!TSelectorReader(selector).Read(compounds)) return -1;
  // Bounds the work of a hostile selector against a deep tree.
  int budget = 100000;
  if (!MatchesFrom(this, compounds, static_cast<int>(compounds.size()) - 1, budget)) return -1;
  return Specificity(compounds);
}

// ---- cascade -----------------------------------------------------------------------------------------------

namespace {

struct TMatchedRule {
  const TSVGStyle* Rule;
  int Specificity;
  int Sequence;
};

// Presentation attributes, then the sheet rules by specificity and document order, then the
// style attribute, then the important declarations of the rules in the same order.
void CascadeOne(TSVGGraphicElement* e, TSVGStyleTable* rules) {
  // A merged rule adds each of its blocks, so each block sorts by its own sequence; a rule without
  // blocks adds itself.
  std::vector<TMatchedRule> matched;
  if (rules)
    for (const auto& it : *rules) {
      TSVGStyle* rule = it.Value;
      if (!rule || !rule->GetEnabled()) continue;
      const int specificity = e->Matches(rule->GetName());
      if (specificity < 0) continue;
      if (rule->Blocks.empty()) matched.push_back({rule, specificity, rule->Sequence});
      for (const TSVGStyle::TBlock& block : rule->Blocks)
        matched.push_back({block.Declarations.get(), specificity, block.Sequence});
    }
  // Ascending order puts the strongest rules last, so each later ApplyStyle overrides earlier
  // ones. Equal specificity falls back to sheet order.
  std::stable_sort(matched.begin(), matched.end(), [](const TMatchedRule& a, const TMatchedRule& b) {
    return a.Specificity != b.Specificity ? a.Specificity < b.Specificity : a.Sequence < b.Sequence;
  });
  e->ApplyStyle(e->Style());
  // With no matching rule the element keeps only its own style.
  if (matched.empty()) return;
  for (const TMatchedRule& m : matched) e->ApplyStyle(m.Rule);
  if (!e->GetStyleAttributeText().empty()) {
    TSVGStyle attribute;
    attribute.AddStyle(e->GetStyleAttributeText());
    e->ApplyStyle(&attribute);
  }
  // Important declarations are applied after the style attribute, so they override it, in the same
  // weakest-to-strongest order.
  for (const TMatchedRule& m : matched)
    if (m.Rule->GetImportant()) {
      TSVGStyle important;
      m.Rule->CopyImportantTo(&important);
      e->ApplyStyle(&important);
    }
}

}  // namespace
// The update count is closed on both paths, so a throwing cascade still leaves it balanced.
void TSVGGraphicElement::ApplyStyles() {
  BeginUpdate();
  try {
    auto* doc = dynamic_cast<TSVGDocument*>(GetOwner());
    // An element whose owner is not a document gets no sheet rules, only its own style.
    CascadeOne(this, doc ? doc->Styles() : nullptr);
    TSVGElement::ApplyStyles();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TSVGDocument::ApplyStyles() {
  BeginUpdate();
  try {
    // The document's own cascade runs against its table before the graphic-element step runs for
    // it.
    CascadeOne(this, Styles());
    TSVGGraphicElement::ApplyStyles();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}
