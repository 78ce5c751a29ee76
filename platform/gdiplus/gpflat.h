// The drawing back end: a flat API of opaque objects (matrices, paths, brushes, pens,
// font families, fonts, string formats, regions, images, image attributes, line caps and
// graphics) in the style of a C drawing library. Every function returns a GpStatus; out
// parameters are written only on Ok. Objects made by a Create/Clone function are freed by
// the matching Delete/Dispose function. The back end draws with Qt 6 Gui and starts a
// headless Qt application on first use when the program has none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ustring.h"

// Each status has a fixed value and int as its underlying type, so statuses keep their meaning
// when stored or passed as plain numbers. Ok is 0, so a result can be tested against zero, and
// every other value is some kind of failure.
enum GpStatus : int {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
  FontFamilyNotFound = 14,
  FontStyleNotFound = 15,
  NotTrueTypeFont = 16,
  UnsupportedGdiplusVersion = 17,
  GdiplusNotInitialized = 18,
  PropertyNotFound = 19,
  PropertyNotSupported = 20,
};

using ARGB = std::uint32_t;

struct GpPointF {
  float X = 0, Y = 0;
};
// A floating-point rectangle given by its origin and size, not by two corners. All fields default
// to zero, so a default rectangle is empty at the origin.
struct GpRectF {
  float X = 0, Y = 0, Width = 0, Height = 0;
};
// The integer form of GpRectF, taken by the functions whose names end in I, such as
// GdipCombineRegionRectI, and by GdipBitmapLockBits.
struct GpRect {
  std::int32_t X = 0, Y = 0, Width = 0, Height = 0;
};
// The defaulted operator== compares Data1, Data2, Data3 and all eight Data4 bytes, so two
// identifiers are equal only when every field matches. This is how a format from
// GdipGetImageRawFormat is checked against ImageFormatPNG and the other constants.
struct GpGuid {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0, Data3 = 0;
  std::uint8_t Data4[8] = {};
  friend bool operator==(const GpGuid&, const GpGuid&) = default;
};

// Path point types: 0 start, 1 line, 3 Bezier; 0x10, 0x20 marker bits; 0x80 close.
constexpr std::uint8_t PathPointTypeStart = 0;
// The type of a path point sits in the low bits. The close flag 0x80 is OR'ed onto the last point
// of a figure: a line point that closes its figure has type 0x81.
constexpr std::uint8_t PathPointTypeLine = 1;
constexpr std::uint8_t PathPointTypeBezier = 3;
constexpr std::uint8_t PathPointTypeCloseSubpath = 0x80;

// The only pixel format that GdipBitmapLockBits accepts, going by the comment on GpBitmapData.
constexpr std::int32_t PixelFormat32bppARGB = 0x0026200A;

// Alternate fills by the even-odd rule, where a point inside two overlapping figures is left
// unfilled. Winding fills by the nonzero rule, where that point is filled when both figures run
// the same way.
enum GpFillMode : int { FillModeAlternate = 0, FillModeWinding = 1 };
// Enumerators without explicit values count up from 0, so Tile is 0 and Clamp is 4. Callers that
// pass these as plain numbers must keep this order.
enum GpWrapMode : int { WrapModeTile, WrapModeTileFlipX, WrapModeTileFlipY, WrapModeTileFlipXY, WrapModeClamp };
// The values run from Replace as 0 to Complement as 5. The same mode type serves both region
// combining and clip setting.
enum GpCombineMode : int {
  CombineModeReplace, CombineModeIntersect, CombineModeUnion, CombineModeXor, CombineModeExclude,
  CombineModeComplement
};
// The values run from World as 0 to Millimeter as 6. Pens and fonts take a unit, and so does the
// source rectangle in the image drawing calls.
enum GpUnit : int { UnitWorld, UnitDisplay, UnitPixel, UnitPoint, UnitInch, UnitDocument, UnitMillimeter };

