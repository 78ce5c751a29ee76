/*
 * Turns CSS text into style declarations. ParseStyleSheet and ParseStyleAttribute each build a
 * TCssParser over a character source. The parser looks at one current character (LCh) and can hold
 * one pushed-back character; as it reads, it skips comments and turns carriage returns into
 * spaces. Sheet parsing walks at-rules and rules, and MakeKey turns each selector into a lookup
 * key. Every declaration goes to DoProperty, which expands shorthands through SplitWords and the
 * DoBox, DoFont, DoBackground, DoBorder and DoListStyle helpers. All output funnels through
 * Declare, which writes either into the style list for the current selectors or into one property
 * record.
 */
#include "html/model/styleparser.h"

#include <algorithm>
#include <vector>

#include "html/model/urlsubs.h"
#include "platform/rtl.h"

namespace {

// The enumerators follow the order of kShorthands, so the index DoProperty finds in that table is
// the case it switches on; a new shorthand has to be added to both in step, along with the loop
// bound of 13.
enum ShorthandIndex {
  shMargin, shPadding, shBorderWidth, shBorder, shBorderTop, shBorderRight, shBorderBottom,
  shBorderLeft, shFont, shBackground, shListStyle, shBorderColor, shBorderStyle
};
const char16_t* const kShorthands[13] = {u"margin",       u"padding",      u"border-width",  u"border",
                                         u"border-top",   u"border-right", u"border-bottom", u"border-left",
                                         u"font",         u"background",   u"list-style",    u"border-color",
                                         u"border-style"};
// These are the words of a font shorthand that DoFont treats as style, weight, variant or size
// rather than as a family; it then sorts them further by value.
const char16_t* const kFontKeywords[16] = {u"italic",  u"oblique",  u"normal",   u"bolder",  u"lighter", u"bold",
                                           u"small-caps", u"larger", u"smaller", u"xx-small", u"x-small",
                                           u"small",   u"medium",   u"large",    u"x-large", u"xx-large"};
// DoBorder reads any of these words as a border style; a word that is neither in this table nor a
// color becomes a width.
const char16_t* const kBorderStyles[9] = {u"none",   u"solid", u"dashed", u"dotted", u"double",
                                          u"groove", u"inset", u"outset", u"ridge"};

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsNameChar(char16_t c) { return c == u'-' || IsDigit(c) || IsLetter(c); }
// A selector may contain only these characters. Any other character ends the selector, and unless
// it is ",", "{", "<" or the end, it makes ReadSelectorList drop the rule.
bool IsSelectorChar(char16_t c) {
  return c == u' ' || c == u'#' || c == u'*' || c == u'-' || c == u'.' || IsDigit(c) || c == u':' || c == u'>' ||
         IsLetter(c) || c == u'_';
}
bool IsQuote(char16_t c) { return c == u'"' || c == u'\''; }

// Entries are compared by full string equality, so a prefix does not count as a match.
template <std::size_t N>
bool InTable(const UString& s, const char16_t* const (&table)[N]) {
  for (const char16_t* t : table)
    if (s == t) return true;
  return false;
}

// Splits a shorthand value into at most MaxIndex + 1 words.
std::vector<UString> SplitWords(const UString& value, int MaxIndex) {
  // Before splitting, runs of spaces collapse to one and the space after a comma is removed, so
  // "arial, serif" stays one word.
  UString s = Trim(value);
  for (std::size_t at; (at = s.find(u"  ")) != UString::npos;) s.erase(at, 1);
  for (std::size_t at; (at = s.find(u", ")) != UString::npos;) s.erase(at + 1, 1);
  std::vector<UString> words;
  std::size_t i = 0;
  // Each word runs to the next space, but a quoted run is taken whole up to its matching quote (or
  // to the end), so a quoted family name with spaces stays one word.
  while (i < s.size()) {
    const std::size_t start = i;
    while (i < s.size() && s[i] != u' ') {
      if (IsQuote(s[i])) {
        const std::size_t close = s.find(s[i], i + 1);
        i = close == UString::npos ? s.size() : close + 1;
      } else {
        ++i;
      }
    }
    const UString word = s.substr(start, i - start);
    while (i < s.size() && s[i] == u' ') ++i;
    // Empty words are skipped, so every returned word has at least one character and callers may
    // read w[0].
    if (word.empty()) continue;
    // A "/" after the first character splits the word and stays on the second part: "12px/1.5"
    // gives "12px" and "/1.5", which DoFont reads as a line height. Searching from position 1
    // leaves a word that starts with "/" whole.
    const std::size_t slash = word.find(u'/', 1);
    if (slash != UString::npos) {
      words.push_back(word.substr(0, slash));
      words.push_back(word.substr(slash));
    } else {
      words.push_back(word);
    }
  }
  // Extra words are dropped: with MaxIndex 3, "1 2 3 4 5" keeps the first four.
  if (words.size() > static_cast<std::size_t>(MaxIndex + 1)) words.resize(static_cast<std::size_t>(MaxIndex + 1));
  return words;
}

// Holds the read position and the destination for declarations. One instance serves one parse:
// Start seeds it, then ParseSheet or ParseAttribute drives it.
class TCssParser {
 public:
  TCssParser(const TGetCharFunc& getChar, const UString& linkPath) : getChar_(getChar), LinkPath(linkPath) {}

