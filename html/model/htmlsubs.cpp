/*
 * Helpers the document model shares for selected text, image maps, strings, code pages, text
 * measuring, painting and clipping. SelTextCount and SelTextBuf take a series of AddText calls and
 * then one Terminate: the first counts the characters that the second copies, so the count can
 * size a ClipBuffer that puts the copy on the clipboard. TMapItem::AddArea turns the attributes of
 * one AREA tag into a TAreaRegion plus URL, target and title, kept at the same index of three
 * lists. GetURL walks those lists in order to hit-test a point. Text is measured either from a
 * cache of per-font advances or by Qt's shaping, and ClipToRect returns the old clip region so the
 * caller can restore it with SelectClipRgn.
 */
#include "html/model/htmlsubs.h"

#include <QChar>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPolygonF>
#include <QString>
#include <QTextLayout>

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "base/qvtbytestring.h"
#include "html/model/borders.h"
#include "html/model/colorreduce.h"
#include "html/model/urlsubs.h"
#include "platform/rtl.h"

namespace {

// Characters with these codes are left out of both counted and copied selected text, so the count
// and the copy agree.
bool IsObjectCode(char16_t C) { return C == 2 || C == 4 || C == 8; }

// ColorToRGB resolves the colour first; its low byte is red, the next green and the third blue.
QColor ToQColor(TColor C) {
  const TColor c = ColorToRGB(C);
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

// Fill and bevel colours for FormControlFrame; they go through ToQColor like any other TColor.
constexpr TColor clBtnFace = 0xFF00000F;
constexpr TColor clBtnShadow = 0xFF000010;
constexpr TColor clSilver = 0x00C0C0C0;

// N is a count of UTF-16 units, so the source needs no terminating zero.
QString ToQString(const char16_t* P, int N) { return QString::fromUtf16(P, N); }

}  // namespace

// ---- Selected text ----------------------------------------------------------------------------

void SelTextCount::AddText(const char16_t* P, int Size) {
  // Counts only the characters that SelTextBuf::AddText would copy, which lets the count size a
  // buffer for the real copy.
  for (int i = 0; i < Size; ++i)
    if (!IsObjectCode(P[i])) ++Leng;
}

// The line break adds two to the count.
void SelTextCount::AddTextCR(const char16_t* P, int Size) {
  AddText(P, Size);
  AddText(u"\r\n", 2);
}

int SelTextCount::Terminate() { return Leng; }

// Size includes the unit kept for the terminating zero.
SelTextBuf::SelTextBuf(char16_t* ABuffer, int Size) {
  Buffer = ABuffer;
  BufferLeng = Size;
}

void SelTextBuf::AddText(const char16_t* P, int Size) {
  // Stops at BufferLeng - 1 characters so Terminate always has room for the zero. Longer input is
  // cut off quietly.
  for (int i = 0; i < Size && Leng < BufferLeng - 1; ++i)
    if (!IsObjectCode(P[i])) Buffer[Leng++] = P[i];
}

// The result counts the terminating zero too, so it is one more than the characters copied.
int SelTextBuf::Terminate() {
  if (Leng < BufferLeng) Buffer[Leng] = 0;
  return Leng + 1;
}

// Message of the exception that Terminate throws when no clipboard can be reached.
const char16_t* const SCannotOpenClipboard = u"Zwischenablage kann nicht ge\u00F6ffnet werden";

// The buffer is allocated one unit longer than ALeng and zero-filled. A negative length is treated
// as zero.
ClipBuffer::ClipBuffer(int ALeng)
    : SelTextBuf(nullptr, 0), FOwnBuffer(static_cast<std::size_t>(std::max(ALeng, 0)) + 1, 0) {
  Buffer = FOwnBuffer.data();
  BufferLeng = std::max(ALeng, 0);
}

// Writes the zero first, then sends the Leng copied characters without the terminator. The
// clipboard exists only under a QGuiApplication; with a console application instance or none, this
// throws instead.
int ClipBuffer::Terminate() {
  const int result = SelTextBuf::Terminate();
  QClipboard* clipboard = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                                      : nullptr;
  if (!clipboard) throw Exception(SCannotOpenClipboard);
  clipboard->setText(ToQString(Buffer, Leng));
  return result;
}

// ---- Image maps ---------------------------------------------------------------------------------

TAreaRegion::TAreaRegion(TShape AShape, const std::vector<int>& ACoords)
    : FShape(AShape), FCoords(ACoords.begin(), ACoords.end()) {
  // A rectangle becomes left, top, right, bottom with the right and bottom edges exclusive. For
  // example, coords 10,20,50,60 give 10,20,51,61, so Contains accepts X 10 to 50 and Y 20 to 60.
  // Callers must pass at least four numbers for a rectangle and three for a circle, as AddArea
  // checks.
  if (FShape == arRect) {
    // Edges, normalised, the right and bottom ones outside.
    const std::int64_t l = std::min(FCoords[0], FCoords[2] + 1), r = std::max(FCoords[0], FCoords[2] + 1);
    const std::int64_t t = std::min(FCoords[1], FCoords[3] + 1), b = std::max(FCoords[1], FCoords[3] + 1);
    FCoords = {l, t, r, b};
  } else if (FShape == arCircle) {
    // Numbers after the radius are dropped, and a negative radius counts as its size.
    FCoords.resize(3);
    FCoords[2] = FCoords[2] < 0 ? -FCoords[2] : FCoords[2];
  } else {
    // An odd trailing number has no partner and is dropped, leaving whole X,Y pairs.
    FCoords.resize(FCoords.size() / 2 * 2);
  }
}

bool TAreaRegion::Contains(int X, int Y) const {
  switch (FShape) {
    case arRect: return FCoords[0] <= X && X < FCoords[2] && FCoords[1] <= Y && Y < FCoords[3];
    case arCircle: {
      // In long double: the squares of far-off coordinates do not fit 64 bits.
      const long double dx = static_cast<long double>(X - FCoords[0]), dy = static_cast<long double>(Y - FCoords[1]);
      // Compares twice the distance with 2r+1, which is distance <= r + 0.5 without a square root.
      // With r = 2, point offset (2,1) gives 20 <= 25 (inside) and (3,0) gives 36 > 25 (outside).
      const long double d = 2.0L * static_cast<long double>(FCoords[2]) + 1.0L;
      return 4.0L * (dx * dx + dy * dy) <= d * d;
    }
    case arPolygon: {
      QPolygonF polygon;
      for (std::size_t i = 0; i + 1 < FCoords.size(); i += 2)
        polygon << QPointF(static_cast<double>(FCoords[i]), static_cast<double>(FCoords[i + 1]));
      // Tests the pixel's centre, and the winding rule counts self-overlapping parts as inside.
      return polygon.containsPoint(QPointF(X + 0.5, Y + 0.5), Qt::WindingFill);
    }
  }
  return false;
}

TMapItem::TMapItem()
    : Areas(std::make_unique<TStringList>(true)),
      AreaTargets(std::make_unique<TStringList>()),
      AreaTitles(std::make_unique<TStringList>()) {}

TMapItem::~TMapItem() = default;

// Numbers may be split by commas, blanks or runs of both. A token that is not a number counts as
// 0. At most 301 numbers are read, and an empty token ends the list. For example, "10, 20 30"
// gives 10, 20, 30: after "10" the separator run ", " is skipped.
std::vector<int> ParseAreaCoords(const UString& Value) {
  std::vector<int> result;
  UString s = Trim(Value);
  while (result.size() < 301) {
    const std::size_t comma = s.find(u',');
    const std::size_t blank = s.find(u' ');
    UString token;
    if (comma != UString::npos && (blank == UString::npos || comma < blank)) {
      token = s.substr(0, comma);
      s.erase(0, comma + 1);
    } else if (blank == UString::npos) {
      token = s;
      s.clear();
    } else {
      token = s.substr(0, blank);
      s.erase(0, blank + 1);
    }
    // Skips further separators so that "1 , 2" yields two numbers, not an empty token that would
    // end the list.
    const std::size_t rest = s.find_first_not_of(u", ");
    s.erase(0, rest == UString::npos ? s.size() : rest);
    if (token.empty()) break;
    result.push_back(StrToIntDef(token, 0));
  }
  return result;
}

void TMapItem::AddArea(const TAttributeList& Attrib) {
  // A map holds at most 1000 areas; later AREA tags are ignored.
  if (Areas->Count() >= 1000) return;
  enum { Rect, Circle, Poly } shape = Rect;
  UString href, target, title;
  std::vector<int> coords;
  // When an attribute repeats, the last one wins, and NOHREF placed after HREF leaves the area
  // without a link.
  for (int i = 0; i < Attrib.Count(); ++i) {
    const TAttribute* a = Attrib.Items(i);
    switch (a->Which) {
      case TitleSy: title = a->Name; break;
      case HrefSy: href = a->Name; break;
      case NoHrefSy: href.clear(); break;
      case TargetSy: target = a->Name; break;
      case ShapeSy: {
        // Only the first four letters count, so "circle" and "circ" both make a circle. Any
        // unknown shape is a rectangle.
        const UString kind = LowerCase(a->Name).substr(0, 4);
        shape = kind == u"circ" ? Circle : kind == u"poly" ? Poly : Rect;
        break;
      }
      case CoordsSy: coords = ParseAreaCoords(a->Name); break;
      default: break;
    }
  }
  // An area with too few coordinates for its shape is dropped, with nothing added to any of the
  // three lists, which keeps their indices aligned.
  const std::size_t needed = shape == Rect ? 4 : shape == Circle ? 3 : 6;
  if (coords.size() < needed) return;
  const TAreaRegion::TShape kind =
      shape == Rect ? TAreaRegion::arRect : shape == Circle ? TAreaRegion::arCircle : TAreaRegion::arPolygon;
  Areas->AddObject(href, new TAreaRegion(kind, coords));
  AreaTargets->Add(target);
  AreaTitles->Add(title);
}

// Areas are tried in the order they were added, and the first that holds the point decides. An
// area without a link answers false and hides any later area under it. A hit replaces URLTarg with
// a new target holding only URL and Target.
bool TMapItem::GetURL(int X, int Y, std::unique_ptr<TUrlTarget>& URLTarg, UString& ATitle) const {
  for (int i = 0; i < Areas->Count(); ++i) {
    const auto* area = static_cast<const TAreaRegion*>(Areas->GetObject(i));
    if (!area->Contains(X, Y)) continue;
    if (Areas->Get(i).empty()) return false;
    URLTarg = std::make_unique<TUrlTarget>();
    URLTarg->URL = Areas->Get(i);
    URLTarg->Target = AreaTargets->Get(i);
    ATitle = AreaTitles->Get(i);
    return true;
  }
  return false;
}

// ---- Buffers ------------------------------------------------------------------------------------

std::unique_ptr<AllocRec> AllocRecCreate(int Size) {
  auto result = std::make_unique<AllocRec>();
  result->ASize = Size;
  // The nothrow form turns an allocation failure into an EAbort instead of bad_alloc. A negative
  // Size allocates zero bytes.
  result->FMemory.reset(new (std::nothrow) Byte[static_cast<std::size_t>(std::max(Size, 0))]);
  if (!result->FMemory) throw EAbort(u"Operation aborted");
  result->Ptr = result->FMemory.get();
  return result;
}

void AllocRecFree(std::unique_ptr<AllocRec>& A) { A.reset(); }

// ---- Text ---------------------------------------------------------------------------------------

const char16_t* WideStrPos(const char16_t* Str, const char16_t* SubStr) {
  // Null arguments and an empty substring both give nil rather than a match at the start.
  if (!Str || !SubStr || !*SubStr) return nullptr;
  const UStringView s(Str), sub(SubStr);
  const std::size_t at = s.find(sub);
  return at == UStringView::npos ? nullptr : Str + at;
}

const char16_t* WideStrScan(const char16_t* Str, char16_t Ch) {
  if (!Str) return nullptr;
  for (const char16_t* p = Str;; ++p) {
    // Checked before the terminator, so searching for 0 returns the terminator's address.
    if (*p == Ch) return p;
    if (*p == 0) return nullptr;
  }
}

const char16_t* WideStrRScan(const char16_t* Str, char16_t Ch) {
  if (!Str) return nullptr;
  const char16_t* found = nullptr;
  for (const char16_t* p = Str;; ++p) {
    // Keeps the last occurrence seen before the terminator; searching for 0 returns the
    // terminator.
    if (*p == Ch) found = p;
    if (*p == 0) return found;
  }
}

int WidePos(const UString& SubStr, const UString& S) { return Pos(SubStr, S); }

bool WideStrEqual(const UString& A, const UString& B) { return A == B; }

// One-based, like Pos: From 1 or less searches the whole string, and 0 means not found, empty
// SubStr or From past the end. For example, "b" in "abab" from 3 gives 4.
int PosFromIndex(const UString& SubStr, const UString& S, int From) {
  if (SubStr.empty()) return 0;
  const std::size_t start = From <= 1 ? 0 : static_cast<std::size_t>(From - 1);
  if (start >= S.size()) return 0;
  const std::size_t at = S.find(SubStr, start);
  return at == UString::npos ? 0 : static_cast<int>(at) + 1;
}

namespace {

// Maps one code point at a time and keeps the string's length in UTF-16 units, so character
// indices kept beside the text stay valid. A mapping that would change between one and two units
// leaves the character as it was.
template <class Map>
UString MapCase(const UString& S, Map map) {
  UString result = S;
  for (std::size_t i = 0; i < result.size(); ++i) {
    const char16_t c = result[i];
    if (QChar::isHighSurrogate(c) && i + 1 < result.size() && QChar::isLowSurrogate(result[i + 1])) {
      const char32_t cp = QChar::surrogateToUcs4(c, result[i + 1]);
      const char32_t mapped = map(cp);
      if (QChar::requiresSurrogates(mapped)) {
        result[i] = QChar::highSurrogate(mapped);
        result[i + 1] = QChar::lowSurrogate(mapped);
      }
      ++i;
    } else {
      const char32_t mapped = map(static_cast<char32_t>(c));
      if (!QChar::requiresSurrogates(mapped)) result[i] = static_cast<char16_t>(mapped);
    }
  }
  return result;
}

}  // namespace

UString HtUpperCase(const UString& S) {
  return MapCase(S, [](char32_t c) { return QChar::toUpper(c); });
}

UString HtLowerCase(const UString& S) {
  // Capital I with dot has only a two-character full mapping; the simple one is "i".
  return MapCase(S, [](char32_t c) { return c == 0x130 ? char32_t(u'i') : QChar::toLower(c); });
}

// Strips spaces and all control characters (codes below 33) from both ends; the middle is left as
// it is.
UString WideTrim(const UString& S) {
  std::size_t b = 0, e = S.size();
  while (b < e && S[b] < 33) ++b;
  while (e > b && S[e - 1] < 33) --e;
  return S.substr(b, e - b);
}

UString ExpandDosFileName(const UString& Name, const UString& Base) {
  UString result = Trim(UrlToDosPath(Name));
  // Only a path with one leading backslash gets Base put in front; a double backslash path and a
  // relative path are kept as they are.
  if (!result.empty() && result[0] == u'\\' && (result.size() < 2 || result[1] != u'\\') && !Base.empty())
    result = Base + result;
  return result;
}

namespace {

// The converter name of a Windows code page.
std::string IconvName(int CodePage) {
  // For example, 28595 gives "ISO-8859-5". Code pages not listed become "CP" plus their number,
  // which iconv_open may reject.
  if (CodePage >= 28591 && CodePage <= 28606) return "ISO-8859-" + std::to_string(CodePage - 28590);
  switch (CodePage) {
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 20932: return "EUC-JP";
    case 50220: return "ISO-2022-JP";
    case 51949: return "EUC-KR";
    case 54936: return "GB18030";
    case 1200: return "UTF-16LE";
    default: return "CP" + std::to_string(CodePage);
  }
}

// Returns false when iconv knows no such converter or the conversion stops, and the caller then
// falls back. The output buffer holds three bytes per UTF-16 unit plus 16.
bool ConvertWithIconv(int CodePage, const UString& W, RawBytes& Out) {
  iconv_t cd = iconv_open(IconvName(CodePage).c_str(), "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in;
  in.reserve(W.size() * 2);
  for (char16_t c : W) {
    in.push_back(static_cast<char>(c & 0xFF));
    in.push_back(static_cast<char>(c >> 8));
  }
  Out.assign(W.size() * 3 + 16, '\0');
  char* inp = in.data();
  std::size_t inLeft = in.size();
  char* outp = Out.data();
  std::size_t outLeft = Out.size();
  bool ok = true;
  while (inLeft > 0) {
    // Success converts all remaining input, so the loop only goes round again after a character
    // has been replaced.
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<std::size_t>(-1)) break;
    if (errno == EILSEQ && outLeft > 0) {
      // A character the code page lacks becomes "?" (a surrogate pair counts once).
      const auto unit = static_cast<char16_t>(static_cast<Byte>(inp[0]) | (static_cast<Byte>(inp[1]) << 8));
      // Skips a whole surrogate pair only when four bytes remain, so a lone high surrogate at the
      // end skips just its own two.
      const std::size_t skip = inLeft >= 4 && QChar::isHighSurrogate(unit) ? 4 : 2;
      inp += skip;
      inLeft -= std::min(skip, inLeft);
      *outp++ = '?';
      --outLeft;
    } else {
      // Any other error, such as a full output buffer, fails the whole conversion.
      ok = errno == EINVAL;  // a lone high surrogate at the end
      break;
    }
  }
  if (ok) {
    std::size_t flushLeft = outLeft;
    // Writes any closing shift sequence that a stateful encoding such as ISO-2022-JP needs at the
    // end.
    iconv(cd, nullptr, nullptr, &outp, &flushLeft);
    outLeft = flushLeft;
  }
  iconv_close(cd);
  if (!ok) return false;
  // Trims the buffer to the bytes actually written.
  Out.resize(Out.size() - outLeft);
  return true;
}

// Lead-byte ranges of the double-byte code pages listed; any other code page has none, so every
// byte stands alone.
bool IsDbcsLeadByte(int CodePage, Byte B) {
  switch (CodePage) {
    case 932: return (B >= 0x81 && B <= 0x9F) || (B >= 0xE0 && B <= 0xFC);
    case 936:
    case 949:
    case 950: return B >= 0x81 && B <= 0xFE;
    case 1361: return (B >= 0x84 && B <= 0xD3) || (B >= 0xD8 && B <= 0xDE) || (B >= 0xE0 && B <= 0xF9);
    default: return false;
  }
}

}  // namespace

RawBytes WideStringToCodePage(int CodePage, const UString& W) {
  if (W.empty()) return RawBytes();
  if (CodePage == 65001) return UnicodeToUTF8(W);
  RawBytes result;
  // Code page 0 and the system code page skip iconv. These, and any failed conversion, go through
  // UnicodeToWin1252 below.
  if (CodePage != 0 && CodePage != static_cast<int>(kSystemAnsiCodePage) && ConvertWithIconv(CodePage, W, result))
    return result;
  RawBytes ansi = UnicodeToWin1252(W);
  // Walks bytes and characters in step, one byte per character, with a surrogate pair taken as one
  // character.
  for (std::size_t i = 0, j = 0; i < ansi.size() && j < W.size(); ++i, ++j) {
    // The system code page, too, shows what it lacks as "?".
    if (static_cast<Byte>(ansi[i]) == 0xBF && W[j] != 0xBF) ansi[i] = '?';
    if (QChar::isHighSurrogate(W[j]) && j + 1 < W.size() && QChar::isLowSurrogate(W[j + 1])) ++j;
  }
  return ansi;
}

// Returns 0 at a terminating zero. In UTF-8, a lead byte gives its sequence length and any other
// byte gives 1. In a double-byte code page, a lead byte followed by a non-zero byte gives 2, so a
// lead byte just before the terminator never takes it along.
int CharByteLength(int CodePage, const char* P) {
  const Byte b = static_cast<Byte>(*P);
  if (b == 0) return 0;
  if (CodePage == 65001) {
    if (b >= 0xC0 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF7) return 4;
    return 1;
  }
  return IsDbcsLeadByte(CodePage, b) && P[1] != 0 ? 2 : 1;
}

// ---- Canvas -------------------------------------------------------------------------------------

namespace {

// Advances of the characters below U+0300 for the last few fonts measured: text in those
// characters is measured by adding them up (with the font's letter and word spacing) instead
// of shaping it, which keeps measuring a page's words cheap. Other text is shaped.
class TAdvanceCache {
 public:
  static constexpr char16_t kLimit = 0x300;
  // The advances for the canvas's font; nil for a device Qt measures differently.
  const std::vector<double>* For(QPainter& DC) {
    // Each entry is keyed by font and device, since the same font measures differently on a
    // printer and on screen.
    const QFont& f = DC.font();
    for (auto& e : FEntries)
      if (e.Device == DC.device() && e.Font == f) return &e.Advances;
    // Keeps at most 16 entries and drops the oldest added first; a hit does not move its entry.
    if (FEntries.size() >= kEntries) FEntries.erase(FEntries.begin());
    TEntry e{f, DC.device(), std::vector<double>(kLimit)};
    // Measured with zero letter and word spacing, since AddedAdvance adds the font's spacing
    // itself.
    QFont plain = f;
    plain.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    plain.setWordSpacing(0);
    const QFontMetricsF metrics(plain, DC.device());
    for (char16_t c = 0; c < kLimit; ++c) e.Advances[c] = metrics.horizontalAdvance(QChar(c));
    FEntries.push_back(std::move(e));
    // The pointer is valid only until the next call to For, which may add or erase entries.
    return &FEntries.back().Advances;
  }