struct GpMatrix;
struct GpPath;
struct GpBrush;
struct GpPen;
struct GpFontFamily;
struct GpFont;
struct GpStringFormat;
struct GpRegion;
struct GpImage;
struct GpImageAttributes;
struct GpCustomLineCap;
struct GpGraphics;
using GpBitmap = GpImage;
// A forward declaration lets GdipCreateFromHDC take a painter without this header including Qt.
class QPainter;

// Encoder description as the codec list reports it.
struct GpCodecInfo {
  // Clsid is the identifier that GdipSaveImageToFile and GdipSaveImageToMemory take to pick an
  // encoder. FormatID can be compared with the ImageFormat constants.
  GpGuid Clsid, FormatID;
  UString CodecName, DllName, FormatDescription, FilenameExtension, MimeType;
  // Flags defaults to 0 and Version to 1 for entries that do not set them.
  std::uint32_t Flags = 0, Version = 1;
};

// The well-known image-format identifiers.
extern const GpGuid ImageFormatBMP, ImageFormatJPEG, ImageFormatGIF, ImageFormatTIFF, ImageFormatPNG,
    ImageFormatMemoryBMP;

// ---- matrices
GpStatus GdipCreateMatrix(GpMatrix** m);
// The six values are the 2 by 2 linear part (m11, m12, m21, m22) followed by the translation (dx,
// dy).
GpStatus GdipSetMatrixElements(GpMatrix* m, float m11, float m12, float m21, float m22, float dx, float dy);
// out6 must have room for six floats.
GpStatus GdipGetMatrixElements(const GpMatrix* m, float* out6);
GpStatus GdipDeleteMatrix(GpMatrix* m);

// ---- paths
GpStatus GdipCreatePath(GpFillMode mode, GpPath** path);
// pts and types are parallel arrays of count entries, and types uses the PathPointType values. A
// Bezier segment takes three consecutive points after the point it starts from.
GpStatus GdipCreatePath2(const GpPointF* pts, const std::uint8_t* types, int count, GpFillMode mode, GpPath** path);
GpStatus GdipDeletePath(GpPath* path);
GpStatus GdipClonePath(const GpPath* path, GpPath** clone);
GpStatus GdipResetPath(GpPath* path);
GpStatus GdipSetPathFillMode(GpPath* path, GpFillMode mode);
GpStatus GdipGetPathFillMode(const GpPath* path, GpFillMode* mode);
GpStatus GdipStartPathFigure(GpPath* path);
GpStatus GdipClosePathFigure(GpPath* path);
GpStatus GdipAddPathLine(GpPath* path, float x1, float y1, float x2, float y2);
GpStatus GdipAddPathBezier(GpPath* path, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                           float y4);
GpStatus GdipAddPathEllipse(GpPath* path, float x, float y, float w, float h);
GpStatus GdipAddPathRectangle(GpPath* path, float x, float y, float w, float h);
GpStatus GdipAddPathPolygon(GpPath* path, const GpPointF* pts, int count);
// Outline of the text laid out in the rectangle; format may be null.
GpStatus GdipAddPathString(GpPath* path, const char16_t* text, int length, const GpFontFamily* family, int style,
                           float emSize, const GpRectF* layout, const GpStringFormat* format);
// The added path is only read, and it stays owned by the caller.
GpStatus GdipAddPathPath(GpPath* path, const GpPath* added, bool connect);
GpStatus GdipTransformPath(GpPath* path, const GpMatrix* m);  // m may be null
// m may transform the points as part of the call. flatness is the allowed deviation when curves
// become line segments.
GpStatus GdipFlattenPath(GpPath* path, const GpMatrix* m, float flatness);
GpStatus GdipWidenPath(GpPath* path, const GpPen* pen, const GpMatrix* m, float flatness);
GpStatus GdipGetPathWorldBounds(const GpPath* path, GpRectF* bounds, const GpMatrix* m, const GpPen* pen);
// Gives the size needed for the arrays passed to GdipGetPathPoints and GdipGetPathTypes.
GpStatus GdipGetPointCount(const GpPath* path, int* count);
// pts must hold count entries. Asking with the count from GdipGetPointCount reads the whole path.
GpStatus GdipGetPathPoints(const GpPath* path, GpPointF* pts, int count);
GpStatus GdipGetPathTypes(const GpPath* path, std::uint8_t* types, int count);
GpStatus GdipGetPathLastPoint(const GpPath* path, GpPointF* pt);
GpStatus GdipIsVisiblePathPoint(const GpPath* path, float x, float y, const GpGraphics* g, bool* result);
GpStatus GdipIsOutlineVisiblePathPoint(const GpPath* path, float x, float y, const GpPen* pen, const GpGraphics* g,
                                       bool* result);