  void ParseSheet(TStyleList& styles, bool linked);
  void ParseAttribute(TProperties& prop);
  char16_t Current() const { return LCh; }
  // The caller's current character becomes the first one RawChar returns. LCh starts as a space,
  // so the opening skip loops read on into the source.
  void Start(char16_t pushed) {
    LCh = u' ';
    pushBack_ = pushed == u'\r' ? u' ' : pushed;
  }

 private:
  char16_t RawChar();
  void ReadChar();
  void SkipWhiteSpace() {
    while (LCh == u' ') ReadChar();
  }
  bool AtEnd() const { return LCh == 0; }

  std::vector<UString> ReadSelectorList();
  UString MakeKey(UString selector);
  void ReadDeclarations(const std::vector<UString>& selectors);
  void ReadAtRule();
  void Declare(const UString& prop, const UString& value);
  void DoProperty(const UString& prop, const UString& value, const UString& rawValue);
  void DoBox(int topIndex, const UString& value);
  void DoFont(const UString& value);
  void DoBackground(const UString& value);
  void DoBorder(const UString& prop, const UString& value);
  void DoListStyle(const UString& value);
  UString MakeAbsolute(const UString& value) const;
  // Cuts the "url(" and "rgb(" forms out of a value; each is passed to onPiece.
  UString CutForms(UString value, const std::function<void(const UString&, bool isUrl)>& onPiece) const;

