// Value types of the drawing wrapper layer: ARGB colours, the enumerations that mirror the
// drawing back end's, the records it exchanges, the layer's exception with its status
// texts, and the colour and matrix conversions.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/exceptions.h"
#include "platform/gdiplus/gpflat.h"
#include "platform/ustring.h"
#include "svg/graphics/vqgraphics.h"
#include "svg/graphics/vqpathdata.h"

using TVQGPColor = std::uint32_t;
using TVQGPColors = std::vector<TVQGPColor>;
using TVQGPPoints = std::vector<TPointF>;
using TVQGPDashArray = std::vector<float>;
using TVQGPTabStops = std::vector<float>;

struct TVQGPCharacterRange {
  std::int32_t First = 0;
  std::int32_t Length = 0;
  friend bool operator==(const TVQGPCharacterRange&, const TVQGPCharacterRange&) = default;
};
using TVQGPCharacterRanges = std::vector<TVQGPCharacterRange>;

enum TVQGPBrushKind { bkNone, bkSolid, bkGradient, bkBitmap, bkHatchFill };

enum TVQGPHatchStyle {
  hsHorizontal, hsVertical, hsForwardDiagonal, hsBackwardDiagonal, hsCross, hsDiagonalCross, hs05Percent,
  hs10Percent, hs20Percent, hs25Percent, hs30Percent, hs40Percent, hs50Percent, hs60Percent, hs70Percent,
  hs75Percent, hs80Percent, hs90Percent, hsLightDownwardDiagonal, hsLightUpwardDiagonal, hsDarkDownwardDiagonal,
  hsDarkUpwardDiagonal, hsWideDownwardDiagonal, hsWideUpwardDiagonal, hsLightVertical, hsLightHorizontal,
  hsNarrowVertical, hsNarrowHorizontal, hsDarkVertical, hsDarkHorizontal, hsDashedDownwardDiagonal,
  hsDashedUpwardDiagonal, hsDashedHorizontal, hsDashedVertical, hsSmallConfetti, hsLargeConfetti, hsZigZag, hsWave,
  hsDiagonalBrick, hsHorizontalBrick, hsWeave, hsPlaid, hsDivot, hsDottedGrid, hsDottedDiamond, hsShingle,
  hsTrellis, hsSphere, hsSmallGrid, hsSmallCheckerBoard, hsLargeCheckerBoard, hsOutlinedDiamond, hsSolidDiamond
};

