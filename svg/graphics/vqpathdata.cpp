/*
 * Stores a path as a flat list of entries (move, line, curve, close), each with one point, and
 * builds it either from calls or from SVG path text. A cubic takes three consecutive curve entries
 * (first control, second control, end), and its start is the point of the entry just before them.
 * Editing methods end in Changed, which drops the cached bounds, length, distances and polygons
 * and fires OnChanged; BeginUpdate holds this back until the matching EndUpdate. TVQPathParser
 * feeds text into the path through the same building methods. Polygons sampled from the entries
 * drive length and hit tests, and GetData, WritePath and ReadPath give the text and binary forms.
 */
#include "svg/graphics/vqpathdata.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>

namespace {

constexpr double kPi = std::numbers::pi;

// Curves in polygons, lengths and hit tests: about one segment per half unit of length,
// at least 8 and at most 256 per curve.
constexpr double kPolygonStep = 0.5;
constexpr int kMinCurveSegments = 8;
constexpr int kMaxCurveSegments = 256;
// Flatten never makes more points than this from one curve.
constexpr int kMaxFlattenPoints = 4096;

bool Finite(TPointF p) { return std::isfinite(p.X) && std::isfinite(p.Y); }

TPointF Add(TPointF a, TPointF b) { return {a.X + b.X, a.Y + b.Y}; }

TPointF Mid(TPointF a, TPointF b) { return {(a.X + b.X) / 2, (a.Y + b.Y) / 2}; }

// A cubic Bezier in power form.
struct Cubic {
  // Power-form coefficients: x(t) = ((ax t + bx) t + cx) t + x0, and the same in y.
  double ax, bx, cx, x0, ay, by, cy, y0;
  // Converts the control points to power form in double. For p0=(0,0), p1=(1,0), p2=(2,0),
  // p3=(3,0): cx=3, bx=3·1−3=0, ax=3−0−3−0=0, so x(t)=3t, a straight line at even speed.
  Cubic(TPointF p0, TPointF p1, TPointF p2, TPointF p3) {
    cx = 3.0 * (double(p1.X) - p0.X);
    bx = 3.0 * (double(p2.X) - p1.X) - cx;
    ax = double(p3.X) - p0.X - cx - bx;
    x0 = p0.X;
    cy = 3.0 * (double(p1.Y) - p0.Y);
    by = 3.0 * (double(p2.Y) - p1.Y) - cy;
    ay = double(p3.Y) - p0.Y - cy - by;
    y0 = p0.Y;
  }
  // Horner evaluation in double, rounded to float only at the end.
  TPointF At(double t) const {
    return {static_cast<float>(((ax * t + bx) * t + cx) * t + x0),
            static_cast<float>(((ay * t + by) * t + cy) * t + y0)};
  }
  // Sum of the five chords between t = 0, 0.2, ..., 1.
  double ApproxLength() const {
    double len = 0;
    TPointF prev = At(0);
    for (int i = 1; i <= 5; ++i) {
      // Chords are never longer than the curve between their ends, so this length tends to fall
      // short on strongly bent curves.
      TPointF p = At(i / 5.0);
      len += std::hypot(double(p.X) - prev.X, double(p.Y) - prev.Y);
      prev = p;
    }
    return len;
  }
};

// Appends the points of a cubic after its start: n segments, the last point exactly p3.
void SampleCubic(TPointF p0, TPointF p1, TPointF p2, TPointF p3, TVQPoints& out) {
  Cubic c(p0, p1, p2, p3);
  const double len = c.ApproxLength();
  int n = kMinCurveSegments;
  // Segment count from the estimated length: 10 units gives ceil(20)=20 segments, 1 unit gives 2
  // and is raised to 8, 500 units gives 1000 and is cut to 256. A non-finite length keeps 8.
  if (std::isfinite(len)) n = static_cast<int>(std::clamp(std::ceil(len / kPolygonStep), double(kMinCurveSegments), double(kMaxCurveSegments)));
  // Starts at k=1 because the caller already holds the start point, and ends before k=n so the
  // final point can be p3 itself rather than a rounded evaluation.
  for (int k = 1; k < n; ++k) out.push_back(c.At(double(k) / n));
  out.push_back(p3);
}

// ---- number reading -------------------------------------------------------------------------

// Converts an SVG number token ("+" allowed in front) to a finite float.
bool TokenToFloat(const std::string& token, float& value) {
  const char* first = token.data();
  const char* last = first + token.size();
  // from_chars takes no leading '+', so it is stripped here. A second sign after it ("+-5", "++5")
  // is refused, since from_chars would otherwise accept the '-'.
  if (first != last && *first == '+') {
    ++first;
    if (first != last && (*first == '+' || *first == '-')) return false;
  }
  if (first == last) return false;
  double d = 0;
  auto res = std::from_chars(first, last, d, std::chars_format::general);
  // The whole token must be consumed: "1e" reads only "1" and therefore fails.
  if (res.ptr != last) return false;
  // "1e-400" counts as an underflow and becomes 0. "1e400", or an out-of-range token without a
  // negative exponent, fails.
  if (res.ec == std::errc::result_out_of_range) {
    // Underflow reads as zero, overflow fails.
    auto e = token.find_first_of("eE");
    if (e == std::string::npos || e + 1 >= token.size() || token[e + 1] != '-') return false;
    d = 0;
  } else if (res.ec != std::errc()) {
    return false;
  }
  // Finite in double but too large for float (for example 1e39) fails, so the cast below never
  // yields infinity.
  if (std::fabs(d) > std::numeric_limits<float>::max()) return false;
  value = static_cast<float>(d);
  return true;
}

}  // namespace

// Reads SVG path data into a path. Every command runs under its own guard: a failure
// abandons the command (keeping what it added) and reading goes on.
class TVQPathParser {
 public:
  // Tabs, newlines and carriage returns become spaces, so the rest of the parser only has to skip
  // u' '.
  TVQPathParser(TVQPathData& path, const UString& text) : path_(path), s_(text) {
    for (char16_t& ch : s_)
      if (ch == u'\t' || ch == u'\n' || ch == u'\r') ch = u' ';
  }

