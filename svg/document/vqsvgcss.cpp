// Style sheets of a document: parsing sheets into rules, matching selectors against elements and
// the cascade that applies an element's own declarations and the matching rules in priority order.
#include "svg/document/vqsvgcss.h"

#include <memory>
#include <vector>

#include "platform/rtl.h"
#include "svg/document/vqsvgdocument.h"
#include "svg/document/vqsvgxmlutils.h"
#include "svg/graphics/datastructures.h"

// ---- rule table --------------------------------------------------------------------------------------------

TSVGStyleTable::~TSVGStyleTable() {
  for (const auto& it : *this) delete it.Value;
}

void TSVGStyleTable::Clear() {
  std::vector<TSVGStyle*> rules;
  for (const auto& it : *this) rules.push_back(it.Value);
  Base::Clear();
  for (TSVGStyle* rule : rules) delete rule;
}

void TSVGStyleTable::Delete(const UString& selector) { delete Remove(selector); }

// ---- document: sheets and rules ----------------------------------------------------------------------------

void TSVGDocument::StyleNotify(TSVGStyle* style, TVQCollectionNotification action) {
  if (action == TVQCollectionNotification::cnAdded) {
    if (OnAddStyle) OnAddStyle(this, style);
  } else if (action == TVQCollectionNotification::cnRemoved) {
    if (OnRemoveStyle) OnRemoveStyle(this, style);
  }
  DoChange(this);
}

TSVGStyle* TSVGDocument::AddStyle(const UString& selector, const UString& declarations) {
  if (!FStyles.OnValueNotify)
    FStyles.OnValueNotify = [this](TObject*, TSVGStyle* const& style, TVQCollectionNotification action) {
      StyleNotify(style, action);
    };
  TSVGStyle* rule = nullptr;
  if (FStyles.TryGetValue(selector, rule) && rule) {
    rule->AddStyle(declarations);
    return rule;
  }
  auto created = std::make_unique<TSVGStyle>(selector, declarations);
  rule = created.get();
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
    const std::size_t open = rest.find(u'{', pos);
    if (open == UString::npos) break;
    const std::size_t close = rest.find(u'}', open + 1);
    if (close == UString::npos) break;
    const UString block = rest.substr(open + 1, close - open - 1);
    const UString selectors = Trim(rest.substr(pos, open - pos));
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = selectors.find(u',', start);
      const UString part = Trim(selectors.substr(start, comma == UString::npos ? UString::npos : comma - start));
      if (!part.empty()) AddStyle(part, block);
      if (comma == UString::npos) break;
      start = comma + 1;
    }
    pos = close + 1;
  }
}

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

namespace {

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

bool TestValue(TSVGSelectorTokenType kind, const UString& value, const UString& expected) {
  switch (kind) {
    case sttPrefixMatch:
    case sttDashMatch:
      return StartsWith(value, expected);
    case sttSuffixMatch:
      return EndsWith(value, expected);
    case sttSubstringMatch:
      return !expected.empty() && value.find(expected) != UString::npos;
    default:  // exact and word match
      return value == expected;
  }
}

bool AnyPasses(const TStringList* list, TSVGSelectorTokenType kind, const UString& expected) {
  for (int i = 0; i < list->Count(); ++i)
    if (TestValue(kind, list->Get(i), expected)) return true;
  return false;
}

bool IsKnownAttribute(const UString& name) {
  return SVGStylePropertyOfName(name) != ipNone || name == u"id" || name == u"lang" || name == u"systemLanguage" ||
         name == u"class";
}

// Appends the decimal digits of n.
void AppendDigits(UString& s, int n) { s += IntToStr(n); }

}  // namespace