// ---- brushes
GpStatus GdipCreateSolidFill(ARGB color, GpBrush** brush);
GpStatus GdipSetSolidFillColor(GpBrush* brush, ARGB color);
GpStatus GdipGetSolidFillColor(const GpBrush* brush, ARGB* color);
// hatchStyle is a plain number that selects the pattern. fore colours the hatch lines and back
// colours the space between them.
GpStatus GdipCreateHatchBrush(int hatchStyle, ARGB fore, ARGB back, GpBrush** brush);
GpStatus GdipCreateTexture(const GpImage* image, GpWrapMode wrap, GpBrush** brush);
// The last four floats pick the part of the image used as the tile.
GpStatus GdipCreateTexture2(const GpImage* image, GpWrapMode wrap, float x, float y, float w, float h, GpBrush** brush);
GpStatus GdipSetTextureWrapMode(GpBrush* brush, GpWrapMode wrap);
GpStatus GdipSetTextureTransform(GpBrush* brush, const GpMatrix* m);
GpStatus GdipCreateLineBrush(const GpPointF* p1, const GpPointF* p2, ARGB c1, ARGB c2, GpWrapMode wrap,
                             GpBrush** brush);
// angle rotates the gradient direction within rect. scalable says whether the angle is also scaled
// when the rectangle is not square.
GpStatus GdipCreateLineBrushFromRectWithAngle(const GpRectF* rect, ARGB c1, ARGB c2, float angle, bool scalable,
                                              GpWrapMode wrap, GpBrush** brush);
GpStatus GdipSetLineTransform(GpBrush* brush, const GpMatrix* m);
GpStatus GdipSetLineGammaCorrection(GpBrush* brush, bool on);
// colors and positions are parallel arrays of count entries. Positions run along the gradient from
// 0 to 1.
GpStatus GdipSetLinePresetBlend(GpBrush* brush, const ARGB* colors, const float* positions, int count);
// focus is where along the gradient the second colour peaks, from 0 to 1. scale is how strongly it
// peaks there. Sigma uses a bell-shaped falloff and Linear uses a straight ramp.
GpStatus GdipSetLineSigmaBlend(GpBrush* brush, float focus, float scale);
GpStatus GdipSetLineLinearBlend(GpBrush* brush, float focus, float scale);
GpStatus GdipSetLineWrapMode(GpBrush* brush, GpWrapMode wrap);
// pts outlines the area of the gradient, and there are count of them.
GpStatus GdipCreatePathGradient(const GpPointF* pts, int count, GpWrapMode wrap, GpBrush** brush);
GpStatus GdipCreatePathGradientFromPath(const GpPath* path, GpBrush** brush);
GpStatus GdipSetPathGradientTransform(GpBrush* brush, const GpMatrix* m);
GpStatus GdipSetPathGradientGammaCorrection(GpBrush* brush, bool on);
GpStatus GdipSetPathGradientPresetBlend(GpBrush* brush, const ARGB* colors, const float* positions, int count);
GpStatus GdipSetPathGradientWrapMode(GpBrush* brush, GpWrapMode wrap);
GpStatus GdipSetPathGradientCenterPoint(GpBrush* brush, const GpPointF* pt);
GpStatus GdipDeleteBrush(GpBrush* brush);