  // Each pass skips blanks, then gathers a run of command letters and processes each in turn. With
  // no letter but text left, the previous command repeats implicitly. Reading stops when a pass
  // makes no progress or Process reports that the path is invalid.
  void Run() {
    const std::size_t len = s_.size();
    char16_t previous = 0;
    while (p_ < len) {
      const std::size_t start = p_;
      SkipBlanks();
      std::u16string run;
      while (p_ < len && IsCommand(s_[p_])) run += s_[p_++];
      if (!run.empty()) {
        for (char16_t cmd : run) {
          if (!Process(cmd)) return;
          previous = cmd;
        }
      } else if (p_ < len && previous != 0) {
        // A close takes no arguments: anything after it but a command is an error.
        if (previous == u'z' || previous == u'Z') break;
        // Implicit repetition covers commands that read a single argument group: in "H1 2", the
        // "2" runs H again.
        if (!Process(previous)) return;
      }
      // No progress means unreadable text (for example "M0 0 #"), and parsing ends there to avoid
      // looping forever.
      if (p_ == start) break;
    }
  }

 private:
  // Thrown to abandon the current command; caught only in Process.
  struct Failure {};

  static bool IsCommand(char16_t ch) {
    static constexpr char16_t kCommands[] = u"zmlchvsqtaZMLCHVSQTA";
    // The length 20 leaves out the terminating zero, so a zero character is never a command.
    return ch < 128 && std::char_traits<char16_t>::find(kCommands, 20, ch) != nullptr;
  }
  static bool IsAsciiDigit(char16_t ch) { return ch >= u'0' && ch <= u'9'; }

  bool AtEnd() const { return p_ >= s_.size(); }
  void SkipBlanks() {
    while (!AtEnd() && s_[p_] == u' ') ++p_;
  }
  // Blanks and at most one comma.
  void SeparatorSkip() {
    SkipBlanks();
    if (!AtEnd() && s_[p_] == u',') {
      ++p_;
      SkipBlanks();
    }
  }
  void SkipBlanksAndCommas() {
    while (!AtEnd() && (s_[p_] == u' ' || s_[p_] == u',')) ++p_;
  }

  // Greedy token: a sign only at the start or right after an exponent letter, digits, and one dot
  // before any exponent. "1.5.5" therefore reads 1.5 and leaves ".5" for the next number, and
  // "-1-2" reads -1, then -2.
  float Number() {
    SeparatorSkip();
    std::string token;
    bool dot = false, exponent = false;
    while (!AtEnd()) {
      const char16_t ch = s_[p_];
      const char last = token.empty() ? '\0' : token.back();
      if (ch == u'e' || ch == u'E') {
        exponent = true;
      } else if ((ch == u'+' || ch == u'-') && (last == 'e' || last == 'E')) {
      } else if ((ch == u'-' || ch == u'+') && token.empty()) {
      } else if (IsAsciiDigit(ch)) {
      } else if (ch == u'.' && !dot && !exponent) {
        dot = true;
      } else {
        break;
      }
      token += static_cast<char>(ch);
      ++p_;
    }
    SeparatorSkip();
    float value;
    // An empty or malformed token, such as one at a letter or at the end of the text, abandons the
    // command.
    if (!TokenToFloat(token, value)) throw Failure{};
    return value;
  }

  TPointF Point() {
    // The end check comes before commas are skipped, so a trailing comma still lets Number fail on
    // an empty token.
    if (AtEnd()) throw Failure{};  // a coordinate pair cut off by the end of the text
    SkipBlanksAndCommas();
    const float x = Number();
    SkipBlanksAndCommas();
    const float y = Number();
    SkipBlanksAndCommas();
    return {x, y};
  }

  // Arc flags take a single digit, so "0110" reads as two flags and the number 10.
  bool Flag() {
    SeparatorSkip();
    std::string token;
    while (!AtEnd()) {
      const char16_t ch = s_[p_];
      if (IsAsciiDigit(ch)) {
        token += static_cast<char>(ch);
        ++p_;
        break;
      }
      // A '-' or '.' is gathered before the single digit. "-1" and ".1" then read as numbers that
      // are not 1, so they count as false flags, while a lone "-" fails.
      if ((ch == u'-' && token.empty()) || ch == u'.') {
        token += static_cast<char>(ch);
        ++p_;
        continue;
      }
      break;
    }
    SeparatorSkip();
    float value;
    if (!TokenToFloat(token, value)) throw Failure{};
    // Only a value of exactly 1 sets the flag.
    return value == 1;
  }

  // A command repeats within itself while the next text starts a number.
  bool Repeats() const {
    // Point and Number already skip trailing separators, so this looks only at the next character
    // left after them.
    if (AtEnd()) return false;
    const char16_t ch = s_[p_];
    return IsDigitChar(ch) || ch == u'-' || ch == u'+' || ch == u'.';
  }

  // Catches overflow from relative offsets: 3e38 added to 3e38 in float gives infinity, and the
  // command is abandoned before anything is added.
  static void Check(std::initializer_list<TPointF> points) {
    for (TPointF p : points)
      if (!Finite(p)) throw Failure{};
  }

  // After a close this is the subpath start, because ClosePath stores FStartPoint in the close
  // entry.
  TPointF Current() const { return path_.LastPoint(); }