  TGetCharFunc getChar_;
  UString LinkPath;
  // The character being examined; 0 marks the end of the source.
  char16_t LCh = u' ';
  // One character handed out by RawChar before the source is read again, 0 when none is held; it
  // gives one character of lookahead after "/" and "<".
  char16_t pushBack_ = 0;
  // Where declarations go: the rules of a sheet, or one record.
  TStyleList* styles_ = nullptr;
  // Points at the caller's selector list for the rule being read; ReadDeclarations sets it and
  // Declare reads it during that call.
  const std::vector<UString>* selectors_ = nullptr;
  TProperties* prop_ = nullptr;
  // Picks the destination in Declare: prop_ when true, styles_ with selectors_ when false.
  bool attribute_ = false;
};

// With no source function every read yields 0, the end marker. A held character is returned before
// the source is read again.
char16_t TCssParser::RawChar() {
  if (pushBack_ != 0) {
    const char16_t c = pushBack_;
    pushBack_ = 0;
    return c;
  }
  const char16_t c = getChar_ ? getChar_() : 0;
  return c == u'\r' ? u' ' : c;
}

void TCssParser::ReadChar() {
  for (;;) {
    const char16_t c = RawChar();
    if (c != u'/') {
      LCh = c;
      return;
    }
    const char16_t next = RawChar();
    if (next != u'*') {
      pushBack_ = next;
      LCh = c;
      return;
    }
    // A comment: skipped up to and including "*/" or to the end of the source.
    char16_t prev = 0;
    for (;;) {
      const char16_t k = RawChar();
      if (k == 0) {
        LCh = 0;
        return;
      }
      if (prev == u'*' && k == u'/') break;
      prev = k;
    }
  }
}

void TCssParser::ParseSheet(TStyleList& styles, bool linked) {
  styles_ = &styles;
  attribute_ = false;
  // Passes over an HTML comment opening around the sheet. For <style> content a "<" not
  // followed by "!" is the end tag and stays.
  for (;;) {
    if (LCh == u' ' || LCh == u'!' || LCh == u'-' || LCh == u'>') {
      ReadChar();
    } else if (LCh == u'<') {
      if (linked) {
        ReadChar();
        continue;
      }
      // Peeks one character and pushes it back. If it is not "!", the "<" stays current when the
      // loop breaks; if it is "!", ReadChar reads it through.
      const char16_t next = RawChar();
      pushBack_ = next;
      if (next != u'!') break;
      ReadChar();
    } else {
      break;
    }
  }
  // For <style> content a "<" ends the sheet; in a linked sheet a stray tag is stepped over up to
  // its next space.
  while (!AtEnd() && !(LCh == u'<' && !linked)) {
    if (LCh == u'@') {
      ReadAtRule();
    } else if (LCh == u'<') {
      while (!AtEnd() && LCh != u' ') ReadChar();
      SkipWhiteSpace();
    } else {
      // A rule is a selector list followed by its block; after each rule, spaces and the "-" and
      // ">" of a closing "-->" are skipped.
      const std::vector<UString> selectors = ReadSelectorList();
      ReadDeclarations(selectors);
    }
    while (LCh == u' ' || LCh == u'-' || LCh == u'>') ReadChar();
  }
}

// The header is collected together with the character that stops it. If it ends in "{" and
// contains "screen", as in "@media screen {", the block's rules are read like top-level ones. Any
// other block is skipped by counting nested braces, and a header ending in ";" is stepped over.
void TCssParser::ReadAtRule() {
  UString header;
  for (;;) {
    header += LCh;
    if (LCh == u';' || LCh == u'<' || LCh == u'{' || AtEnd()) break;
    ReadChar();
  }
  if (LCh == u'{') {
    ReadChar();
    if (LowerCase(header).find(u"screen") != UString::npos) {
      while (!AtEnd() && LCh != u'}' && LCh != u'<') {
        const std::vector<UString> selectors = ReadSelectorList();
        ReadDeclarations(selectors);
        SkipWhiteSpace();
      }
      if (LCh == u'}') ReadChar();
    } else {
      int depth = 1;
      while (!AtEnd()) {
        if (LCh == u'{') ++depth;
        else if (LCh == u'}' && --depth == 0) break;
        ReadChar();
      }
      if (LCh == u'}') ReadChar();
    }
  } else if (LCh == u';') {
    ReadChar();
  }
}

// Reads comma-separated selectors up to "{" or "<". A "*" becomes a space, so "*.x" trims to ".x";
// each selector is lower-cased and then keyed by MakeKey.
std::vector<UString> TCssParser::ReadSelectorList() {
  std::vector<UString> list;
  bool unsupported = false;
  for (bool first = true; first || LCh == u','; first = false) {
    if (LCh == u',') {
      ReadChar();
      SkipWhiteSpace();
    }
    UString selector;
    while (!AtEnd() && IsSelectorChar(LCh)) {
      selector += LCh == u'*' ? u' ' : LCh;
      ReadChar();
    }
    // A selector this parser cannot read ("+", "~", "[", ...) drops the whole rule rather
    // than styling its prefix.
    if (!AtEnd() && LCh != u',' && LCh != u'{' && LCh != u'<') unsupported = true;
    list.push_back(MakeKey(Trim(LowerCase(selector))));
  }
  while (!AtEnd() && LCh != u'{' && LCh != u'<') ReadChar();
  // ReadDeclarations still consumes the block of an emptied list, but Declare then has no key to
  // write to, so the rule is read and discarded.
  if (unsupported) list.clear();
  return list;
}

// Parts are put in order only when the simple selector has two or more of "#", "." and ":".
UString SortIfNeeded(const UString& simple) {
  const auto marks = std::count_if(simple.begin(), simple.end(), [](char16_t c) { return c == u'#' || c == u'.' || c == u':'; });
  return marks >= 2 ? SortSelectorParts(simple) : simple;
}

// Leading and trailing ">" are stripped, and each inner ">" becomes "> " with no space before it,
// so "div ul >li" becomes "div ul> li". The text splits on spaces into simple selectors, and a
// single one is the key itself. Otherwise the key is the last (subject) part, a space, the count
// of earlier parts, the style list's GetSeqNo text, then the earlier parts from nearest outward,
// each followed by a space. For example, div, ul> and li give "li 2", the sequence text, then "ul>
// div ".
UString TCssParser::MakeKey(UString s) {
  for (;;) {
    s = Trim(s);
    if (!s.empty() && s.front() == u'>') s.erase(0, 1);
    else if (!s.empty() && s.back() == u'>') s.pop_back();
    else break;
  }
  UString t;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'>') {
      while (!t.empty() && t.back() == u' ') t.pop_back();
      t += u"> ";
      while (i + 1 < s.size() && s[i + 1] == u' ') ++i;
    } else {
      t += s[i];
    }
  }
  std::vector<UString> parts;
  for (std::size_t i = 0; i < t.size();) {
    const std::size_t blank = t.find(u' ', i);
    const std::size_t end = blank == UString::npos ? t.size() : blank;
    if (end > i) parts.push_back(SortIfNeeded(t.substr(i, end - i)));
    i = end + 1;
  }
  if (parts.empty()) return UString();
  if (parts.size() == 1) return parts[0];
  UString key = parts.back() + u" " + IntToStr(static_cast<int>(parts.size()) - 1) + styles_->GetSeqNo();
  for (std::size_t k = parts.size() - 1; k-- > 0;) key += parts[k] + u" ";
  return key;
}