// ---- pens
GpStatus GdipCreatePen1(ARGB color, float width, GpUnit unit, GpPen** pen);
// The pen is built from the brush's fill rather than a single colour. The brush is read through a
// const pointer and stays owned by the caller.
GpStatus GdipCreatePen2(const GpBrush* brush, float width, GpUnit unit, GpPen** pen);
GpStatus GdipDeletePen(GpPen* pen);
GpStatus GdipSetPenWidth(GpPen* pen, float width);
GpStatus GdipGetPenWidth(const GpPen* pen, float* width);
GpStatus GdipSetPenColor(GpPen* pen, ARGB color);
GpStatus GdipGetPenColor(const GpPen* pen, ARGB* color);
// alignment is a plain number, and so are the cap, join and dash style values below.
GpStatus GdipSetPenMode(GpPen* pen, int alignment);
// dashCap is a plain number like the other style setters.
GpStatus GdipSetPenDashCap197819(GpPen* pen, int dashCap);
GpStatus GdipSetPenDashStyle(GpPen* pen, int dashStyle);
// dashes holds count lengths that alternate between dash and gap, in multiples of the pen width.
GpStatus GdipSetPenDashArray(GpPen* pen, const float* dashes, int count);
GpStatus GdipSetPenDashOffset(GpPen* pen, float offset);
// values holds count fractions of the pen width, in increasing order from 0 to 1, taken in pairs
// as the start and end of each parallel stroke.
GpStatus GdipSetPenCompoundArray(GpPen* pen, const float* values, int count);
GpStatus GdipSetPenLineJoin(GpPen* pen, int join);
GpStatus GdipSetPenMiterLimit(GpPen* pen, float limit);
GpStatus GdipSetPenStartCap(GpPen* pen, int cap);
GpStatus GdipSetPenEndCap(GpPen* pen, int cap);
// The cap is read through a const pointer and stays owned by the caller.
GpStatus GdipSetPenCustomStartCap(GpPen* pen, const GpCustomLineCap* cap);
GpStatus GdipSetPenCustomEndCap(GpPen* pen, const GpCustomLineCap* cap);
GpStatus GdipSetPenTransform(GpPen* pen, const GpMatrix* m);

// ---- custom line caps
GpStatus GdipCreateCustomLineCap(const GpPath* fillPath, const GpPath* strokePath, int baseCap, float baseInset,
                                 GpCustomLineCap** cap);
GpStatus GdipDeleteCustomLineCap(GpCustomLineCap* cap);
GpStatus GdipSetCustomLineCapBaseCap(GpCustomLineCap* cap, int baseCap);
GpStatus GdipSetCustomLineCapBaseInset(GpCustomLineCap* cap, float inset);
GpStatus GdipSetCustomLineCapStrokeJoin(GpCustomLineCap* cap, int join);
GpStatus GdipSetCustomLineCapStrokeCaps(GpCustomLineCap* cap, int startCap, int endCap);
GpStatus GdipSetCustomLineCapWidthScale(GpCustomLineCap* cap, float scale);