  // Returns false when the parse has to stop.
  bool Process(char16_t cmd) {
    // Path data begins with a move; anything else makes the whole path invalid.
    if (path_.Count() == 0 && cmd != u'M' && cmd != u'm') return false;
    const bool rel = cmd >= u'a';
    // Lowercase ASCII letters lie 32 above uppercase, so 'l' maps to 'L' and 'z' to 'Z'.
    const char16_t upper = rel ? static_cast<char16_t>(cmd - 32) : cmd;
    const bool quadratic = upper == u'Q' || upper == u'T';
    // Any command other than Q or T drops the control point that T would reflect.
    if (!quadratic) quadValid_ = false;
    const bool smooth = upper == u'C' || upper == u'S';
    try {
      switch (upper) {
        case u'M': {
          TPointF p = Point();
          // Relative coordinates are offsets from the point of the last entry.
          if (rel) p = Add(p, Current());
          Check({p});
          path_.MoveTo(p);
          while (Repeats()) LineTo(rel);
          break;
        }
        case u'L':
          // do/while: at least one coordinate pair is required, and a missing one abandons the
          // command.
          do LineTo(rel);
          while (Repeats());
          break;
        case u'H': {
          const float x = Number();
          TPointF p{rel ? Current().X + x : x, Current().Y};
          Check({p});
          path_.LineTo(p);
          break;
        }
        case u'V': {
          const float y = Number();
          TPointF p{Current().X, rel ? Current().Y + y : y};
          Check({p});
          path_.LineTo(p);
          break;
        }
        case u'C':
          do {
            // The three declarators initialise in order, so points are read as c1, c2, e. Relative
            // offsets all use the current point from before this curve is added.
            TPointF c1 = Point(), c2 = Point(), e = Point();
            if (rel) {
              const TPointF o = Current();
              c1 = Add(c1, o);
              c2 = Add(c2, o);
              e = Add(e, o);
            }
            Check({c1, c2, e});
            path_.CurveTo(c1, c2, e);
            lastWasCubic_ = true;
          } while (Repeats());
          break;
        case u'S':
          do {
            TPointF c2 = Point(), e = Point();
            const TPointF o = Current();
            if (rel) {
              c2 = Add(c2, o);
              e = Add(e, o);
            }
            // Only a curve of C or S gives a control point to mirror.
            TPointF c1 = o;
            // The reflected point is the previous curve's second control, found two entries back.
            // With o=(10,10) and that control at (8,6), c1 becomes (12,14). Without a preceding C
            // or S curve, c1 stays at the current point.
            if (lastWasCubic_ && path_.Count() >= 3 && path_.Entries().back().Kind == ppCurveTo) {
              const TPointF prev = path_.GetPoint(path_.Count() - 2).Point;
              c1 = {2 * o.X - prev.X, 2 * o.Y - prev.Y};
            }
            Check({c1, c2, e});
            path_.CurveTo(c1, c2, e);
            lastWasCubic_ = true;
          } while (Repeats());
          break;
        case u'Q':
          // Reset again here so that a Q which fails at once does not leave an older control for
          // T.
          quadValid_ = false;
          do {
            const TPointF p0 = Current();
            TPointF q = Point(), e = Point();
            if (rel) {
              q = Add(q, p0);
              e = Add(e, p0);
            }
            Quadratic(p0, q, e);
          } while (Repeats());
          break;
        case u'T':
          do {
            const TPointF p0 = Current();
            TPointF e = Point();
            if (rel) e = Add(e, p0);
            // Reflection of the last quadratic control through the current point: control (2,4)
            // with the current point at (4,4) gives (6,4). With no valid control, q is the current
            // point and the curve runs straight.
            const TPointF q = quadValid_ ? TPointF{2 * p0.X - lastControl_.X, 2 * p0.Y - lastControl_.Y} : p0;
            Quadratic(p0, q, e);
          } while (Repeats());
          break;
        case u'A': {
          // Argument order is radii, x-axis rotation in degrees, large-arc flag, sweep flag, end
          // point.
          const TPointF radius = Point();
          const float rotation = Number();
          const bool largeArc = Flag();
          const bool sweep = Flag();
          TPointF e = Point();
          const TPointF start = Current();
          if (rel) e = Add(e, start);
          Check({e});
          // A false result from AddSvgArc abandons the command without adding entries.
          if (!path_.AddSvgArc(start, radius, rotation, largeArc, sweep, e)) throw Failure{};
          break;
        }
        case u'Z':
          path_.ClosePath();
          break;
      }
    } catch (const Failure&) {
    }
    // The cubic mark survives only C and S, and is cleared after every other command, whether it
    // worked or failed.
    if (!smooth) lastWasCubic_ = false;
    // Failures inside a command never stop parsing; only a non-move first command does.
    return true;
  }

  void LineTo(bool rel) {
    TPointF p = Point();
    if (rel) p = Add(p, Current());
    Check({p});
    path_.LineTo(p);
  }

  void Quadratic(TPointF p0, TPointF q, TPointF e) {
    // Raises the quadratic to a cubic by placing each control two thirds of the way toward q:
    // p0=(0,0), q=(3,3), e=(6,0) gives c1=(2,2) and c2=(4,2).
    const TPointF c1{p0.X + (q.X - p0.X) * 2 / 3, p0.Y + (q.Y - p0.Y) * 2 / 3};
    const TPointF c2{e.X + (q.X - e.X) * 2 / 3, e.Y + (q.Y - e.Y) * 2 / 3};
    Check({q, c1, c2, e});
    path_.CurveTo(c1, c2, e);
    // Kept in absolute coordinates so that T can reflect it through the next current point.
    lastControl_ = q;
    quadValid_ = true;
  }

  TVQPathData& path_;
  // A private copy of the text with whitespace normalised; p_ is the read position in it.
  UString s_;
  std::size_t p_ = 0;
  TPointF lastControl_;
  bool quadValid_ = false;
  bool lastWasCubic_ = false;
};

// ---- change control -----------------------------------------------------------------------------

void TVQPathData::EndUpdate() {
  // The counter never drops below zero, and an unmatched EndUpdate still triggers Changed.
  if (FUpdateCount > 0) --FUpdateCount;
  if (FUpdateCount == 0) Changed();
}

void TVQPathData::Changed() {
  // While updates are held this does nothing; EndUpdate reaching zero performs it once for the
  // whole batch.
  if (FUpdateCount > 0) return;
  FRecalcBounds = true;
  // Zero marks the length as not computed; GetLength recomputes on that value.
  FLength = 0;
  FDistances.clear();
  FPolygons.clear();
  FPolygonsValid = false;
  if (OnChanged) OnChanged(this);
}

void TVQPathData::Clear() {
  FPathData.clear();
  Changed();
}

void TVQPathData::Assign(const TObject* source) {
  if (auto* src = dynamic_cast<const TVQPathData*>(source)) {
    if (src == this) return;
    FPathData = src->FPathData;
    FFillMode = src->FFillMode;
    FFormatStr = src->FFormatStr;
    FStartPoint = src->FStartPoint;
    // Changed runs before the caches are copied, so it clears only this object's own caches, and
    // the source's length, distances and polygons are then taken over instead of being rebuilt.
    Changed();
    FLength = src->FLength;
    FDistances = src->FDistances;
    FPolygons = src->FPolygons;
    FPolygonsValid = src->FPolygonsValid;
    return;
  }
  // Any other source type is left to the base class.
  TVQPersistent::Assign(source);
}

