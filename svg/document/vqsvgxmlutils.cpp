/*
 * Helpers for reading and writing SVG XML. It keeps the set of style properties that inherit by
 * default, splits CSS selectors into tokens, collapses white space in text, and pulls element ids
 * out of "#id" and "url(#id)" references. It also decodes base64 data: URIs into bitmaps, writes
 * attributes, child text and style properties, and splits long path lines. The rest draws an image
 * under a wrap mode and sizes render bitmaps. A temporary folder is made on the first call to
 * SVGTempFolder and removed at process exit.
 */
#include "svg/document/vqsvgxmlutils.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "platform/rtl.h"
#include "platform/streams.h"

const UString SVGNamespaceURI = u"http://www.w3.org/2000/svg";
const UString XLinkNamespaceURI = u"http://www.w3.org/1999/xlink";

// A source with no node reads as having no attributes.
bool TSVGXMLAttributeSource::GetAttributeText(const UString& name, UString& value) const {
  return FNode && FNode->GetAttribute(name, value);
}

// Built once at static initialisation from the listed properties plus two enum ranges. Every
// enumerator between ipFont and ipMarkerStart, and between ipStroke and ipTextRendering, counts as
// inherited. A property added inside either range therefore inherits too.
const TSVGStyleProperties InheritedStyleProperties = [] {
  TSVGStyleProperties set = SVGStyleProperties(
      {ipNone, ipClipRule, ipColor, ipColorInterpolation, ipColorRendering, ipCursor, ipDirection, ipFill,
       ipFillOpacity, ipFillRule, ipPointerEvents, ipShapeRendering, ipVisibility, ipWordSpacing, ipWritingMode});
  for (int p = ipFont; p <= ipMarkerStart; ++p) set.set(static_cast<std::size_t>(p));
  for (int p = ipStroke; p <= ipTextRendering; ++p) set.set(static_cast<std::size_t>(p));
  return set;
}();

namespace {

// Compares case-insensitively through SameText. An empty prefix always matches.
bool AsciiStartsWith(const UString& text, const UString& prefix) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

std::string Utf8(const UString& s) { return UStringToUtf8(s); }

// The temporary folder lives as long as the process.
struct TSVGTempFolderHolder {
  UString Path;
  // Falls back to /tmp when the system temp path can't be read. Random GUID text keeps the folder
  // name unique. Path ends in "/" so callers can append a file name directly.
  TSVGTempFolderHolder() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    const std::filesystem::path dir = base / Utf8(u"VQCL_" + NewGUIDText());
    std::filesystem::create_directories(dir, ec);  // a failure shows when a file is written there
    Path = Utf8ToUString(dir.string()) + u"/";
  }
  // Owner write permission is added to every entry first so that read-only entries can be removed.
  // All errors are absorbed through ec.
  ~TSVGTempFolderHolder() {
    std::error_code ec;
    const std::filesystem::path dir(Utf8(Path));
    if (!std::filesystem::exists(dir, ec)) return;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir, ec);
  }
};

// Only the standard alphabet is accepted. Any other character, "-" and "_" included, gives -1, and
// DecodeBase64 skips it.
int Base64Value(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c - u'A';
  if (c >= u'a' && c <= u'z') return c - u'a' + 26;
  if (c >= u'0' && c <= u'9') return c - u'0' + 52;
  if (c == u'+') return 62;
  if (c == u'/') return 63;
  return -1;
}