// ---- fonts
GpStatus GdipGetGenericFontFamilySerif(GpFontFamily** family);
// Like the serif call, writes a family only on Ok.
GpStatus GdipGetGenericFontFamilySansSerif(GpFontFamily** family);
GpStatus GdipGetGenericFontFamilyMonospace(GpFontFamily** family);
// FontFamilyNotFound when no installed family has the name (case ignored).
GpStatus GdipCreateFontFamilyFromName(const char16_t* name, void* collection, GpFontFamily** family);
GpStatus GdipCloneFontFamily(const GpFontFamily* family, GpFontFamily** clone);
GpStatus GdipDeleteFontFamily(GpFontFamily* family);
// The name in a buffer of 32 characters (padded with NULs).
GpStatus GdipGetFamilyName(const GpFontFamily* family, char16_t name[32], int language);
// style: 1 bold, 2 italic, 4 underline, 8 strike-out.
GpStatus GdipCreateFont(const GpFontFamily* family, float emSize, int style, GpUnit unit, GpFont** font);
GpStatus GdipDeleteFont(GpFont* font);
// g supplies the resolution used to turn the height into the graphics' units. The GivenDPI form
// takes that resolution directly instead.
GpStatus GdipGetFontHeight(const GpFont* font, const GpGraphics* g, float* height);
GpStatus GdipGetFontHeightGivenDPI(const GpFont* font, float dpi, float* height);
// Ascent, descent, em height and line spacing come back as integers in the family's design units.
// To get a size in the font's unit, scale by emSize divided by GdipGetEmHeight. For example, an
// ascent of 1854 with an em height of 2048 at emSize 12 gives about 10.86.
GpStatus GdipGetCellAscent(const GpFontFamily* family, int style, std::uint16_t* value);
GpStatus GdipGetCellDescent(const GpFontFamily* family, int style, std::uint16_t* value);
GpStatus GdipGetEmHeight(const GpFontFamily* family, int style, std::uint16_t* value);
GpStatus GdipGetLineSpacing(const GpFontFamily* family, int style, std::uint16_t* value);

// ---- string formats
GpStatus GdipStringFormatGetGenericDefault(GpStringFormat** format);
GpStatus GdipStringFormatGetGenericTypographic(GpStringFormat** format);
GpStatus GdipDeleteStringFormat(GpStringFormat* format);
// align and the other format settings below are plain numbers.
GpStatus GdipSetStringFormatAlign(GpStringFormat* format, int align);
GpStatus GdipSetStringFormatLineAlign(GpStringFormat* format, int align);
GpStatus GdipSetStringFormatTrimming(GpStringFormat* format, int trimming);
GpStatus GdipSetStringFormatHotkeyPrefix(GpStringFormat* format, int prefix);
GpStatus GdipSetStringFormatFlags(GpStringFormat* format, int flags);
GpStatus GdipSetStringFormatDigitSubstitution(GpStringFormat* format, std::uint16_t language, int method);
// firstOffset is the distance to the first stop, and stops holds count distances, each measured
// from the stop before it.
GpStatus GdipSetStringFormatTabStops(GpStringFormat* format, float firstOffset, int count, const float* stops);
GpStatus GdipSetStringFormatMeasurableCharacterRanges(GpStringFormat* format, int count, const std::int32_t* ranges);

// ---- regions
GpStatus GdipCreateRegion(GpRegion** region);  // infinite
// The clone is a separate region, freed by GdipDeleteRegion.
GpStatus GdipCloneRegion(const GpRegion* region, GpRegion** clone);
GpStatus GdipDeleteRegion(GpRegion* region);
GpStatus GdipSetEmpty(GpRegion* region);
GpStatus GdipSetInfinite(GpRegion* region);
// The rectangle is combined with the current region in the given mode. Replace discards the
// current region first.
GpStatus GdipCombineRegionRect(GpRegion* region, const GpRectF* rect, GpCombineMode mode);
GpStatus GdipCombineRegionRectI(GpRegion* region, const GpRect* rect, GpCombineMode mode);
GpStatus GdipCombineRegionPath(GpRegion* region, const GpPath* path, GpCombineMode mode);
GpStatus GdipCombineRegionRegion(GpRegion* region, const GpRegion* other, GpCombineMode mode);
GpStatus GdipTranslateRegion(GpRegion* region, float dx, float dy);
GpStatus GdipTranslateRegionI(GpRegion* region, std::int32_t dx, std::int32_t dy);
// m maps every point of the region, so a rotation can turn a rectangular region into a
// non-rectangular one.
GpStatus GdipTransformRegion(GpRegion* region, const GpMatrix* m);
// The region tests below take a graphics whose transform can affect how the region is measured.
GpStatus GdipGetRegionBounds(const GpRegion* region, const GpGraphics* g, GpRectF* rect);
GpStatus GdipIsEmptyRegion(const GpRegion* region, const GpGraphics* g, bool* result);
GpStatus GdipIsInfiniteRegion(const GpRegion* region, const GpGraphics* g, bool* result);
GpStatus GdipIsEqualRegion(const GpRegion* region, const GpRegion* other, const GpGraphics* g, bool* result);
GpStatus GdipIsVisibleRegionPoint(const GpRegion* region, float x, float y, const GpGraphics* g, bool* result);
GpStatus GdipIsVisibleRegionRect(const GpRegion* region, float x, float y, float w, float h, const GpGraphics* g,
                                 bool* result);