void TVQPathData::Append(const TVQPathData& source) {
  // An empty target takes the source whole through Assign, including fill mode, format string and
  // start point.
  if (FPathData.empty()) {
    Assign(&source);
    return;
  }
  if (&source == this) {
    // Inserting a vector's own range into itself is not allowed, so self-append goes through a
    // copy.
    std::vector<TVQPathPoint> copy = FPathData;
    FPathData.insert(FPathData.end(), copy.begin(), copy.end());
  } else {
    FPathData.insert(FPathData.end(), source.FPathData.begin(), source.FPathData.end());
  }
  Changed();
}

const TVQPathPoint& TVQPathData::GetPoint(int index) const {
  if (index < 0 || index >= Count())
    throw EListError(u"Listenindex au\u00DFerhalb des g\u00FCltigen Bereichs (" + VQIntToText(index) + u")");
  return FPathData[static_cast<std::size_t>(index)];
}

bool TVQPathData::IsEmpty() {
  if (FPathData.empty()) return true;
  const TRectF b = GetBounds();
  return b.Width() * b.Height() == 0;
}

// ---- building -----------------------------------------------------------------------------------

void TVQPathData::MoveTo(TPointF p) {
  // The move point is remembered as the point a later ClosePath returns to.
  Add(ppMoveTo, p);
  FStartPoint = p;
  Changed();
}

void TVQPathData::MoveToRel(TPointF p) { MoveTo(::Add(p, LastPoint())); }

void TVQPathData::LineTo(TPointF p) {
  Add(ppLineTo, p);
  Changed();
}

void TVQPathData::LineToRel(TPointF p) { LineTo(::Add(p, LastPoint())); }

void TVQPathData::HLineTo(float x) { LineTo({x, LastPoint().Y}); }

void TVQPathData::HLineToRel(float x) { LineTo({LastPoint().X + x, LastPoint().Y}); }

void TVQPathData::VLineTo(float y) { LineTo({LastPoint().X, y}); }

void TVQPathData::VLineToRel(float y) { LineTo({LastPoint().X, LastPoint().Y + y}); }

void TVQPathData::CurveTo(TPointF c1, TPointF c2, TPointF end) {
  Add(ppCurveTo, c1);
  Add(ppCurveTo, c2);
  Add(ppCurveTo, end);
  Changed();
}

void TVQPathData::CurveToRel(TPointF c1, TPointF c2, TPointF end) {
  const TPointF o = LastPoint();
  CurveTo(::Add(c1, o), ::Add(c2, o), ::Add(end, o));
}

void TVQPathData::SmoothCurveTo(TPointF c2, TPointF end) {
  const TPointF o = LastPoint();
  TPointF c1 = o;
  // Unlike the parser, this reflects any trailing curve entry and does not check which command
  // produced it.
  if (FPathData.size() >= 3 && FPathData.back().Kind == ppCurveTo) {
    const TPointF prev = FPathData[FPathData.size() - 2].Point;
    c1 = {2 * o.X - prev.X, 2 * o.Y - prev.Y};
  }
  CurveTo(c1, c2, end);
}

void TVQPathData::SmoothCurveToRel(TPointF c2, TPointF end) {
  const TPointF o = LastPoint();
  SmoothCurveTo(::Add(c2, o), ::Add(end, o));
}

void TVQPathData::ClosePath() {
  // A close entry carries the subpath start, so LastPoint after a close is that start.
  Add(ppClose, FStartPoint);
  Changed();
}

void TVQPathData::AddEllipse(const TRectF& r) {
  // The usual factor 4(√2−1)/3 for approximating a quarter ellipse with one cubic.
  constexpr float kappa = 0.5522847498f;
  const float cx = r.Left + (r.Right - r.Left) / 2, cy = r.Top + (r.Bottom - r.Top) / 2;
  const float kx = (r.Right - r.Left) / 2 * kappa, ky = (r.Bottom - r.Top) / 2 * kappa;
  BeginUpdate();
  // Starts at the middle of the left edge and adds four quarter curves through top, right and
  // bottom back to the start. It adds no close entry.
  MoveTo({r.Left, cy});
  CurveTo({r.Left, cy - ky}, {cx - kx, r.Top}, {cx, r.Top});
  CurveTo({cx + kx, r.Top}, {r.Right, cy - ky}, {r.Right, cy});
  CurveTo({r.Right, cy + ky}, {cx + kx, r.Bottom}, {cx, r.Bottom});
  CurveTo({cx - kx, r.Bottom}, {r.Left, cy + ky}, {r.Left, cy});
  EndUpdate();
}

void TVQPathData::AddRectangle(const TRectF& r) {
  BeginUpdate();
  MoveTo({r.Left, r.Top});
  LineTo({r.Right, r.Top});
  LineTo({r.Right, r.Bottom});
  LineTo({r.Left, r.Bottom});
  ClosePath();
  EndUpdate();
}

// One corner from tangent point a over corner point k to tangent point b.
void TVQPathData::AddCorner(TPointF a, TPointF k, TPointF b, bool shaped, TVQCornerType type) {
  if (!shaped) {
    LineTo(k);
    LineTo(b);
    return;
  }
  // For a=(0,10), k=(0,0), b=(10,0), inner is (10,10): the corner point reflected across the line
  // from a to b.
  const TPointF inner{a.X + b.X - k.X, a.Y + b.Y - k.Y};  // the corner mirrored inwards
  switch (type) {
    case ctRound:
      // The controls sit halfway between each tangent point and the corner.
      CurveTo(Mid(a, k), Mid(b, k), b);
      break;
    case ctBevel:
      LineTo(b);
      break;
    case ctInnerRound:
      CurveTo(Mid(a, inner), Mid(b, inner), b);
      break;
    case ctInnerLine:
      LineTo(Mid(a, inner));
      LineTo(Mid(b, inner));
      LineTo(b);
      break;
  }
}