enum TVQGPWrapMode { wmTile, wmTileFlipX, wmTileFlipY, wmTileFlipXY, wmClamp };
enum TVQGPLineCap {
  lcFlat, lcSquare, lcRound, lcTriangle, lcNoAnchor, lcSquareAnchor, lcRoundAnchor, lcDiamondAnchor, lcArrowAnchor,
  lcCustom
};
enum TVQGPDashCap { dcFlat, dcUnused, dcRound, dcTriangle };
enum TVQGPStrokeJoin { sjMiter, sjBevel, sjRound, sjMiterClipped };
enum TVQGPStrokeDash { sdSolid, sdDash, sdDot, sdDashDot, sdDashDotDot, sdCustom };
enum TVQGPPenAlignment { paCenter, paInset };
enum TVQGPGradientStyle { gsLinear, gsRadial };
enum TVQGPLinearGradientShape { lgsNormal, lgsBell, lgsTriangular };
using TVQGPFillMode = TVQFillMode;  // fmEvenOdd, fmNonZero
enum TVQGPCompositingMode { cmSourceOver, cmSourceCopy };
enum TVQGPTextRenderingHint {
  trhSystemDefault, trhSingleBitPerPixelGridFit, trhSingleBitPerPixel, trhAntiAliasGridFit, trhAntiAlias,
  trhClearTypeGridFit
};
using TVQGPTextContrast = std::uint8_t;  // 0..12
enum TVQGPUnit { uWorld, uDisplay, uPixel, uPoint, uInch, uDocument, uMillimeter };
enum TVQGPStringAlignment { saLeading, saCenter, saTrailing };
enum TVQGPHotkeyPrefix { hpNone, hpShow, hpHide };
enum TVQGPStringDigitSubstitute { sdsUser, sdsNone, sdsNational, sdsTraditional };
enum TVQGPStringTrimming { stNone, stCharacter, stWord, stEllipsisCharacter, stEllipsisWord, stEllipsisPath };
enum TVQGPStringFormatFlag {
  sffDirectionRightToLeft, sffDirectionVertical, sffNoFitBlackBox, sffDisplayFormatControl, sffNoFontFallback,
  sffMeasureTrailingSpaces, sffNoWrap, sffLineLimit, sffNoClip
};
using TVQGPStringFormatFlags = std::uint16_t;  // bit n = flag n
constexpr TVQGPStringFormatFlags SFF(TVQGPStringFormatFlag f) { return static_cast<TVQGPStringFormatFlags>(1u << f); }
enum TVQGPFillTextFlag { ftRightToLeft };
using TVQGPFillTextFlags = std::uint8_t;
enum TVQGPRegionCombineMode { cmReplace, cmIntersect, cmUnion, cmXor, cmExclude, cmComplement };
enum TVQGPColorAdjustType { catDefault, catBitmap, catBrush, catPen, catText };
enum TVQGPColorMatrixFlag { cmfDefault, cmfSkipGrays, cmfAltGray };
enum TVQGPColorChannelFlag { ccfC, ccfM, ccfY, ccfK };
enum TVQGPImageType { itUnknown, itBitmap, itMetafile };
using TVQGPImageFlags = std::uint32_t;  // bit n of the back end's image flags
enum TVQGPPixelFormatFlag { pffIndexed, pffGDI, pffAlpha, pffPreMultipliedAlpha, pffExtended, pffCanonical };
using TVQGPPixelFormatFlags = std::uint8_t;  // bit n = flag n
enum TVQGPPixelFormat {
  pfUndefined, pf1bppIndexed, pf4bppIndexed, pf8bppIndexed, pf16bppGrayScale, pf16bppRGB555, pf16bppRGB565,
  pf16bppARGB1555, pf24bppRGB, pf32bppRGB, pf32bppARGB, pf32bppPARGB, pf48bppRGB, pf64bppARGB, pf64bppPARGB
};
enum TVQGPImageLockFlag { ilfRead, ilfWrite, ilfUserInputBuf };
using TVQGPImageLockFlags = std::uint8_t;  // bit n = flag n
using TVQGPImageCodecFlags = std::uint32_t;

// Value of a line cap for the back end (anchors 0x10.., custom 0xFF).
int LineCapValue(TVQGPLineCap cap);

struct TVQGPStringFormatRec {
  TVQGPStringFormatFlags Flags = 0;
  TVQGPStringAlignment Align = saLeading;
  TVQGPStringAlignment LineAlign = saLeading;
  TVQGPHotkeyPrefix HotkeyPrefix = hpNone;
  std::uint16_t DigitSubstitutionLanguage = 0;
  TVQGPStringDigitSubstitute DigitSubstitutionMethod = sdsUser;
  TVQGPStringTrimming Trimming = stNone;
  float FirstTabOffset = 0;
  TVQGPTabStops TabStops;
  TVQGPCharacterRanges MeasurableCharacterRanges;
  void Assign(const TVQGPStringFormatRec& source) { *this = source; }  // arrays are copied
};

// One path point type byte: bits 0-2 the type (0 start, 1 line, 3 Bezier), 0x10 and
// 0x20 the marker bits, 0x80 the close flag.
struct TVQGPPathPointKind {
  std::uint8_t aKind = 0;
  friend bool operator==(const TVQGPPathPointKind&, const TVQGPPathPointKind&) = default;
};
using TVQGPPathPointKindArray = std::vector<TVQGPPathPointKind>;
inline std::uint8_t PathPointKindType(TVQGPPathPointKind k) { return k.aKind & 7; }
// 1 for bit 0x10, 2 for 0x20, 8 for the close flag 0x80.
std::uint8_t PathPointKindFlags(TVQGPPathPointKind k);