// Without "{" nothing is read. A name must be followed by ":" or "="; the value runs to ";", "}"
// or "<", is trimmed and lower-cased, and loses matching outer quotes (the raw form keeps them). A
// name without ":" is dropped, and anything up to the next name character is skipped.
void TCssParser::ReadDeclarations(const std::vector<UString>& selectors) {
  selectors_ = &selectors;
  if (LCh != u'{') return;
  ReadChar();
  while (!AtEnd() && LCh != u'}' && LCh != u'<') {
    SkipWhiteSpace();
    UString name;
    while (!AtEnd() && IsNameChar(LCh)) {
      name += LCh;
      ReadChar();
    }
    name = Trim(LowerCase(name));
    SkipWhiteSpace();
    if (LCh == u':' || LCh == u'=') {
      ReadChar();
      UString raw;
      while (!AtEnd() && LCh != u';' && LCh != u'}' && LCh != u'<') {
        raw += LCh;
        ReadChar();
      }
      raw = Trim(LowerCase(raw));
      UString value = raw;
      if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      DoProperty(name, value, raw);
    }
    SkipWhiteSpace();
    if (LCh == u';') ReadChar();
    while (!AtEnd() && !IsNameChar(LCh) && LCh != u'}' && LCh != u'<') ReadChar();
  }
  // A block ended by "<" leaves the "<" current, so ParseSheet can stop at the end tag.
  if (LCh == u'}') ReadChar();
}

// Works like ReadDeclarations, but ParseStyleAttribute has already lower-cased the text, and a
// value runs to ";" only, so braces and "<" stay part of it. The first ReadChar replaces the
// placeholder space that Start put in LCh.
void TCssParser::ParseAttribute(TProperties& prop) {
  prop_ = &prop;
  attribute_ = true;
  ReadChar();
  while (!AtEnd()) {
    SkipWhiteSpace();
    UString name;
    while (!AtEnd() && IsNameChar(LCh)) {
      name += LCh;
      ReadChar();
    }
    name = Trim(name);
    SkipWhiteSpace();
    if (LCh == u':' || LCh == u'=') {
      ReadChar();
      UString raw;
      while (!AtEnd() && LCh != u';') {
        raw += LCh;
        ReadChar();
      }
      raw = Trim(raw);
      UString value = raw;
      if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      DoProperty(name, value, raw);
    }
    SkipWhiteSpace();
    if (LCh == u';') ReadChar();
    while (!AtEnd() && !IsNameChar(LCh)) ReadChar();
  }
}

// For an attribute, AddPropertyByName ignores names it does not know. For a sheet, AddModifyProp
// applies the property to each key of the current rule.
void TCssParser::Declare(const UString& prop, const UString& value) {
  if (attribute_) {
    prop_->AddPropertyByName(prop, value);
  } else {
    for (const UString& selector : *selectors_) styles_->AddModifyProp(selector, prop, value);
  }
}

// Names in the table are distinct, so shorthand ends as the table index or -1. Longhands pass
// straight through; when a base path is set, a value holding "url(" is made absolute first. Font
// gets the raw value so that enclosing quotes are kept.
void TCssParser::DoProperty(const UString& prop, const UString& value, const UString& rawValue) {
  int shorthand = -1;
  for (int i = 0; i < 13; ++i)
    if (prop == kShorthands[i]) shorthand = i;
  switch (shorthand) {
    case shMargin: DoBox(MarginTop, value); break;
    case shPadding: DoBox(PaddingTop, value); break;
    case shBorderWidth: DoBox(BorderTopWidth, value); break;
    case shBorderColor: DoBox(BorderTopColor, value); break;
    case shBorderStyle: DoBox(BorderTopStyle, value); break;
    case shBorder: case shBorderTop: case shBorderRight: case shBorderBottom: case shBorderLeft:
      DoBorder(prop, value);
      break;
    case shFont: DoFont(rawValue); break;
    case shBackground: DoBackground(value); break;
    case shListStyle: DoListStyle(value); break;
    default:
      Declare(prop, !LinkPath.empty() && value.find(u"url(") != UString::npos ? MakeAbsolute(value) : value);
      break;
  }
}