void TVQPathData::AddRectangle(const TRectF& r, float xRadius, float yRadius, TVQCorners corners,
                               TVQCornerType cornerType) {
  const float w = r.Width(), h = r.Height();
  float rx = xRadius, ry = yRadius;
  // Radii larger than half the side are cut: width 10 with rx 8 gives rx 5.
  if (w - 2 * rx < 0) rx = w / 2;
  if (h - 2 * ry < 0) ry = h / 2;
  const float L = r.Left, T = r.Top, R = r.Right, B = r.Bottom;
  BeginUpdate();
  // Begins just below the top-left corner and runs along top, right, bottom and left edges, with
  // each corner shaped only if its flag is set in corners.
  MoveTo({L, T + ry});
  AddCorner({L, T + ry}, {L, T}, {L + rx, T}, corners.test(crTopLeft), cornerType);
  LineTo({R - rx, T});
  AddCorner({R - rx, T}, {R, T}, {R, T + ry}, corners.test(crTopRight), cornerType);
  LineTo({R, B - ry});
  AddCorner({R, B - ry}, {R, B}, {R - rx, B}, corners.test(crBottomRight), cornerType);
  LineTo({L + rx, B});
  AddCorner({L + rx, B}, {L, B}, {L, B - ry}, corners.test(crBottomLeft), cornerType);
  ClosePath();
  EndUpdate();
}

// The start point (as a move entry) and the curves of an arc; angles in radians.
void TVQPathData::AddArcSegments(TPointF center, TPointF radius, double startAngle, double sweepAngle,
                                 std::vector<TVQPathPoint>& out) const {
  constexpr double twoPi = 2 * kPi;
  // Removes whole turns, keeping the start angle between −2π and 2π.
  startAngle -= twoPi * std::trunc(startAngle / twoPi);
  sweepAngle = std::clamp(sweepAngle, -twoPi, twoPi);
  // The negated comparison also returns for a NaN sweep, because clamp passes NaN through.
  if (!(std::fabs(sweepAngle) >= 1e-10)) return;
  const double total = std::fabs(sweepAngle);
  const double sign = sweepAngle < 0 ? -1 : 1;
  // Rotates a unit-circle point by rot, then scales by the radii about the center, so the ellipse
  // axes stay aligned with x and y.
  auto map = [&](double x, double y, double rot) -> TPointF {
    const double cr = std::cos(rot), sr = std::sin(rot);
    const double rx = x * cr - y * sr, ry = x * sr + y * cr;
    return {static_cast<float>(center.X + radius.X * rx), static_cast<float>(center.Y + radius.Y * ry)};
  };
  double alpha = startAngle;
  for (int k = 0;; ++k) {
    // Segments are quarter turns; the last takes the rest once no more than about 0.01 rad beyond
    // a quarter remains. A sweep of 3π/2 gives three quarters, and π/2+0.005 gives one segment of
    // 1.576 rad.
    const bool last = !((k + 1) * kPi / 2 < total - 0.01);
    const double beta = last ? sign * (total - k * kPi / 2) : sign * kPi / 2;
    // Each segment is a unit arc from −h to h around its bisector rot. Its controls lie on the end
    // tangents at distance 4/3·tan(h/2), which is what kk and y1 compute.
    const double h = beta / 2, c = std::cos(h), s = std::sin(h);
    const double kk = 4 * (1 - c) / 3;
    const double y1 = s - c * kk / s;
    const double rot = alpha + h;
    // Only the first segment emits its start, as a move entry; later segments start where the
    // previous one ended.
    if (k == 0) out.push_back({ppMoveTo, map(c, -s, rot)});
    out.push_back({ppCurveTo, map(c + kk, -y1, rot)});
    out.push_back({ppCurveTo, map(c + kk, y1, rot)});
    out.push_back({ppCurveTo, map(c, s, rot)});
    alpha += beta;
    if (last) break;
  }
}

void TVQPathData::AddArc(TPointF center, TPointF radius, float startAngle, float sweepAngle) {
  std::vector<TVQPathPoint> arc;
  AddArcSegments(center, radius, startAngle * kPi / 180, sweepAngle * kPi / 180, arc);
  if (arc.empty()) return;
  BeginUpdate();
  // The arc joins the current point with a line, or starts an empty path with a move. Its own move
  // entry is skipped, and EndUpdate supplies the Changed for the direct insert.
  if (FPathData.empty())
    MoveTo(arc[0].Point);
  else
    LineTo(arc[0].Point);
  FPathData.insert(FPathData.end(), arc.begin() + 1, arc.end());
  EndUpdate();
}