 private:
  struct TEntry {
    QFont Font;
    QPaintDevice* Device;
    std::vector<double> Advances;
  };
  static constexpr std::size_t kEntries = 16;
  std::vector<TEntry> FEntries;
};

TAdvanceCache& Advances() {
  static TAdvanceCache cache;
  return cache;
}

// Control characters and characters from U+0300 up need shaping; their width is not simply a sum
// of advances.
bool AllCached(const char16_t* P, int N) {
  for (int i = 0; i < N; ++i)
    if (P[i] >= TAdvanceCache::kLimit || P[i] < 32) return false;
  return true;
}

// The advance of one character with the font's letter spacing, and its word spacing for a space.
double AddedAdvance(QPainter& DC, const std::vector<double>& A, char16_t C) {
  const QFont& f = DC.font();
  double w = A[C];
  if (f.letterSpacingType() == QFont::AbsoluteSpacing) w += f.letterSpacing();
  if (C == u' ') w += f.wordSpacing();
  return w;
}

}  // namespace

int TextWidthOf(QPainter& DC, const char16_t* P, int N) {
  if (N <= 0) return 0;
  // The sum is rounded once at the end, not per character. The fast path applies only when the
  // font's letter spacing is absolute.
  if (AllCached(P, N) && DC.font().letterSpacingType() == QFont::AbsoluteSpacing) {
    const std::vector<double>& a = *Advances().For(DC);
    double w = 0;
    for (int i = 0; i < N; ++i) w += AddedAdvance(DC, a, P[i]);
    return static_cast<int>(Round(w));
  }
  const QFontMetricsF metrics(DC.font(), DC.device());
  return static_cast<int>(Round(metrics.horizontalAdvance(ToQString(P, N))));
}

// Returns how many leading units of P fit within MaxExtent, and sets Width to their width. Nothing
// fits when MaxExtent or N is zero or negative.
int FitText(QPainter& DC, const char16_t* P, int N, int MaxExtent, int& Width) {
  Width = 0;
  if (MaxExtent <= 0 || N <= 0) return 0;
  if (PlatformIsWin9x) {
    // Bisection over whole-run widths.
    int lo = 0, hi = N;
    while (lo < hi) {
      // Rounding mid up makes lo grow on every step that fits. For example, ten characters of 5
      // pixels each with MaxExtent 50 try 5, 8, 9 and 10, and stop at the exact width 50 with all
      // ten.
      const int mid = (lo + hi + 1) / 2;
      const int w = TextWidthOf(DC, P, mid);
      if (w == MaxExtent) {
        lo = mid;
        break;
      }
      if (w < MaxExtent)
        lo = mid;
      else
        hi = mid - 1;
    }
    Width = TextWidthOf(DC, P, lo);
    return lo;
  }
  if (AllCached(P, N) && DC.font().letterSpacingType() == QFont::AbsoluteSpacing) {
    const std::vector<double>& a = *Advances().For(DC);
    double w = 0;
    int count = 0;
    for (int i = 0; i < N; ++i) {
      w += AddedAdvance(DC, a, P[i]);
      // Rounds the running sum after each character. With 6.4-pixel advances and MaxExtent 20,
      // three characters fit (6, 13, 19) and the fourth, at 26, does not.
      const int rounded = static_cast<int>(Round(w));
      if (rounded > MaxExtent) break;
      count = i + 1;
      Width = rounded;
    }
    return count;
  }
  // One layout of the run gives the cumulative width after every character.
  QTextLayout layout(ToQString(P, N), DC.font(), DC.device());
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  // No line means nothing could be laid out, and nothing fits.
  if (!line.isValid()) return 0;
  int count = 0;
  for (int i = 1; i <= N; ++i) {
    // A position between the halves of a surrogate pair is skipped, so a pair fits whole or not at
    // all.
    if (i < N && QChar::isHighSurrogate(P[i - 1]) && QChar::isLowSurrogate(P[i])) continue;
    // cursorToX(i) is the X after the first i units, with the kerning and shaping of the whole
    // run.
    const int w = static_cast<int>(Round(line.cursorToX(i)));
    if (w > MaxExtent) break;
    count = i;
    Width = w;
  }
  return count;
}

// The rectangle is given by its edges. Text wraps at words inside it, aligned to the top left.
void DrawWrappedText(QPainter& Canvas, int X1, int Y1, int X2, int Y2, const UString& Text) {
  Canvas.drawText(QRect(X1, Y1, X2 - X1, Y2 - Y1), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                  QString::fromStdU16String(Text));
}

void FillRectColor(QPainter& Canvas, int X1, int Y1, int X2, int Y2, TColor Color) {
  const QBrush old = Canvas.brush();
  Canvas.setBrush(ToQColor(Color));
  // Fills with the brush just set, then puts the caller's brush back.
  Canvas.fillRect(QRect(X1, Y1, X2 - X1, Y2 - Y1), Canvas.brush());
  Canvas.setBrush(old);
}

void FormControlFrame(QPainter& Canvas, int X1, int Y1, int X2, int Y2, bool Raised, bool PrintMonoBlack,
                      bool Disabled, TColor Color) {
  // The plain black outline is used only when printing in black on a one-bit device.
  const bool mono = PrintMonoBlack && Canvas.device() && Canvas.device()->depth() == 1;
  const QPen oldPen = Canvas.pen();
  const QBrush oldBrush = Canvas.brush();
  // The right and bottom edges move in by one before the width and height are taken. For example,
  // X1 0 and X2 10 give a width of 9, and nothing is painted when that is zero or less.
  --X2;
  --Y2;
  const int w = X2 - X1, h = Y2 - Y1;
  if (w > 0 && h > 0) {
    // A disabled control gets the button-face fill, except in mono, where Color is always used.
    Canvas.fillRect(QRect(X1, Y1, w, h), ToQColor(Disabled && !mono ? clBtnFace : Color));
    if (mono) {
      const QColor black(Qt::black);
      Canvas.fillRect(QRect(X1, Y1, w, 1), black);
      Canvas.fillRect(QRect(X1, Y2 - 1, w, 1), black);
      Canvas.fillRect(QRect(X1, Y1, 1, h), black);
      Canvas.fillRect(QRect(X2 - 1, Y1, 1, h), black);
    } else {
      const QColor topLeft = ToQColor(Raised ? clSilver : clBtnShadow);
      const QColor bottomRight = ToQColor(Raised ? clBtnShadow : clSilver);
      // The bevel is two pixels thick, less when the box is smaller. Raised puts silver at the top
      // left and shadow at the bottom right; sunken swaps them.
      const int t = std::min({2, w, h});
      Canvas.fillRect(QRect(X1, Y1, w, t), topLeft);
      Canvas.fillRect(QRect(X1, Y1, t, h), topLeft);
      Canvas.fillRect(QRect(X1, Y2 - t, w, t), bottomRight);
      Canvas.fillRect(QRect(X2 - t, Y1, t, h), bottomRight);
    }
  }
  Canvas.setPen(oldPen);
  Canvas.setBrush(oldBrush);
}

// Scales the edges, not the size, so rectangles that share an edge still share it after rounding.
// For example, x 2 and width 4 with factor 1.5 give edges 3 and 9, so the width is 6.
QRect ScaleRect(const QRect& R, double FX, double FY) {
  const int l = static_cast<int>(Round(R.x() * static_cast<Extended>(FX)));
  const int t = static_cast<int>(Round(R.y() * static_cast<Extended>(FY)));
  const int r = static_cast<int>(Round((R.x() + R.width()) * static_cast<Extended>(FX)));
  const int b = static_cast<int>(Round((R.y() + R.height()) * static_cast<Extended>(FY)));
  return QRect(l, t, r - l, b - t);
}

void CanvasToDeviceRect(QPainter& Canvas, const QRect& ARect, bool Printing, QRect& R) {
  const QRect window = Canvas.window();
  R = ARect.translated(-window.x(), -window.y());
  // Scales only while printing, by viewport over window size; an empty window leaves the rectangle
  // unscaled.
  if (Printing && window.width() != 0 && window.height() != 0) {
    const QRect viewport = Canvas.viewport();
    R = ScaleRect(R, static_cast<double>(viewport.width()) / window.width(),
                  static_cast<double>(viewport.height()) / window.height());
  }
}

std::unique_ptr<QRegion> GetClipRgn(QPainter& Canvas) {
  if (!Canvas.hasClipping()) return nullptr;
  // Mapped through the painter's transforms into device coordinates, so it can be applied again
  // with transforms off, as SelectClipRgn does.
  return std::make_unique<QRegion>(Canvas.combinedTransform().map(Canvas.clipRegion()));
}

void SelectClipRgn(QPainter& Canvas, const QRegion* Rgn) {
  // A nil region turns clipping off rather than clipping everything away.
  if (!Rgn) {
    Canvas.setClipping(false);
    return;
  }
  const bool world = Canvas.worldMatrixEnabled(), view = Canvas.viewTransformEnabled();
  // With both transforms off, the region is taken in device coordinates. Both transforms are
  // switched back on afterwards, in reverse order.
  Canvas.setWorldMatrixEnabled(false);
  Canvas.setViewTransformEnabled(false);
  Canvas.setClipRegion(*Rgn);
  Canvas.setViewTransformEnabled(view);
  Canvas.setWorldMatrixEnabled(world);
}

// OldRgn receives the previous clip, which is nil when there was none. The caller restores it with
// SelectClipRgn, and NewRgn owns the region now in force.
void ClipToRect(QPainter& Canvas, const QRect& ARect, bool Printing, std::unique_ptr<QRegion>& OldRgn,
                std::unique_ptr<QRegion>& NewRgn) {
  OldRgn = GetClipRgn(Canvas);
  QRect device;
  CanvasToDeviceRect(Canvas, ARect, Printing, device);
  NewRgn = std::make_unique<QRegion>(device);
  // The new clip never grows past the old one.
  if (OldRgn) *NewRgn = NewRgn->intersected(*OldRgn);
  SelectClipRgn(Canvas, NewRgn.get());
}