// Relies on each box property's four sides being consecutive in CssPropertyNames in top, right,
// bottom, left order. One to four words follow the CSS side rule: "1px 2px 3px" gives top 1px,
// right 2px, bottom 3px and left 2px.
void TCssParser::DoBox(int topIndex, const UString& value) {
  const std::vector<UString> w = SplitWords(value, 3);
  if (w.empty()) return;
  UString side[4];
  switch (w.size()) {
    case 1: side[0] = side[1] = side[2] = side[3] = w[0]; break;
    case 2: side[0] = side[2] = w[0]; side[1] = side[3] = w[1]; break;
    case 3: side[0] = w[0]; side[1] = side[3] = w[1]; side[2] = w[2]; break;
    default: for (int k = 0; k < 4; ++k) side[k] = w[static_cast<std::size_t>(k)]; break;
  }
  for (int k = 0; k < 4; ++k) Declare(CssPropertyNames[static_cast<std::size_t>(topIndex + k)], side[k]);
}

// "/x" sets line-height, and keywords go to style, weight, variant or size. A word starting with a
// digit is a size, unless it parses as an integer of at least 100, in which case nothing is
// declared. Any other word is a family, so "bold 12px/1.2 arial" yields weight bold, size 12px,
// line-height 1.2 and family arial.
void TCssParser::DoFont(const UString& value) {
  for (const UString& w : SplitWords(value, 6)) {
    if (w[0] == u'/') {
      Declare(u"line-height", w.substr(1));
    } else if (InTable(w, kFontKeywords)) {
      if (w == u"italic" || w == u"oblique") Declare(u"font-style", w);
      else if (w == u"normal" || w == u"bolder" || w == u"lighter" || w == u"bold") Declare(u"font-weight", w);
      else if (w == u"small-caps") Declare(u"font-variant", w);
      else Declare(u"font-size", w);
    } else if (IsDigit(w[0])) {
      int weight = 0;
      if (!(TryStrToInt(w, weight) && weight >= 100)) Declare(u"font-size", w);
    } else {
      Declare(u"font-family", w);
    }
  }
}

// Each round looks for "url(" first and only then "rgb(", and cuts from there through the first
// ")" of the remaining value. The loop ends when neither form is found, when there is no ")", or
// when that ")" comes before the form. "url(a.png) red" passes "url(a.png)" and returns " red".
UString TCssParser::CutForms(UString value, const std::function<void(const UString&, bool)>& onPiece) const {
  for (;;) {
    std::size_t open = value.find(u"url(");
    bool isUrl = true;
    if (open == UString::npos) {
      open = value.find(u"rgb(");
      isUrl = false;
    }
    const std::size_t close = value.find(u')');
    if (open == UString::npos || close == UString::npos || close < open) break;
    const UString piece = value.substr(open, close - open + 1);
    value.erase(open, close - open + 1);
    onPiece(piece, isUrl);
  }
  return value;
}

// Cut forms become the image or the color. Of the remaining words, colors, "none", repeat values
// and attachments are declared directly. The last two leftovers form the position, so leftovers
// "top left 10px" declare "left 10px ".
void TCssParser::DoBackground(const UString& value) {
  const UString rest = CutForms(value, [this](const UString& piece, bool isUrl) {
    if (isUrl)
      Declare(u"background-image", LinkPath.empty() ? piece : MakeAbsolute(piece));
    else
      Declare(u"background-color", piece);
  });
  std::vector<UString> left;
  for (const UString& w : SplitWords(rest, 6)) {
    TColor c = 0;
    if (ParseCssColor(w, true, c)) {
      Declare(u"background-color", w);
    } else if (w == u"none") {
      // "none" clears both the image and the color.
      Declare(u"background-image", u"none");
      Declare(u"background-color", u"transparent");
    } else if (w.find(u"repeat") != UString::npos) {
      Declare(u"background-repeat", w);
    } else if (w == u"fixed" || w == u"scroll") {
      Declare(u"background-attachment", w);
    } else {
      left.push_back(w);
    }
  }
  if (!left.empty()) {
    UString position;
    for (std::size_t k = left.size() >= 2 ? left.size() - 2 : 0; k < left.size(); ++k) position += left[k] + u" ";
    Declare(u"background-position", position);
  }
}