// An SVG elliptic arc from start to end, converted to cubic curves. Returns false when
// the arithmetic breaks down (the arc then adds nothing).
bool TVQPathData::AddSvgArc(TPointF start, TPointF radius, float rotation, bool largeArc, bool sweep,
                            TPointF end) {
  // Converts SVG endpoint form to center form and then reuses AddArcSegments.
  if (start == end) return true;  // identical end points: no arc at all
  double rx = std::fabs(double(radius.X)), ry = std::fabs(double(radius.Y));
  if (rx == 0 || ry == 0) {  // a zero radius makes a straight line
    LineTo(end);
    return true;
  }
  const double phi = double(rotation) * kPi / 180;
  const double cphi = std::cos(phi), sphi = std::sin(phi);
  const double dx2 = (double(start.X) - end.X) / 2, dy2 = (double(start.Y) - end.Y) / 2;
  // start and end, halved and rotated into the ellipse's own axes, where the center computation
  // happens.
  const double x1 = cphi * dx2 + sphi * dy2;
  const double y1 = -sphi * dx2 + cphi * dy2;
  const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
  // Radii too small to span the end points are scaled up until they just fit. From (0,0) to (10,0)
  // with radii 1: x1=−5, y1=0, lambda=25, so the radii become 5 and the center falls on the
  // midpoint.
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  // Picks which of the two possible centers is used, from the two flags.
  const double sign = largeArc == sweep ? -1 : 1;
  const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  if (!(den > 0)) return false;
  // The max guards against slightly negative values from rounding when the radii were just scaled
  // to fit.
  const double coef = sign * std::sqrt(std::max(0.0, num / den));
  const double cx1 = coef * rx * y1 / ry;
  const double cy1 = -coef * ry * x1 / rx;
  const double cx = cphi * cx1 - sphi * cy1 + (double(start.X) + end.X) / 2;
  const double cy = sphi * cx1 + cphi * cy1 + (double(start.Y) + end.Y) / 2;
  const double ux = (x1 - cx1) / rx, uy = (y1 - cy1) / ry;
  const double vx = (-x1 - cx1) / rx, vy = (-y1 - cy1) / ry;
  const double ulen = std::hypot(ux, uy), vlen = std::hypot(vx, vy);
  // theta is the start angle of the vector u and delta the angle from u to v, signed by their
  // cross product.
  double theta = std::acos(std::clamp(ux / ulen, -1.0, 1.0));
  if (uy < 0) theta = -theta;
  double delta = std::acos(std::clamp((ux * vx + uy * vy) / (ulen * vlen), -1.0, 1.0));
  if (ux * vy - uy * vx < 0) delta = -delta;
  // A cleared sweep flag needs a negative delta and a set one a positive delta, so a full turn is
  // added or taken away to match.
  if (!sweep && delta > 0) delta -= 2 * kPi;
  if (sweep && delta < 0) delta += 2 * kPi;
  if (!std::isfinite(theta) || !std::isfinite(delta) || !std::isfinite(cx) || !std::isfinite(cy))
    return false;

  std::vector<TVQPathPoint> arc;
  // The arc is built on an axis-aligned ellipse at the origin; each point is then rotated by phi
  // and moved to the center.
  AddArcSegments({0, 0}, {static_cast<float>(rx), static_cast<float>(ry)}, theta, delta, arc);
  if (arc.empty()) return true;
  for (TVQPathPoint& e : arc) {
    const double x = e.Point.X, y = e.Point.Y;
    e.Point = {static_cast<float>(x * cphi - y * sphi + cx), static_cast<float>(x * sphi + y * cphi + cy)};
    if (!Finite(e.Point)) return false;
  }
  // Replaces the computed end with the requested one, so rounding leaves no gap for the next
  // command.
  arc.back().Point = end;  // the arc ends exactly where it was asked to
  // The move entry is skipped; the arc starts at the current point without any joining line.
  FPathData.insert(FPathData.end(), arc.begin() + 1, arc.end());
  Changed();
  return true;
}

// ---- geometry -----------------------------------------------------------------------------------

namespace {

// The points where a cubic Bezier turns in x or in y (parameters strictly between 0 and 1).
std::vector<TPointF> CubicExtremes(TPointF p0, TPointF p1, TPointF p2, TPointF p3) {
  std::vector<TPointF> result;
  const auto at = [&](double t) {
    const double u = 1 - t, a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return TPointF{static_cast<float>(a * p0.X + b * p1.X + c * p2.X + d * p3.X),
                   static_cast<float>(a * p0.Y + b * p1.Y + c * p2.Y + d * p3.Y)};
  };
  // Real roots of the derivative in t for one coordinate; each root strictly inside (0,1) adds its
  // curve point.
  const auto roots = [&](double v0, double v1, double v2, double v3) {
    // Derivative / 3: a t^2 + b t + c with a = -v0 + 3 v1 - 3 v2 + v3, b = 2 (v0 - 2 v1 + v2), c = v1 - v0.
    const double a = -v0 + 3 * v1 - 3 * v2 + v3, b = 2 * (v0 - 2 * v1 + v2), c = v1 - v0;
    const auto take = [&](double t) {
      if (t > 0 && t < 1) result.push_back(at(t));
    };
    // Near-zero a leaves a linear derivative with a single root, or none when b is also near zero.
    if (std::fabs(a) < 1e-12) {
      if (std::fabs(b) > 1e-12) take(-c / b);
      return;
    }
    const double disc = b * b - 4 * a * c;
    if (disc < 0) return;
    const double r = std::sqrt(disc);
    take((-b + r) / (2 * a));
    take((-b - r) / (2 * a));
  };
  roots(p0.X, p1.X, p2.X, p3.X);
  roots(p0.Y, p1.Y, p2.Y, p3.Y);
  return result;
}

}  // namespace

TRectF TVQPathData::GetBounds() {
  if (FPathData.empty()) return {0, 0, 0, 0};
  if (FRecalcBounds) {
    // The bounds of the geometry: end points, and the extremes of every curve (its control
    // points only where the curve reaches them).
    bool first = true;
    TRectF b;
    const auto widen = [&](TPointF p) {
      if (first) {
        b = {p.X, p.Y, p.X, p.Y};
        first = false;
        return;
      }
      b.Left = std::min(b.Left, p.X);
      b.Top = std::min(b.Top, p.Y);
      b.Right = std::max(b.Right, p.X);
      b.Bottom = std::max(b.Bottom, p.Y);
    };
    const std::size_t n = FPathData.size();
    for (std::size_t i = 0; i < n; ++i) {
      const TVQPathPoint& e = FPathData[i];
      if (e.Kind == ppClose) continue;
      // Three consecutive curve entries with a preceding entry form a cubic, whose start is that
      // preceding entry's point (already widened).
      if (e.Kind == ppCurveTo && i > 0 && i + 2 < n && FPathData[i + 1].Kind == ppCurveTo &&
          FPathData[i + 2].Kind == ppCurveTo) {
        for (TPointF p : CubicExtremes(FPathData[i - 1].Point, e.Point, FPathData[i + 1].Point, FPathData[i + 2].Point))
          widen(p);
        widen(FPathData[i + 2].Point);
        i += 2;
        continue;
      }
      // Move and line points, and curve entries that do not form a full triple, count as plain
      // points.
      widen(e.Point);
    }
    if (first) {  // only close entries: take their point
      const TPointF p = FPathData.front().Point;
      b = {p.X, p.Y, p.X, p.Y};
    }
    // A zero extent is padded to 0.001, so a path with entries never reports zero width or height.
    if (b.Right - b.Left == 0) b.Right = b.Left + 0.001f;
    if (b.Bottom - b.Top == 0) b.Bottom = b.Top + 0.001f;
    FBounds = b;
    FRecalcBounds = false;
  }
  return FBounds;
}