// MIME base64: characters outside the alphabet are skipped, "=" ends the data.
std::string DecodeBase64(const UString& text) {
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char16_t c : text) {
    if (c == u'=') break;
    const int v = Base64Value(c);
    if (v < 0) continue;
    // Bits pile up in acc and old high bits simply shift off; each byte is taken with a mask.
    // Example "TWE": T=19 and W=22 give acc 1238 with 12 bits, and 1238>>4 emits 77 ("M"). E=4
    // gives 79236 with 10 bits, and (79236>>2)&0xFF emits 97 ("a"). The two leftover bits are
    // dropped.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

// Accepts the ASCII controls from tab to carriage return, space, the listed non-ASCII blanks and
// the range U+2000 to U+200A. CollapseWhiteSpace uses it only to judge the first and last
// character.
bool IsWhiteSpaceChar(char16_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

// Each thread seeds its own generator once from four random_device words. The result is two 64-bit
// draws written as 16 hex digits each, 32 characters in all.
UString NewGUIDText() {
  static thread_local std::mt19937_64 gen([] {
    std::random_device rd;
    std::seed_seq seq{rd(), rd(), rd(), rd()};
    return std::mt19937_64(seq);
  }());
  return IntToHex(gen(), 16) + IntToHex(gen(), 16);
}

// The function-local static makes the folder on the first call, and that initialisation is
// thread-safe. Its destructor deletes the folder at program exit.
const UString& SVGTempFolder() {
  static TSVGTempFolderHolder holder;
  return holder.Path;
}

// ---- Text and selectors ------------------------------------------------------------------------------

UString RemoveCSSComments(const UString& text) {
  UString result = text;
  for (;;) {
    const auto open = result.find(u"/*");
    if (open == UString::npos) break;
    const auto close = result.find(u"*/", open + 2);
    if (close == UString::npos) break;
    result.erase(open, close + 2 - open);
  }
  return result;
}

// Plain characters collect in buffer under the kind set by the last prefix character and are
// emitted at the next delimiter. A combinator token carries the name that follows it. For example,
// "g > text" gives String "g" and then HasChild "text", while "g > .a" gives String "g", an empty
// HasChild and ClassChar "a".
TSVGSelectorTokens TokenizeSelector(const UString& selector) {
  TSVGSelectorTokens tokens;
  const UString s = Trim(selector);
  const std::size_t n = s.size();
  TSVGSelectorTokenType kind = sttNone;
  UString buffer;

  // Strips at most one quote from each end. A string that follows a string or a combinator becomes
  // sttHasDescendant, so "g text" gives String "g" and then HasDescendant "text".
  auto emit = [&](TSVGSelectorTokenType k, const UString& b) {
    if (k == sttNone) return;
    UString v = Trim(b);
    if (!v.empty() && (v.front() == u'"' || v.front() == u'\'')) v.erase(0, 1);
    if (!v.empty() && (v.back() == u'"' || v.back() == u'\'')) v.pop_back();
    if (k == sttString && !tokens.empty()) {
      const TSVGSelectorTokenType last = tokens.back().TokenType;
      if (last == sttString || last == sttHasDescendant || last == sttHasChild || last == sttHasFollower)
        k = sttHasDescendant;
    }
    tokens.push_back(TSVGSelectorToken::Create(k, v));
  };
  auto flush = [&] {
    emit(kind, buffer);
    buffer.clear();
  };
  auto invalid = [&]() -> ESVGException { return ESVGException(Format(u"Invalid selector: %s", {selector})); };
  auto skipBlanks = [&](std::size_t& i) {
    while (i < n && s[i] == u' ') ++i;
  };

  std::size_t i = 0;
  while (i < n) {
    const char16_t c = s[i];
    switch (c) {
      case u' ':
        flush();
        skipBlanks(i);
        kind = sttNone;
        continue;
      // The text up to ")" becomes one sttLanguage token. Without a ")" the rest of the selector
      // is taken, and i moves past its end.
      case u'(': {
        flush();
        const auto close = s.find(u')', i + 1);
        const std::size_t end = close == UString::npos ? n : close;
        emit(sttLanguage, s.substr(i + 1, end - i - 1));
        i = end + 1;
        kind = sttNone;
        continue;
      }
      // Emits the attribute name, then an operator token that holds the value. For example,
      // [lang|="en"] gives HasAttribute "lang" and then DashMatch "en", and emit strips the
      // quotes.
      case u'[': {
        flush();
        ++i;
        skipBlanks(i);
        const std::size_t nameStart = i;
        while (i < n && UStringView(u"^$*|~=]").find(s[i]) == UStringView::npos) ++i;
        emit(sttHasAttribute, s.substr(nameStart, i - nameStart));
        // Throws when the selector ends inside the brackets before any operator or "]".
        if (i >= n) throw invalid();
        const char16_t stop = s[i];
        if (stop != u']') {
          TSVGSelectorTokenType op;
          if (stop == u'=') {
            op = sttExactMatch;
            ++i;
          } else if (i + 1 < n && s[i + 1] == u'=') {
            switch (stop) {
              case u'^': op = sttPrefixMatch; break;
              case u'$': op = sttSuffixMatch; break;
              case u'*': op = sttSubstringMatch; break;
              case u'|': op = sttDashMatch; break;
              // The earlier tests leave only "~" for this branch.
              default: op = sttContainsWord; break;
            }
            i += 2;
          } else {
            // Throws for an operator character that has no "=" after it.
            throw invalid();
          }
          const auto close = s.find(u']', i);
          const std::size_t end = close == UString::npos ? n : close;
          emit(op, s.substr(i, end - i));
          // i stops on "]", and the step below passes it. With no "]", end is n, i becomes n+1 and
          // the loop ends.
          i = end;
        }
        ++i;  // past "]"
        kind = sttNone;
        continue;
      }
      // Characters after "*" are added to the buffer as its value under sttUniversalChar.
      case u'*':
        flush();
        kind = sttUniversalChar;
        ++i;
        continue;
      // Blanks after these characters are skipped, so "> a" and ">a" give the same tokens.
      case u'#': case u'+': case u'>': case u':': case u'.':
        flush();
        kind = c == u'#' ? sttIDHashChar
             : c == u'+' ? sttHasFollower
             : c == u'>' ? sttHasChild
             : c == u':' ? sttColonChar
                         : sttClassChar;
        ++i;
        skipBlanks(i);
        continue;
      default:
        buffer += c;
        if (kind == sttNone) kind = sttString;
        ++i;
    }
  }
  flush();
  return tokens;
}

// Splits on spaces only, trims each piece and joins the non-empty pieces with one space. Then one
// blank is kept at each end where the text, once CR and LF are stripped from its ends, starts or
// ends with white space. Example: "  a   b " gives "a b", then " a b ".
UString CollapseWhiteSpace(const UString& text) {
  if (text.empty()) return text;
  UString result;
  std::size_t p = 0;
  for (;;) {
    const auto q = text.find(u' ', p);
    const UString piece = Trim(text.substr(p, q == UString::npos ? UString::npos : q - p));
    if (!piece.empty()) {
      if (!result.empty()) result += u' ';
      result += piece;
    }
    if (q == UString::npos) break;
    p = q + 1;
  }
  std::size_t b = 0, e = text.size();
  while (b < e && (text[b] == u'\r' || text[b] == u'\n')) ++b;
  while (e > b && (text[e - 1] == u'\r' || text[e - 1] == u'\n')) --e;
  if (b < e) {
    // Text made only of blanks thus becomes a single " ".
    const bool blankOnly = result.empty();  // one blank, not one for each end
    if (IsWhiteSpaceChar(text[b])) result.insert(result.begin(), u' ');
    if (IsWhiteSpaceChar(text[e - 1]) && !blankOnly) result += u' ';
  }
  return result;
}

// ---- References --------------------------------------------------------------------------------------

namespace {

// Takes "#id" unless IsHexColorText accepts the text. It also takes "url(#id)" or "uri(#id)" in
// any case, but only when the text ends in ")". Example: "url(#grad)" gives "grad".
bool TryExtractURI(const UString& text, UString& id) {
  const UString t = Trim(text);
  if (!t.empty() && t[0] == u'#' && !IsHexColorText(t)) {
    id = t.substr(1);
    return true;
  }
  if ((AsciiStartsWith(t, u"url(#") || AsciiStartsWith(t, u"uri(#")) && t.back() == u')') {
    id = t.substr(5, t.size() - 6);
    return true;
  }
  return false;
}

}  // namespace

// Text that is not a reference comes back trimmed, whereas ExtractURI gives an empty string for
// it.
UString ExtractReference(const UString& text) {
  UString id;
  return TryExtractURI(text, id) ? id : Trim(text);
}

UString ExtractURI(const UString& text) {
  UString id;
  return TryExtractURI(text, id) ? id : UString();
}

// With a prefix, the attribute is looked up under the namespace URI that the node resolves for
// that prefix. A missing attribute gives def.
void ReadReference(const TSVGXMLNode* node, const UString& name, const UString& def, UString& result,
                   const UString& nsPrefix) {
  UString value;
  bool found;
  if (!nsPrefix.empty())
    found = node->GetAttributeNS(node->LookupNamespaceURI(nsPrefix), name, value);
  else
    found = node->GetAttribute(name, value);
  result = found ? ExtractReference(value) : def;
}

// Returns the bitmap passed in, or else a new one that the caller owns. Non-data URIs, headers
// without "base64" and media types other than "image/" return the bitmap unchanged, and *loaded
// stays false.
TVQGPBitmap* LoadDataURIBitmap(const UString& uri, TVQGPBitmap* bitmap, bool* loaded) {
  if (loaded) *loaded = false;
  TVQGPBitmap* result = bitmap ? bitmap : new TVQGPBitmap();
  if (!AsciiStartsWith(uri, u"data:")) return result;
  const UString rest = uri.substr(5);
  const auto comma = rest.find(u',');
  // Without a comma the whole rest is the header and the data is empty.
  const UString header = rest.substr(0, comma);
  const UString data = comma == UString::npos ? UString() : rest.substr(comma + 1);

  UString mediaType = u"text/plain";
  bool base64 = false;
  std::size_t p = 0;
  for (bool first = true;; first = false) {
    const auto q = header.find(u';', p);
    const UString part = header.substr(p, q == UString::npos ? UString::npos : q - p);
    // Only the first header part can be the media type, and only if it holds "/". "base64" may
    // appear in any part.
    if (first && part.find(u'/') != UString::npos)
      mediaType = part;
    else if (SameText(part, u"base64"))
      base64 = true;
    // "charset=..." is recognised and has no effect on images.
    if (q == UString::npos) break;
    p = q + 1;
  }
  if (!base64 || !AsciiStartsWith(mediaType, u"image/")) return result;

  UString packed;
  for (char16_t c : data)
    if (c != u'\t' && c != u'\n' && c != u'\r' && c != u' ') packed += c;
  const std::string bytes = DecodeBase64(packed);
  // Decoded in memory, never through a file: only PNG, JPEG, GIF and BMP data are read.
  auto startsWith = [&bytes](const char* magic, std::size_t n) {
    return bytes.size() >= n && bytes.compare(0, n, magic, n) == 0;
  };
  const bool known = startsWith("\x89PNG\r\n\x1a\n", 8) || startsWith("\xFF\xD8\xFF", 3) ||
                     startsWith("GIF87a", 6) || startsWith("GIF89a", 6) || startsWith("BM", 2);
  try {
    if (!known) throw Exception(u"unsupported image data");
    TMemoryStream ms;
    ms.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    ms.SetPosition(0);
    result->LoadFromStream(ms);
    if (loaded) *loaded = true;
  } catch (const Exception&) {
    // The bitmap becomes a new empty one in place: a bitmap that the caller passed in stays the
    // caller's object.
    result->SetSize(0, 0);
  }
  return result;
}

// ---- XML readers and writers -------------------------------------------------------------------------

UString ReadAttributeText(const TSVGXMLNode* node, const UString& name) {
  // A null node, a missing attribute and an empty attribute all give the same empty string.
  UString value;
  return node && node->GetAttribute(name, value) ? value : UString();
}

// Uses the first child element with that name. A null node or a missing child gives def.
UString ReadChildText(const TSVGXMLNode* node, const UString& childName, const UString& def) {
  const TSVGXMLNode* child = node ? node->FindChildElement(childName) : nullptr;
  return child ? child->Text() : def;
}

// Returns whether the attribute was written. When it is omitted without removeIfOmitted, any value
// already on the node stays.
bool WriteAttribute(TSVGXMLNode* node, const UString& name, const UString& value, bool omit,
                    bool removeIfOmitted) {
  if (!omit) {
    node->SetAttribute(name, value);
    return true;
  }
  if (removeIfOmitted) node->RemoveAttribute(name);
  return false;
}

// Works on a copy, so the caller's list keeps its own delimiter. A null list writes empty text.
bool WriteStringsAttribute(TSVGXMLNode* node, const UString& name, const TStringList* strings, bool omit,
                           bool removeIfOmitted, char16_t delimiter) {
  UString text;
  if (strings) {
    TStringList copy;
    copy.Assign(*strings);
    copy.Delimiter = delimiter;
    text = copy.GetDelimitedText();
  }
  return WriteAttribute(node, name, text, omit, removeIfOmitted);
}

// Reuses an existing child with that name or adds one in the SVG namespace. Omitting it removes
// the child only when removeIfOmitted is set.
bool WriteChildText(TSVGXMLNode* node, const UString& childName, const UString& text, bool omit,
                    bool removeIfOmitted) {
  TSVGXMLNode* child = node->FindChildElement(childName);
  if (omit) {
    if (removeIfOmitted && child) node->RemoveChild(child);
    return false;
  }
  if (!child) child = node->AddChildElement(childName, SVGNamespaceURI);
  child->SetText(text);
  return true;
}

// An inherited value is written as "inherit" only for a property that doesn't inherit by default,
// since the others inherit anyway. A value equal to the initial one is dropped only for a
// non-inheriting property, so an inheriting one still overrides its parent.
bool WriteStyleProperty(TSVGXMLNode* node, TSVGStyleProperty property, const UString& value,
                        const UString& initial, bool asStyleText, bool inherited, bool omitInitial) {
  const UString name(SVGStylePropertyNames[static_cast<std::size_t>(property)]);
  const bool inheritsByDefault = InheritedStyleProperties.test(static_cast<std::size_t>(property));
  UString v = value;
  // An empty value for a property whose initial value is "none" is written out as "none".
  if (v.empty() && initial == u"none") v = u"none";
  UString written;
  if (inherited) {
    if (inheritsByDefault) return false;
    written = u"inherit";
  } else {
    if (omitInitial && v == initial && !inheritsByDefault) return false;
    written = v;
  }
  if (!asStyleText) return WriteAttribute(node, name, written);
  const UString form = name + u":" + written;
  UString style;
  // Appends to an existing style, so "a:b" becomes "a:b; name:value".
  if (node->GetAttribute(u"style", style))
    node->SetAttribute(u"style", style + u"; " + form);
  else
    node->SetAttribute(u"style", form);
  return true;
}

// Positions are 1-based, and 0 means not found. A start below 1 or not before the last character
// also gives 0. Quote state is counted from start, so start must lie outside quotes, and a match
// can't contain a quote. Example: "d" in `a "d" d` is found at 7.
int PosOutsideQuotes(const UString& pattern, const UString& text, int start) {
  const int len = static_cast<int>(text.size());
  const int plen = static_cast<int>(pattern.size());
  if (plen == 0 || start < 1 || start > len - 1) return 0;
  bool inside = false;
  int i = start;  // 1-based
  while (i <= len) {
    const char16_t c = text[static_cast<std::size_t>(i - 1)];
    if (c == u'"') {
      inside = !inside;
      ++i;
      continue;
    }
    if (inside) {
      ++i;
      continue;
    }
    int k = 0;
    while (k < plen && i + k <= len) {
      const char16_t t = text[static_cast<std::size_t>(i + k - 1)];
      if (t == u'"' || t != pattern[static_cast<std::size_t>(k)]) break;
      ++k;
    }
    if (k == plen) return i;
    if (i + k > len) return 0;
    // Resume after the character that broke the candidate; a quote that broke it still counts
    // for the quote state.
    const bool brokeAtQuote = text[static_cast<std::size_t>(i + k - 1)] == u'"';
    i += brokeAtQuote ? k : k + 1;
  }
  return 0;
}

// Only lines longer than width that hold "<path " outside quotes are split, and only inside a
// d="..." value. Each piece goes on its own line right after the one before it.
void SplitLongPathLines(TStringList* lines, int width) {
  if (!lines) return;
  for (int i = 0; i < lines->Count(); ++i) {
    const UString text = lines->Get(i);  // 1-based positions below
    const int len = static_cast<int>(text.size());
    if (len <= width) continue;
    auto at = [&](int pos) { return text[static_cast<std::size_t>(pos - 1)]; };
    const int a = PosOutsideQuotes(u"<path ", text, 1);
    if (a == 0) continue;
    int j = PosOutsideQuotes(u" d", text, a + 5);
    while (j > 0) {
      // " d" must be followed by a space or "=", so attributes whose names merely begin with d are
      // passed over.
      if (j + 2 <= len && (at(j + 2) == u' ' || at(j + 2) == u'=')) break;
      j = PosOutsideQuotes(u" d", text, j + 2);
    }
    if (j == 0) continue;
    const int d = j + 1;
    // The value must follow as = "..." before anything is cut.
    int q = d + 1;
    while (q <= len && at(q) == u' ') ++q;
    if (q > len || at(q) != u'=') continue;
    ++q;
    while (q <= len && at(q) == u' ') ++q;
    if (q > len || at(q) != u'"') continue;

    int start = 1;
    int current = i;
    bool cut = false;
    // When the d attribute starts at or beyond width, the text before it keeps the original line
    // and the next piece starts at "d".
    if (d + 1 >= width) {
      lines->Put(i, Copy(text, 1, d - 1));
      start = d;
      cut = true;
    }
    // count covers the characters from start to the opening quote. Once it reaches width, the cut
    // moves on to the next space, comma or quote, and that character begins the next piece.
    int count = q - start + 1;
    for (int pos = q + 1; pos <= len; ++pos) {
      if (at(pos) == u'"') break;
      if (++count < width) continue;
      while (pos <= len && at(pos) != u' ' && at(pos) != u',' && at(pos) != u'"') ++pos;
      if (pos > len) break;
      if (at(pos) == u'"') --pos;
      if (pos > start) {
        const UString piece = Copy(text, start, pos - start);
        // The first cut from position 1 replaces the original line. Later pieces are inserted
        // after the last one.
        if (start == 1) {
          lines->Put(current, piece);
        } else {
          lines->Insert(current + 1, piece);
          ++current;
        }
        start = pos;
        cut = true;
      }
      count = 0;
    }
    // The remainder is added only after a cut, so a line with no cut stays as it was.
    if (cut) lines->Insert(current + 1, Copy(text, start, len - start + 1));
  }
}

// ---- Image placement and bitmap size -----------------------------------------------------------------

namespace {

// Rectangles that don't overlap, or only touch, give an empty rectangle.
TRectF IntersectRects(const TRectF& a, const TRectF& b) {
  TRectF r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
           std::min(a.Bottom, b.Bottom)};
  if (r.Right <= r.Left || r.Bottom <= r.Top) return TRectF{};
  return r;
}

}  // namespace

void DrawImageWrapped(TVQGPCanvas* canvas, TVQGPImage* image, const TRectF& dest, float opacity,
                      TSVGImageWrapMode mode) {
  if (!canvas || !image || !image->GetHandle()) return;
  const float w = static_cast<float>(image->GetWidth());
  const float h = static_cast<float>(image->GetHeight());
  if (w == 0 || h == 0) return;
  const TRectF whole{0, 0, w, h};
  switch (mode) {
    // Draws the top-left part of the image, as large as the overlap of dest with the image placed
    // at the origin, at scale 1.
    case iwOriginal: {
      const TRectF c = IntersectRects(dest, whole);
      const TRectF r{0, 0, c.Width(), c.Height()};
      canvas->DrawImage(image, r, r, opacity, uPixel);
      break;
    }
    // The image rectangle is fitted into dest through FitRectF, and its edges are rounded to whole
    // pixels.
    case iwFit: {
      TRectF r = whole;
      FitRectF(r, dest, false);
      r = TRectF{static_cast<float>(Round(r.Left)), static_cast<float>(Round(r.Top)),
                 static_cast<float>(Round(r.Right)), static_cast<float>(Round(r.Bottom))};
      canvas->DrawImage(image, r, whole, opacity, uPixel);
      break;
    }
    case iwStretch:
      canvas->DrawImage(image, TRectF{0, 0, dest.Width(), dest.Height()}, whole, opacity, uPixel);
      break;
    case iwTile: {
      // One more than the whole tiles that fit, and the loops include that bound. For example, a
      // 250-wide dest with a 100-wide image gives columns 0 to 3, and the empty-clip test skips
      // tiles that miss dest.
      const int cols = static_cast<int>(Trunc(dest.Width() / w)) + 1;
      const int rows = static_cast<int>(Trunc(dest.Height() / h)) + 1;
      for (int c = 0; c <= cols; ++c)
        for (int r = 0; r <= rows; ++r) {
          const TRectF tile{c * w, r * h, c * w + w, r * h + h};
          const TRectF clip = IntersectRects(tile, dest);
          if (clip.Width() <= 0 || clip.Height() <= 0) continue;  // nothing to draw
          canvas->DrawImage(image, TRectF{tile.Left, tile.Top, tile.Left + clip.Width(), tile.Top + clip.Height()},
                            TRectF{0, 0, clip.Width(), clip.Height()}, opacity, uPixel);
        }
      break;
    }
    case iwCenter: {
      // The offsets are negative when the image is larger than dest.
      const float dx = (dest.Width() - w) / 2;
      const float dy = (dest.Height() - h) / 2;
      canvas->DrawImage(image, TRectF{dx, dy, dx + w, dy + h}, whole, opacity, uPixel);
      break;
    }
  }
}

float ClampScaleFactor(float value) {
  // The negated test also catches NaN, so NaN, zero and negative factors all become 0.01. Values
  // are capped at 100.
  if (!(value > 0)) return 0.01f;
  return value >= 100 ? 100 : value;
}

TSizeF RenderBitmapSize(TSVGImageWrapMode mode, float targetWidth, float targetHeight, float contentWidth,
                        float contentHeight, float factor) {
  // A zero, negative or NaN content area forces the stretch size.
  if (!(contentWidth * contentHeight > 0)) mode = iwStretch;
  TSizeF size;
  switch (mode) {
    case iwFit: {
      // The larger ratio keeps the whole content inside the target: 200x100 content in a 100x100
      // target gives k=2 and 100x50.
      const float k = std::max(contentWidth / targetWidth, contentHeight / targetHeight);
      size = {contentWidth / k, contentHeight / k};
      break;
    }
    case iwStretch: size = {targetWidth, targetHeight}; break;
    default: size = {contentWidth * factor, contentHeight * factor}; break;
  }
  const float m = static_cast<float>(MaxRenderBitmapSide);
  // Each side is capped at MaxRenderBitmapSide, and the other side shrinks in proportion. A width
  // twice the cap halves the height.
  if (size.cx > m) {
    size.cy -= size.cy * (size.cx - m) / size.cx;
    size.cx = m;
  }
  if (size.cy > m) {
    size.cx -= size.cx * (size.cy - m) / size.cy;
    size.cy = m;
  }
  return size;
}