// prop is the shorthand's own name. So "border" declares border-color and border-style, which the
// property record spreads to all four sides, while "border-top" declares border-top-color,
// border-top-style and border-top-width. A cut "url(" or "rgb(" piece is kept only when it parses
// as a color.
void TCssParser::DoBorder(const UString& prop, const UString& value) {
  const UString rest = CutForms(value, [this, &prop](const UString& piece, bool) {
    TColor c = 0;
    if (ParseCssColor(piece, true, c)) Declare(prop + u"-color", piece);
  });
  for (const UString& w : SplitWords(rest, 6)) {
    TColor c = 0;
    if (ParseCssColor(w, true, c)) {
      Declare(prop + u"-color", w);
    } else if (InTable(w, kBorderStyles)) {
      Declare(prop + u"-style", w);
    } else if (prop == u"border") {
      for (const char16_t* side : {u"border-top-width", u"border-right-width", u"border-bottom-width", u"border-left-width"})
        Declare(side, w);
    } else {
      Declare(prop + u"-width", w);
    }
  }
}

// A word containing "url(" is the image, made absolute when a base path is set; every other word,
// including "none", is declared as the type.
void TCssParser::DoListStyle(const UString& value) {
  for (const UString& w : SplitWords(value, 6)) {
    if (w.find(u"url(") != UString::npos)
      Declare(u"list-style-image", LinkPath.empty() ? w : MakeAbsolute(w));
    else
      Declare(u"list-style-type", w);
  }
}

// The address is extracted from the url value. A base without "://" is a folder: the address
// becomes a local path and gets the base as a prefix, unless it starts with a drive ("c:") or a
// network share ("\\"). A URL base is combined with the address unless the address is already a
// full URL. The result is wrapped in "url(" and ")" again.
UString TCssParser::MakeAbsolute(const UString& value) const {
  UString address = ExtractUrl(TPropValue(value));
  if (LinkPath.find(u"://") == UString::npos) {
    address = UrlToDosPath(address);
    const bool drive = address.size() >= 2 && address[1] == u':';
    const bool network = address.size() >= 2 && address[0] == u'\\' && address[1] == u'\\';
    if (!drive && !network) address = LinkPath + address;
  } else if (!IsFullUrl(address)) {
    address = CombineUrl(LinkPath, address);
  }
  return u"url(" + address + u")";
}

}  // namespace

// Each part starts at any character and runs over lower-case letters, digits, "-" and "_"; its
// first character picks the group. Duplicates are dropped before sorting, so "p.b.a.b" gives
// "p.a.b".
UString SortSelectorParts(const UString& S) {
  std::vector<UString> groups[4];  // element, classes, id, pseudo-classes
  for (std::size_t i = 0; i < S.size();) {
    std::size_t j = i + 1;
    while (j < S.size() && (S[j] == u'-' || IsDigit(S[j]) || S[j] == u'_' || (S[j] >= u'a' && S[j] <= u'z'))) ++j;
    const UString part = S.substr(i, j - i);
    const int g = part[0] == u'.' ? 1 : part[0] == u'#' ? 2 : part[0] == u':' ? 3 : 0;
    auto& group = groups[g];
    if (std::find(group.begin(), group.end(), part) == group.end()) group.push_back(part);
    i = j;
  }
  UString result;
  for (auto& group : groups) {
    std::sort(group.begin(), group.end());
    for (const UString& part : group) result += part;
  }
  return result;
}

// The caller's current character enters as the parser's first one, and the parser's last one goes
// back, so the caller continues at the "<" of the end tag or at the end.
void ParseStyleSheet(TStyleList& Styles, char16_t& Ch, const TGetCharFunc& GetChar, bool Linked,
                     const UString& APath) {
  TCssParser parser(GetChar, APath);
  parser.Start(Ch);
  parser.ParseSheet(Styles, Linked);
  const char16_t c = parser.Current();
  Ch = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
}

void ParseStyleAttribute(const UString& Text, TProperties& Prop) {
  const UString text = LowerCase(Text);
  std::size_t pos = 0;
  // The source reads the lower-cased copy one character at a time and yields 0 past its end. No
  // base path is given, so url values stay as written.
  TCssParser parser([&text, &pos]() -> char16_t { return pos < text.size() ? text[pos++] : 0; }, UString());
  parser.Start(0);
  parser.ParseAttribute(Prop);
}