// The region's serialized form replaces the contents of *data.
GpStatus GdipGetRegionData(const GpRegion* region, std::vector<std::uint8_t>* data);
// Fills *rects with rectangles that together cover the region after it is transformed by m.
GpStatus GdipGetRegionScans(const GpRegion* region, std::vector<GpRectF>* rects, const GpMatrix* m);

// ---- images and bitmaps
GpStatus GdipLoadImageFromFile(const char16_t* fileName, GpImage** image);
// data points to size bytes of encoded image, and the format comes from the bytes themselves.
GpStatus GdipLoadImageFromMemory(const void* data, std::size_t size, GpImage** image);
GpStatus GdipCloneImage(const GpImage* image, GpImage** clone);
GpStatus GdipDisposeImage(GpImage* image);
// width and height are in pixels. stride is the byte distance from one row of scan0 to the next,
// and format is a pixel-format code such as PixelFormat32bppARGB.
GpStatus GdipCreateBitmapFromScan0(int width, int height, int stride, std::int32_t format, std::uint8_t* scan0,
                                   GpBitmap** bitmap);
GpStatus GdipGetImageWidth(const GpImage* image, std::uint32_t* width);
GpStatus GdipGetImageHeight(const GpImage* image, std::uint32_t* height);
GpStatus GdipGetImageType(const GpImage* image, int* type);  // 1 bitmap
// Resolution is in dots per inch and can be changed on a bitmap with GdipBitmapSetResolution.
GpStatus GdipGetImageHorizontalResolution(const GpImage* image, float* dpi);
GpStatus GdipGetImageVerticalResolution(const GpImage* image, float* dpi);
GpStatus GdipBitmapSetResolution(GpBitmap* bitmap, float xdpi, float ydpi);
GpStatus GdipGetImageRawFormat(const GpImage* image, GpGuid* format);
GpStatus GdipGetImageFlags(const GpImage* image, std::uint32_t* flags);
GpStatus GdipGetImagePixelFormat(const GpImage* image, std::int32_t* format);
// The bounds come with the unit they are measured in, written to *unit.
GpStatus GdipGetImageBounds(const GpImage* image, GpRectF* rect, GpUnit* unit);
// The thumbnail is a new image of w by h pixels, and it is freed with GdipDisposeImage.
GpStatus GdipGetImageThumbnail(const GpImage* image, std::uint32_t w, std::uint32_t h, GpImage** thumb);
// rotateFlip is a plain number that selects the rotation and flip. The image is changed in place.
GpStatus GdipImageRotateFlip(GpImage* image, int rotateFlip);
// Each entry's Clsid can be passed to the save functions.
GpStatus GdipGetImageEncoders(std::vector<GpCodecInfo>* encoders);
GpStatus GdipSaveImageToFile(const GpImage* image, const char16_t* fileName, const GpGuid* clsid);
// The encoded bytes replace the contents of *data.
GpStatus GdipSaveImageToMemory(const GpImage* image, const GpGuid* clsid, std::string* data);
// x and y are pixel coordinates from the top-left corner, and the colour is ARGB.
GpStatus GdipBitmapGetPixel(const GpBitmap* bitmap, int x, int y, ARGB* color);
GpStatus GdipBitmapSetPixel(GpBitmap* bitmap, int x, int y, ARGB color);
// Locked pixels: a copy in the requested format (32bpp ARGB only) written back on unlock
// when the lock asked for writing (flags bit 2).
struct GpBitmapData {
  // The size of the locked rectangle in pixels.
  std::uint32_t Width = 0, Height = 0;
  // The byte distance from the start of one row to the start of the next in the copy at Scan0.
  std::int32_t Stride = 0;
  std::int32_t PixelFormat = 0;
  // The first byte of the locked copy. Pixels reach the bitmap only on unlock, and only when write
  // was requested.
  void* Scan0 = nullptr;
  void* Reserved = nullptr;
};
// rect selects the pixels to copy, flags gives the read and write bits, and format must be
// PixelFormat32bppARGB. The result is written into the caller's GpBitmapData.
GpStatus GdipBitmapLockBits(GpBitmap* bitmap, const GpRect* rect, std::uint32_t flags, std::int32_t format,
                            GpBitmapData* data);