int TSVGGraphicElement::Matches(const UString& selector) {
  const TSVGSelectorTokens tokens = TokenizeSelector(selector);
  if (tokens.empty()) return -1;
  int ids = 0, others = 0, names = 0;
  TSVGElement* p = this;
  std::size_t i = tokens[0].TokenType == sttUniversalChar ? 1 : 0;
  for (; i < tokens.size(); ++i) {
    const TSVGSelectorToken& t = tokens[i];
    switch (t.TokenType) {
      case sttString:
        if (p->SVGTypeName() != t.Value) return -1;
        ++names;
        break;
      case sttIDHashChar:
        if (p->GetID() != t.Value) return -1;
        ++ids;
        break;
      case sttClassChar:
        if (!HasClass(p, t.Value)) return -1;
        ++others;
        break;
      case sttHasAttribute:
        if (!IsKnownAttribute(t.Value)) return -1;
        ++others;
        break;
      case sttPrefixMatch:
      case sttSuffixMatch:
      case sttSubstringMatch:
      case sttExactMatch:
      case sttDashMatch:
      case sttContainsWord: {
        const UString name = i > 0 ? tokens[i - 1].Value : UString();
        bool passes;
        if (name == u"id") {
          passes = TestValue(t.TokenType, GetID(), t.Value);
        } else if (name == u"lang") {
          passes = TestValue(t.TokenType, GetLanguage(), t.Value);
        } else if (name == u"systemLanguage") {
          passes = AnyPasses(SystemLanguages(), t.TokenType, t.Value);
        } else if (name == u"class") {
          passes = AnyPasses(Classes(), t.TokenType, t.Value);
        } else {
          UString value;
          FStyle->StyleValues().TryGetValue(name, value);
          passes = TestValue(t.TokenType, value, t.Value);
        }
        if (!passes) return -1;
        ++others;
        break;
      }
      case sttHasDescendant:
      case sttHasChild:
      case sttHasFollower:
      case sttUniversalChar: {
        TSVGElement* owner = GetOwner();
        TSVGElementTable* table = owner ? owner->GetAllItems() : nullptr;
        TSVGElement* e = nullptr;
        if (!table || !table->TryGetValue(t.Value, e) || !e) return -1;
        bool related;
        if (t.TokenType == sttHasDescendant)
          related = p->HasDescendant(e);
        else if (t.TokenType == sttHasChild)
          related = p->HasChild(e);
        else if (t.TokenType == sttHasFollower)
          related = p->HasFollowing(e);
        else
          related = e->HasAncestor(p);
        if (!related) return -1;
        p = e;
        ++others;
        break;
      }
      case sttColonChar:
        break;
      case sttLanguage:
        if (!p->HasLanguage(t.Value)) return -1;
        ++others;
        break;
      default:
        break;
    }
  }
  // The counts side by side as decimal digits: one id, two classes and a name give 121.
  UString digits;
  AppendDigits(digits, ids);
  AppendDigits(digits, others);
  AppendDigits(digits, names);
  return StrToInt(digits);
}

// ---- cascade -----------------------------------------------------------------------------------------------

namespace {

// Applies the own style (priority 999) and the enabled rules of `rules` that match, lowest first.
void CascadeOne(TSVGGraphicElement* e, TSVGStyleTable* rules) {
  TPriorityList list([] { return std::make_unique<TVQObjectQueue>(); });
  list.Add(e->Style(), 999);
  if (rules)
    for (const auto& it : *rules) {
      TSVGStyle* rule = it.Value;
      if (!rule || !rule->GetEnabled()) continue;
      const int priority = e->Matches(rule->GetName());
      if (priority >= 0) list.Add(rule, rule->GetImportant() ? priority + 1 : priority);
    }
  for (int i = 0; i < list.Count(); ++i) e->ApplyStyle(static_cast<TSVGStyle*>(list.Items(i)));
}

}  // namespace

void TSVGGraphicElement::ApplyStyles() {
  BeginUpdate();
  try {
    auto* doc = dynamic_cast<TSVGDocument*>(GetOwner());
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
    CascadeOne(this, &FStyles);
    TSVGGraphicElement::ApplyStyles();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}