void TVQPathData::Scale(float scaleX, float scaleY) {
  if (FPathData.empty()) return;
  for (TVQPathPoint& e : FPathData) e.Point = {e.Point.X * scaleX, e.Point.Y * scaleY};
  FStartPoint = {FStartPoint.X * scaleX, FStartPoint.Y * scaleY};
  Changed();
}

void TVQPathData::Translate(float dx, float dy) {
  if (FPathData.empty()) return;
  for (TVQPathPoint& e : FPathData) e.Point = {e.Point.X + dx, e.Point.Y + dy};
  FStartPoint = {FStartPoint.X + dx, FStartPoint.Y + dy};
  Changed();
}

void TVQPathData::ApplyMatrix(const TMatrix& m) {
  if (FPathData.empty()) return;
  for (TVQPathPoint& e : FPathData) e.Point = TransformPoint(e.Point, m);
  FStartPoint = TransformPoint(FStartPoint, m);
  Changed();
}

void TVQPathData::FitToRect(const TRectF& rect) {
  const TRectF b = GetBounds();
  // Combines a translation of the bounds' top-left, a scale by the size ratio of rect to bounds,
  // and a translation to rect's top-left. Bounds (10,10,30,20) fitted to (0,0,100,50) gives scale
  // 5 in both directions.
  if (b.Width() == 0 || b.Height() == 0) return;
  const TMatrix m = MatrixMultiply(
      MatrixMultiply(CreateTranslationMatrix(-b.Left, -b.Top),
                     CreateScaleMatrix(rect.Width() / b.Width(), rect.Height() / b.Height())),
      CreateTranslationMatrix(rect.Left, rect.Top));
  ApplyMatrix(m);
}

void TVQPathData::Flatten(float flatness) {
  // Values below 0.05, and NaN, become 0.05.
  if (!(flatness >= 0.05f)) flatness = 0.05f;
  // Works from a copy because the path is rebuilt through MoveTo and LineTo, which append to
  // FPathData.
  const std::vector<TVQPathPoint> old = FPathData;
  BeginUpdate();
  FPathData.clear();
  TPointF current;
  for (std::size_t i = 0; i < old.size(); ++i) {
    const TVQPathPoint& e = old[i];
    switch (e.Kind) {
      case ppMoveTo:
        MoveTo(e.Point);
        current = e.Point;
        break;
      case ppLineTo:
        LineTo(e.Point);
        current = e.Point;
        break;
      case ppCurveTo: {
        // With fewer than three curve entries left, the rest is replaced by one line to the last
        // point and the loop ends.
        if (i + 2 >= old.size()) {  // a curve cut short: go straight to its last point
          LineTo(old.back().Point);
          current = old.back().Point;
          i = old.size();
          break;
        }
        const TPointF p1 = e.Point, p2 = old[i + 1].Point, p3 = old[i + 2].Point;
        i += 2;
        Cubic c(current, p1, p2, p3);
        // Point count is the estimated length over flatness, rounded: length 10 with flatness 0.5
        // gives 20 points. At most 4096 are used, and fewer than 2 give a single straight line.
        const double n = std::nearbyint(c.ApproxLength() / flatness);
        if (n >= 2) {
          const int count = n > kMaxFlattenPoints ? kMaxFlattenPoints : static_cast<int>(n);
          for (int k = 0; k < count - 1; ++k) LineTo(c.At(double(k) / (count - 1)));
          LineTo(p3);
        } else {
          LineTo(p3);
        }
        current = p3;
        break;
      }
      case ppClose:
        // The rebuilt MoveTo has set FStartPoint again, so the close returns to the same start.
        ClosePath();
        break;
    }
  }
  EndUpdate();
}

// Makes one point list per subpath from the entries; a close appends the first point again, and
// curves are sampled by SampleCubic.
void TVQPathData::BuildPolygons() {
  FPolygons.clear();
  TVQPoints current;
  for (std::size_t i = 0; i < FPathData.size(); ++i) {
    const TVQPathPoint& e = FPathData[i];
    switch (e.Kind) {
      case ppMoveTo:
        if (!current.empty()) FPolygons.push_back(std::move(current));
        current.clear();
        current.push_back(e.Point);
        break;
      case ppLineTo:
        // A line after a close starts a new subpath at the pen position.
        if (current.empty() && i > 0) current.push_back(FPathData[i - 1].Point);
        current.push_back(e.Point);
        break;
      case ppCurveTo: {
        // The start is the previous entry's point: the pen position, including after a close.
        const TPointF start = i > 0 ? FPathData[i - 1].Point : TPointF{};
        if (i + 2 >= FPathData.size()) {
          // A curve cut short ends in its last point only.
          current.push_back(FPathData.back().Point);
          i = FPathData.size();
          break;
        }
        if (current.empty()) current.push_back(start);
        SampleCubic(start, e.Point, FPathData[i + 1].Point, FPathData[i + 2].Point, current);
        i += 2;
        break;
      }
      case ppClose:
        if (!current.empty()) {
          current.push_back(current.front());
          FPolygons.push_back(std::move(current));
        }
        current.clear();
        break;
    }
  }
  // A final open subpath is kept as it is, without its first point repeated.
  if (!current.empty()) FPolygons.push_back(std::move(current));
  FPolygonsValid = true;
}

const TVQPolygons& TVQPathData::ToPolygons() {
  if (!FPolygonsValid) BuildPolygons();
  return FPolygons;
}

double TVQPathData::GetLength() {
  // A path whose length is zero is measured again on every call.
  if (FLength > 0) return FLength;
  FLength = 0;
  const TVQPolygons& polygons = ToPolygons();
  // Distances are cumulative over all polygons; the sum is not reset per polygon, and the gap
  // between subpaths adds nothing. Polygons of lengths 3 and 4 end at 3 and 7.
  FDistances.assign(polygons.size(), {});
  double sum = 0;
  for (std::size_t k = 0; k < polygons.size(); ++k) {
    const TVQPoints& poly = polygons[k];
    std::vector<float>& d = FDistances[k];
    d.reserve(poly.size());
    for (std::size_t i = 0; i < poly.size(); ++i) {
      if (i > 0) sum += std::hypot(double(poly[i].X) - poly[i - 1].X, double(poly[i].Y) - poly[i - 1].Y);
      d.push_back(static_cast<float>(sum));
    }
  }
  FLength = sum;
  return FLength;
}