// data must be the structure that GdipBitmapLockBits filled for this bitmap.
GpStatus GdipBitmapUnlockBits(GpBitmap* bitmap, GpBitmapData* data);

// ---- image attributes
GpStatus GdipCreateImageAttributes(GpImageAttributes** attr);
GpStatus GdipDisposeImageAttributes(GpImageAttributes* attr);
GpStatus GdipResetImageAttributes(GpImageAttributes* attr, int adjustType);
// colorMatrix25 and grayMatrix25 each hold 25 floats, a 5 by 5 matrix over the red, green, blue,
// alpha and an added constant term. adjustType selects which kind of drawing the setting applies
// to.
GpStatus GdipSetImageAttributesColorMatrix(GpImageAttributes* attr, int adjustType, bool enabled,
                                           const float* colorMatrix25, const float* grayMatrix25, int flags);
// color is used where the wrap mode leaves area outside the image.
GpStatus GdipSetImageAttributesWrapMode(GpImageAttributes* attr, GpWrapMode wrap, ARGB color, bool clamp);

// ---- graphics
GpStatus GdipGetImageGraphicsContext(GpImage* image, GpGraphics** g);
// A graphics that draws through an active painter (the device context of a widget's paint event
// or of a printer), not owned. The painter's transform and clip at creation stay underneath.
GpStatus GdipCreateFromHDC(QPainter* hdc, GpGraphics** g);
GpStatus GdipDeleteGraphics(GpGraphics* g);
GpStatus GdipGraphicsClear(GpGraphics* g, ARGB color);
// Resolution in dots per inch of what the graphics draws on.
GpStatus GdipGetDpiX(const GpGraphics* g, float* dpi);
GpStatus GdipGetDpiY(const GpGraphics* g, float* dpi);
// Rendering settings are kept as numbers and read back as they were set; the smoothing
// mode refuses values outside 0..5 (the "invalid" mode -1 included).
GpStatus GdipSetPixelOffsetMode(GpGraphics* g, int mode);
GpStatus GdipGetPixelOffsetMode(const GpGraphics* g, int* mode);
GpStatus GdipSetTextRenderingHint(GpGraphics* g, int hint);
GpStatus GdipGetTextRenderingHint(const GpGraphics* g, int* hint);
GpStatus GdipSetCompositingQuality(GpGraphics* g, int quality);
GpStatus GdipGetCompositingQuality(const GpGraphics* g, int* quality);
GpStatus GdipSetSmoothingMode(GpGraphics* g, int mode);
GpStatus GdipGetSmoothingMode(const GpGraphics* g, int* mode);
GpStatus GdipSetTextContrast(GpGraphics* g, std::uint32_t contrast);
GpStatus GdipGetTextContrast(const GpGraphics* g, std::uint32_t* contrast);
GpStatus GdipSetCompositingMode(GpGraphics* g, int mode);
GpStatus GdipGetCompositingMode(const GpGraphics* g, int* mode);
GpStatus GdipSetInterpolationMode(GpGraphics* g, int mode);
GpStatus GdipGetInterpolationMode(const GpGraphics* g, int* mode);
GpStatus GdipSetPageScale(GpGraphics* g, float scale);
GpStatus GdipGetPageScale(const GpGraphics* g, float* scale);
GpStatus GdipGetPageUnit(const GpGraphics* g, int* unit);
GpStatus GdipSetWorldTransform(GpGraphics* g, const GpMatrix* m);
// Writes into a matrix the caller has already created with GdipCreateMatrix. No matrix is
// allocated here.
GpStatus GdipGetWorldTransform(const GpGraphics* g, GpMatrix* m);
// *state receives a token. Passing it to GdipRestoreGraphics brings back the transform, clip and
// settings saved at that point.
GpStatus GdipSaveGraphics(GpGraphics* g, std::uint32_t* state);
GpStatus GdipRestoreGraphics(GpGraphics* g, std::uint32_t state);
// Clip (world coordinates in and out).
GpStatus GdipGetClip(const GpGraphics* g, GpRegion* region);
// Takes the clip of src and combines it into g's clip in the given mode.
GpStatus GdipSetClipGraphics(GpGraphics* g, const GpGraphics* src, GpCombineMode mode);
GpStatus GdipSetClipRegion(GpGraphics* g, const GpRegion* region, GpCombineMode mode);
GpStatus GdipSetClipPath(GpGraphics* g, const GpPath* path, GpCombineMode mode);
GpStatus GdipSetClipRect(GpGraphics* g, float x, float y, float w, float h, GpCombineMode mode);
GpStatus GdipResetClip(GpGraphics* g);
GpStatus GdipTranslateClip(GpGraphics* g, float dx, float dy);
GpStatus GdipGetClipBounds(const GpGraphics* g, GpRectF* rect);
GpStatus GdipIsClipEmpty(const GpGraphics* g, bool* result);
// The point and rectangle are in world coordinates and are tested against the current clip.
GpStatus GdipIsVisiblePoint(const GpGraphics* g, float x, float y, bool* result);
GpStatus GdipIsVisibleRect(const GpGraphics* g, float x, float y, float w, float h, bool* result);
// Drawing.
GpStatus GdipDrawLine(GpGraphics* g, const GpPen* pen, float x1, float y1, float x2, float y2);
GpStatus GdipDrawEllipse(GpGraphics* g, const GpPen* pen, float x, float y, float w, float h);
GpStatus GdipFillEllipse(GpGraphics* g, const GpBrush* brush, float x, float y, float w, float h);
GpStatus GdipDrawRectangle(GpGraphics* g, const GpPen* pen, float x, float y, float w, float h);
GpStatus GdipFillRectangle(GpGraphics* g, const GpBrush* brush, float x, float y, float w, float h);
GpStatus GdipDrawPath(GpGraphics* g, const GpPen* pen, const GpPath* path);
GpStatus GdipFillPath(GpGraphics* g, const GpBrush* brush, const GpPath* path);
// The text is laid out in layout using font and format, and filled with brush.
GpStatus GdipDrawString(GpGraphics* g, const char16_t* text, int length, const GpFont* font, const GpRectF* layout,
                        const GpStringFormat* format, const GpBrush* brush);
// *box receives the rectangle the text would fill when laid out as GdipDrawString would lay it
// out.
GpStatus GdipMeasureString(GpGraphics* g, const char16_t* text, int length, const GpFont* font,
                           const GpRectF* layout, const GpStringFormat* format, GpRectF* box);
// Draws the source rectangle (in pixels) of the image into the destination rectangle;
// attributes may be null.
GpStatus GdipDrawImageRectRect(GpGraphics* g, const GpImage* image, float dx, float dy, float dw, float dh, float sx,
                               float sy, float sw, float sh, GpUnit srcUnit, const GpImageAttributes* attr);
// dst3 holds three points that place the destination as a parallelogram, unlike the axis-aligned
// destination rectangle of GdipDrawImageRectRect.
GpStatus GdipDrawImagePointsRect(GpGraphics* g, const GpImage* image, const GpPointF* dst3, float sx, float sy,
                                 float sw, float sh, GpUnit srcUnit, const GpImageAttributes* attr);