struct TVQGPPathPoint {
  TVQGPPathPointKind Kind;
  TPointF Point;
  static TVQGPPathPoint Create(TVQGPPathPointKind kind, TPointF point) { return {kind, point}; }
};

struct TVQGPPathData {
  TVQGPPoints Points;
  TVQGPPathPointKindArray Kinds;
};

struct TVQGPPixelFormatRec {
  std::int32_t PixelFormat = 0;
  int BitsPerPixel() const { return (PixelFormat >> 8) & 0xFF; }
  TVQGPPixelFormatFlags Flags() const { return static_cast<TVQGPPixelFormatFlags>((PixelFormat >> 16) & 0xFF); }
};

using TVQGPBitmapData = GpBitmapData;

struct TVQGPImageCodecInfo {
  GpGuid Clsid, FormatID;
  UString CodecName, DllName, FormatDescription, FilenameExtension, MimeType;
  TVQGPImageCodecFlags Flags = 0;
  std::uint32_t Version = 0;
  static TVQGPImageCodecInfo Create(const GpCodecInfo& info);
};
using TVQGPImageCodecInfos = std::vector<TVQGPImageCodecInfo>;

struct TVQGPColorMatrix {
  std::array<float, 25> M{};  // m11 .. m55 row by row
  float& At(int row, int col) { return M[static_cast<std::size_t>((row - 1) * 5 + (col - 1))]; }
  float At(int row, int col) const { return M[static_cast<std::size_t>((row - 1) * 5 + (col - 1))]; }
  static TVQGPColorMatrix Identity();
  friend bool operator==(const TVQGPColorMatrix&, const TVQGPColorMatrix&) = default;
};

struct TVQGPColorKey {
  TVQGPColor LowColor = 0, HighColor = 0;
};
struct TVQGPColorMap {
  TVQGPColor OldColor = 0, NewColor = 0;
};
using TVQGPColorMaps = std::vector<TVQGPColorMap>;

// ---- the layer's exception

class EGDIPException : public Exception {
 public:
  using Exception::Exception;
  // The message of a back-end status ("Invalid Parameter for GDI+ function", ...).
  static EGDIPException FromStatus(int status);
};

// The text of a status; empty above 20.
UString GPStatusMessage(int status);
// Returns for Ok; raises EGDIPException with the status text otherwise.
void CheckGPStatus(GpStatus status);

// ---- conversions

// Opaque ARGB of a VCL colour (low byte red, then green, then blue; the top byte dropped).
TVQGPColor ColorToARGB(std::int32_t color);
// Grey of the same alpha: R x 0.56 + G x 0.33 + B x 0.11, rounded half to even.
TVQGPColor ColorToGray(TVQGPColor color);
// Per channel c1 + Trunc((c2 - c1) x t), kept in 8 bits; t is not clamped.
TVQGPColor BlendColors(TVQGPColor color1, TVQGPColor color2, float t);
inline TVQGPColor ColorAlpha(TVQGPColor c) { return c >> 24; }

GpRectF RectFToGPRect(const TRectF& r);
TRectF GPRectToRectF(const GpRectF& r);
// A new back-end matrix of m (m13, m23, m33 are not passed); the caller deletes it.
GpMatrix* MatrixToGPMatrix(const TMatrix& m);
TMatrix GPMatrixToMatrix(const GpMatrix* m);

// The VCL brush and pen styles that the conversions below understand.
enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame, psUserStyle, psAlternate };
TVQGPBrushKind BrushStyleToKind(TBrushStyle style, TVQGPHatchStyle& hatch);
TVQGPBrushKind PenStyleToKind(TPenStyle style, TVQGPStrokeDash& dash);

// Deletes a back-end matrix when the scope ends (also on failure).
struct TGPMatrixHolder {
  GpMatrix* m;
  explicit TGPMatrixHolder(GpMatrix* matrix) : m(matrix) {}
  ~TGPMatrixHolder() { GdipDeleteMatrix(m); }
  TGPMatrixHolder(const TGPMatrixHolder&) = delete;
  TGPMatrixHolder& operator=(const TGPMatrixHolder&) = delete;
};
