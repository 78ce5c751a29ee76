/*
 * Holds a style's declarations in a case-sensitive name-to-value table, filled from an element's
 * attributes or from a CSS declarations text, and tracks which names were marked "!important". The
 * bulk loaders (LoadFromXML, SetStyle, Assign) clear and refill the table between BeginUpdate and
 * EndUpdate. The table's change event, hooked in the constructor, goes to Changed, which raises
 * OnChange. Each loader returns the set of known style properties it named, looked up through
 * SVGStylePropertyOfName. Assign also accepts a list of name=value lines, and AssignTo writes that
 * same line form back.
 */
#include "svg/document/vqsvgstyle.h"

#include "platform/rtl.h"

TSVGStyleProperty SVGStylePropertyOfName(const UString& name) {
  // The scan starts at entry 1, so entry 0 of the names table never matches. The comparison is
  // exact, so a name that differs only in case yields ipNone.
  for (std::size_t p = 1; p < SVGStylePropertyNames.size(); ++p)
    if (SVGStylePropertyNames[p] == name) return static_cast<TSVGStyleProperty>(p);
  return ipNone;
}

// The table's change notification is routed to Changed. The other constructor delegates here, so
// the hook is set before any declaration is stored.
TSVGStyle::TSVGStyle() { FStyleValues.OnChange = [this](TObject*) { Changed(); }; }

// Delegating first means SetStyle already raises change notifications through the hook.
TSVGStyle::TSVGStyle(const UString& aName, const UString& aStyles) : TSVGStyle() {
  FName = aName;
  // The set of named properties that SetStyle returns is discarded here.
  SetStyle(aStyles);
}

UString TSVGStyle::GetStyleProp(TSVGStyleProperty index) const {
  UString value;
  // The key is the property's exact CSS name, so a value stored under a differently cased key is
  // not found. The value stays empty on a miss.
  FStyleValues.TryGetValue(UString(SVGStylePropertyNames[static_cast<std::size_t>(index)]), value);
  return value;
}

void TSVGStyle::SetStyleProp(TSVGStyleProperty index, const UString& value) {
  // AddOrSetValue overwrites any value already stored under that name.
  FStyleValues.AddOrSetValue(UString(SVGStylePropertyNames[static_cast<std::size_t>(index)]), value);
}

TSVGStyleProperties TSVGStyle::AddStyle(const TSVGXMLNode* node) {
  TSVGStyleProperties named;
  // A null node yields an empty set and leaves the table untouched.
  if (!node) return named;
  // Every exit from the update pairs it with EndUpdate; the catch ends the update before
  // rethrowing, so a failed add never leaves the table inside an update.
  FStyleValues.BeginUpdate();
  try {
    for (const auto& a : node->Attributes()) {
      // IsIgnoredAttribute is virtual; the base version skips only "marker".
      if (IsIgnoredAttribute(a.Name)) continue;
      FStyleValues.AddOrSetValue(a.Name, a.Value);
      // Attribute names that are not style properties map to ipNone, and that member is set as
      // well.
      named.set(SVGStylePropertyOfName(a.Name));
    }
  } catch (...) {
    FStyleValues.EndUpdate();
    throw;
  }
  FStyleValues.EndUpdate();
  return named;
}

namespace {

// 0-based position of the first "!" outside double quotes; npos when none.
std::size_t BangOutsideQuotes(const UString& s) {
  bool inside = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A double quote toggles the quoted state, so a "!" inside quotes is skipped. For example, in
    // "x!y" !important the match is at index 6, just after the closing quote and the blank.
    if (s[i] == u'"') inside = !inside;
    else if (s[i] == u'!' && !inside) return i;
  }
  return UString::npos;
}

}  // namespace

TSVGStyleProperties TSVGStyle::AddStyle(const UString& aStyles) {
  TSVGStyleProperties named;
  // Comments are removed after the outer trim. The emptiness test trims again because removing
  // comments can leave only blanks.
  const UString text = RemoveCSSComments(Trim(aStyles));
  if (Trim(text).empty()) return named;
  FStyleValues.BeginUpdate();
  try {
    std::size_t p = 0;
    for (;;) {
      // Each ';' ends one declaration, and the last item runs to the end of the text. For example,
      // "fill:red; ;stroke" gives "fill:red", " " and "stroke".
      const auto q = text.find(u';', p);
      const UString item = text.substr(p, q == UString::npos ? UString::npos : q - p);
      const auto colon = item.find(u':');
      const UString name = Trim(item.substr(0, colon));
      // An item without a colon keeps its whole trimmed text as the name and gets an empty value.
      // In the example above, " " is skipped for its empty name, and "stroke" is stored with an
      // empty value.
      UString value = colon == UString::npos ? UString() : Trim(item.substr(colon + 1));
      const auto bang = BangOutsideQuotes(value);
      bool important = false;
      if (bang != UString::npos) {
        // The trimmed text after the "!" must equal "important" in any case. Only then are this
        // declaration and the whole style marked important. Whatever follows the "!" is cut from
        // the value either way: "fill: red !IMPORTANT" stores "red" and marks it important.
        if (LowerCase(Trim(value.substr(bang + 1))) == u"important") FImportant = important = true;
        value = Trim(value.substr(0, bang));
      }
      // A later plain declaration of the same rule never overrides an important one.
      if (!name.empty() && (important || !IsImportantName(name))) {
        // For example, "fill:red !important; fill:blue" keeps "red". The second declaration is
        // plain, and "fill" is already listed as important.
        named.set(SVGStylePropertyOfName(name));
        FStyleValues.AddOrSetValue(name, value);
        // A name is listed once; a repeated important declaration only overwrites the stored
        // value.
        if (important && !IsImportantName(name)) FImportantNames.push_back(name);
      }
      // The break comes after the last item is handled, so text without a trailing ';' is still
      // read.
      if (q == UString::npos) break;
      p = q + 1;
    }
  } catch (...) {
    FStyleValues.EndUpdate();
    throw;
  }
  FStyleValues.EndUpdate();
  return named;
}