const TVQPathData::TDistances& TVQPathData::Distances() {
  if (FLength == 0 && !FPathData.empty()) GetLength();
  return FDistances;
}

bool TVQPathData::PointInPath(float x, float y) {
  // Every subpath counts as closed; crossings to the right of the point are summed with
  // their direction, and the fill rule decides.
  int winding = 0;
  int crossings = 0;
  for (const TVQPoints& poly : ToPolygons()) {
    const std::size_t n = poly.size();
    // j trails i, starting at the last point, so the edge back to the first point is tested too.
    // Every polygon from BuildPolygons holds at least one point, so n−1 does not wrap.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
      const TPointF& a = poly[j];
      const TPointF& b = poly[i];
      // The half-open test counts a vertex lying on the ray once, never twice, and skips
      // horizontal edges, for which both tests are false.
      const bool up = a.Y <= y && y < b.Y;
      const bool down = b.Y <= y && y < a.Y;
      if (!up && !down) continue;
      const double xCross = a.X + (double(b.X) - a.X) * (double(y) - a.Y) / (double(b.Y) - a.Y);
      if (x < xCross) {
        ++crossings;
        winding += up ? 1 : -1;
      }
    }
  }
  // fmNonZero uses the signed winding count; any other mode uses the parity of the crossings.
  return FFillMode == fmNonZero ? winding != 0 : (crossings & 1) != 0;
}

// ---- text form ----------------------------------------------------------------------------------

UString TVQPathData::GetData() const {
  const TFormatSettings& fs = GraphicsFormatSettings();
  // Every coordinate is written with FFormatStr and the graphics format settings.
  auto num = [&](float v) { return FormatFloat(FFormatStr, v, fs); };
  UString s;
  for (std::size_t i = 0; i < FPathData.size(); ++i) {
    const TVQPathPoint& e = FPathData[i];
    switch (e.Kind) {
      case ppMoveTo:
        s += u"M" + num(e.Point.X) + u"," + num(e.Point.Y) + u" ";
        break;
      case ppLineTo:
        s += u"L" + num(e.Point.X) + u"," + num(e.Point.Y) + u" ";
        break;
      case ppCurveTo:
        s += u"C";
        // One C is followed by up to three points. The inner loop moves i past them, and the
        // decrement makes up for the outer loop's own increment.
        for (int k = 0; k < 3 && i < FPathData.size(); ++k, ++i) {
          const TPointF p = FPathData[i].Point;
          s += num(p.X) + u"," + num(p.Y) + u" ";
        }
        --i;
        break;
      case ppClose:
        s += u"Z ";
        break;
    }
  }
  return s;
}

void TVQPathData::SetData(const UString& text) {
  BeginUpdate();
  FPathData.clear();
  // The parser adds to this same path, and Begin/EndUpdate turn the whole parse into one change
  // notification.
  TVQPathParser(*this, text).Run();
  EndUpdate();
}

void TVQPathData::SetFormatStr(const UString& value) {
  if (value == FFormatStr) return;
  // A sample value is formatted so that a failing pattern throws before it is stored.
  FormatFloat(value, 123.45L, GraphicsFormatSettings());  // an unusable pattern fails here
  FFormatStr = value;
}

// ---- binary form --------------------------------------------------------------------------------

namespace {

// Little-endian on every host, byte 0 the lowest.
void PutU32(std::uint8_t* b, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[k] = static_cast<std::uint8_t>(v >> (8 * k));
}

std::uint32_t GetU32(const std::uint8_t* b) {
  return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

}  // namespace

void TVQPathData::WritePath(TStream& stream) const {
  // Layout: a 4-byte entry count, then 9 bytes per entry — the kind byte, then the bit patterns of
  // x and y.
  std::vector<std::uint8_t> buf(4 + 9 * FPathData.size());
  PutU32(buf.data(), static_cast<std::uint32_t>(FPathData.size()));
  std::uint8_t* p = buf.data() + 4;
  for (const TVQPathPoint& e : FPathData) {
    p[0] = e.Kind;
    PutU32(p + 1, std::bit_cast<std::uint32_t>(e.Point.X));
    PutU32(p + 5, std::bit_cast<std::uint32_t>(e.Point.Y));
    p += 9;
  }
  stream.WriteBuffer(buf.data(), static_cast<std::int64_t>(buf.size()));
}

void TVQPathData::ReadPath(TStream& stream) {
  std::uint8_t head[4];
  stream.ReadBuffer(head, 4);
  const auto count = static_cast<std::int32_t>(GetU32(head));
  const std::int64_t available = stream.GetSize() - stream.GetPosition();
  // The count is checked against the bytes left before anything is allocated: 10 entries need 90
  // bytes. A count with the top bit set reads as negative and is refused.
  if (count < 0 || std::int64_t(count) * 9 > available)
    throw EReadError(u"Path data: " + VQIntToText(count) + u" entries announced, the stream holds fewer");
  std::vector<std::uint8_t> buf(std::size_t(count) * 9);
  if (count > 0) stream.ReadBuffer(buf.data(), static_cast<std::int64_t>(buf.size()));
  std::vector<TVQPathPoint> entries(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::uint8_t* p = buf.data() + 9 * i;
    // Kinds above ppClose are refused.
    if (p[0] > ppClose) throw EReadError(u"Path data: unknown entry kind " + VQIntToText(p[0]));
    entries[i].Kind = static_cast<TVQPathPointKind>(p[0]);
    entries[i].Point = {std::bit_cast<float>(GetU32(p + 1)), std::bit_cast<float>(GetU32(p + 5))};
  }
  // The path is replaced only after every entry has been read and checked, so a throw leaves it as
  // it was.
  FPathData = std::move(entries);
  // The start point becomes the point of the last move entry, which a later ClosePath uses.
  for (const TVQPathPoint& e : FPathData)
    if (e.Kind == ppMoveTo) FStartPoint = e.Point;
  Changed();
}