TSVGStyleProperties TSVGStyle::LoadFromXML(const TSVGXMLNode* node) {
  FStyleValues.BeginUpdate();
  TSVGStyleProperties named;
  try {
    // The outer update also wraps AddStyle's own nested update, so observers see the clear and the
    // reload as one change.
    FStyleValues.Clear();
    // The important names are cleared as well, so marks from a previous load do not block
    // attributes of the new element.
    FImportantNames.clear();
    named = AddStyle(node);
  } catch (...) {
    FStyleValues.EndUpdate();
    throw;
  }
  FStyleValues.EndUpdate();
  return named;
}

TSVGStyleProperties TSVGStyle::SetStyle(const UString& aStyles) {
  FStyleValues.BeginUpdate();
  TSVGStyleProperties named;
  try {
    // Only the values are cleared before the declarations text is read.
    FStyleValues.Clear();
    named = AddStyle(aStyles);
  } catch (...) {
    FStyleValues.EndUpdate();
    throw;
  }
  FStyleValues.EndUpdate();
  return named;
}

UString TSVGStyle::StylesToString() const {
  UString text;
  // Each pair is written as key=value followed by CRLF, in the table's iteration order.
  for (const auto& it : FStyleValues) text += it.Key + u"=" + it.Value + u"\r\n";
  // TrimRight removes the final line break, together with any trailing blanks of the last value.
  return TrimRight(text);
}

UString TSVGStyle::ToString() const { return FName + u" { " + StylesToString() + u" }"; }

void TSVGStyle::Assign(const TObject* source) {
  if (const auto* src = dynamic_cast<const TSVGStyle*>(source)) {
    // Assigning a style to itself returns at once; otherwise the Clear below would empty the
    // source before it is copied.
    if (src == this) return;
    FName = src->FName;
    FImportant = src->FImportant;
    FImportantNames = src->FImportantNames;
    Sequence = src->Sequence;
    // Blocks copies the shared pointers, so both styles refer to the same declaration blocks.
    Blocks = src->Blocks;
    FStyleValues.BeginUpdate();
    try {
      FStyleValues.Clear();
      // Add is enough here because the table was just cleared and the source's keys are unique.
      for (const auto& it : src->FStyleValues) FStyleValues.Add(it.Key, it.Value);
    } catch (...) {
      FStyleValues.EndUpdate();
      throw;
    }
    FStyleValues.EndUpdate();
    return;
  }
  // The name, the important flags and Sequence are left as they were; only the values are
  // replaced.
  if (const auto* list = dynamic_cast<const TStringList*>(source)) {
    FStyleValues.BeginUpdate();
    try {
      FStyleValues.Clear();
      for (int i = 0; i < list->Count(); ++i) {
        const UString& line = list->Get(i);
        const auto eq = line.find(u'=');
        // Each line is split at its first '='. A line without '=' becomes a key with an empty
        // value, and a later line with the same key overwrites the earlier one.
        FStyleValues.AddOrSetValue(line.substr(0, eq), eq == UString::npos ? UString() : line.substr(eq + 1));
      }
    } catch (...) {
      FStyleValues.EndUpdate();
      throw;
    }
    FStyleValues.EndUpdate();
    return;
  }
  // Any other source type is handed to the base class.
  TVQPersistent::Assign(source);
}

void TSVGStyle::AssignTo(TObject* dest) const {
  if (auto* list = dynamic_cast<TStringList*>(dest)) {
    // One line per pair, the same form that Assign reads back from a string list.
    list->SetText(StylesToString());
    return;
  }
  TVQPersistent::AssignTo(dest);
}

void TSVGStyle::SetName(const UString& value) {
  // Writing an equal name does not raise Changed; the same holds for SetEnabled below.
  if (value == FName) return;
  FName = value;
  Changed();
}

void TSVGStyle::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  Changed();
}

// A linear, exact-case scan over the important names.
bool TSVGStyle::IsImportantName(const UString& name) const {
  for (const UString& n : FImportantNames)
    if (n == name) return true;
  return false;
}

// dest must not be null. Only important names that still have a value are copied, and each
// overwrites dest's entry; dest's own important list is not changed.
void TSVGStyle::CopyImportantTo(TSVGStyle* dest) const {
  for (const UString& n : FImportantNames) {
    UString value;
    // dest's table is reached through StyleValues, so dest's change hook sees each write.
    if (FStyleValues.TryGetValue(n, value)) dest->StyleValues().AddOrSetValue(n, value);
  }
}
