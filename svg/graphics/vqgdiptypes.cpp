/*
 * Shared helpers for the graphics back end: they convert colours, rectangles, matrices and status
 * codes between the application's types and the native ones. A non-Ok status goes through
 * CheckGPStatus, which throws an EGDIPException carrying the text from GPStatusMessage.
 * MatrixToGPMatrix returns a native matrix that the caller must delete.
 */
#include "svg/graphics/vqgdiptypes.h"

#include <cerrno>
#include <cstring>

#include "platform/rtl.h"

// Indexes a fixed table by the cap's ordinal, so the enum order must match the table.
int LineCapValue(TVQGPLineCap cap) {
  static constexpr int kValues[] = {0, 1, 2, 3, 0x10, 0x11, 0x12, 0x13, 0x14, 0xFF};
  return kValues[cap];
}

// Moves single bits of aKind into a compact flag set: bit 0x10 becomes 1, bit 0x20 becomes 2 and
// bit 0x80 becomes 8. All other bits are dropped.
std::uint8_t PathPointKindFlags(TVQGPPathPointKind k) {
  std::uint8_t f = 0;
  if (k.aKind & 0x10) f |= 1;
  if (k.aKind & 0x20) f |= 2;
  if (k.aKind & 0x80) f |= 8;
  return f;
}

TVQGPImageCodecInfo TVQGPImageCodecInfo::Create(const GpCodecInfo& info) {
  TVQGPImageCodecInfo r;
  r.Clsid = info.Clsid;
  r.FormatID = info.FormatID;
  r.CodecName = info.CodecName;
  r.DllName = info.DllName;
  r.FormatDescription = info.FormatDescription;
  r.FilenameExtension = info.FilenameExtension;
  r.MimeType = info.MimeType;
  r.Flags = info.Flags;
  r.Version = info.Version;
  return r;
}

// At uses indices 1 to 5, and this sets each diagonal cell to 1.
TVQGPColorMatrix TVQGPColorMatrix::Identity() {
  TVQGPColorMatrix m;
  for (int i = 1; i <= 5; ++i) m.At(i, i) = 1;
  return m;
}

// A status with no case gets an empty message.
UString GPStatusMessage(int status) {
  switch (status) {
    case 0: return u"Nominal";
    case 1: return u"Generic GDI+ Error";
    case 2: return u"Invalid Parameter for GDI+ function";
    case 3: return u"Out Of Memory in GDI+ layer";
    case 4: return u"GDI+ Object Busy";
    case 5: return u"Insufficient Buffer for GDI+";
    case 6: return u"Not Implemented in GDI+";
    case 7: {
      // The platform's text of the thread's last system error.
      const int err = errno;
      return Format(u"GDI+ Win32 Error: %s", {Utf8ToUString(std::strerror(err))});
    }
    case 8: return u"Wrong State in GDI+";
    case 9: return u"Operation was aborted in GDI+";
    case 10: return u"Image File or Metafile cannot be found";
    case 11: return u"Value Overflow in GDI+";
    case 12: return u"Access Denied in GDI+";
    case 13: return u"Unknown GDI+ Image Format";
    case 14: return u"GDI+ Font Family Not Found";
    case 15: return u"GDI+ Font Style Not Found";
    case 16: return u"Not True Type Font";
    case 17: return u"Unsupported GDI+ Version";
    case 18: return u"GDI+ Not Initialized";
    case 19: return u"GDI+ Property Not Found";
    case 20: return u"Property Not Supported by GDI+";
    default: return u"";
  }
}

EGDIPException EGDIPException::FromStatus(int status) { return EGDIPException(GPStatusMessage(status)); }

// Converts any non-Ok status into an exception that carries its message.
void CheckGPStatus(GpStatus status) {
  if (status != Ok) throw EGDIPException::FromStatus(status);
}

// System colours take their value in the standard scheme.
TVQGPColor ColorToARGB(std::int32_t color) {
  // The input keeps red in its low byte, and this moves it to bits 16 to 23 with alpha forced
  // opaque. For example, 0x000000FF becomes 0xFFFF0000.
  const std::uint32_t c = ColorToRGBValue(static_cast<std::uint32_t>(color));
  return 0xFF000000u | ((c & 0xFF) << 16) | (((c >> 8) & 0xFF) << 8) | ((c >> 16) & 0xFF);
}

// Gray is a weighted sum of the channels, rounded and written to all three, with alpha unchanged.
// For example, r = g = b = 100 gives 56 + 33 + 11 = 100.
TVQGPColor ColorToGray(TVQGPColor c) {
  const Extended r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  const auto v = static_cast<std::uint32_t>(Round(r * 0.56L + g * 0.33L + b * 0.11L)) & 0xFF;
  return (c & 0xFF000000u) | (v << 16) | (v << 8) | v;
}

// Each channel, alpha included, moves from c1 toward c2 by the fraction t, truncated and masked to
// 8 bits. For example, a channel of 0 blending to 255 at t = 0.5 gives 127.
TVQGPColor BlendColors(TVQGPColor c1, TVQGPColor c2, float t) {
  TVQGPColor out = 0;
  for (int shift : {24, 16, 8, 0}) {
    const int a = static_cast<int>((c1 >> shift) & 0xFF), b = static_cast<int>((c2 >> shift) & 0xFF);
    const auto v = static_cast<std::uint32_t>(a + Trunc(static_cast<Extended>(b - a) * t)) & 0xFF;
    out |= v << shift;
  }
  return out;
}

GpRectF RectFToGPRect(const TRectF& r) { return {r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top}; }

TRectF GPRectToRectF(const GpRectF& r) { return {r.X, r.Y, r.X + r.Width, r.Y + r.Height}; }

// If setting the elements fails, the new matrix is deleted before the throw, so no native matrix
// is leaked; on success the caller owns it.
GpMatrix* MatrixToGPMatrix(const TMatrix& m) {
  GpMatrix* out = nullptr;
  CheckGPStatus(GdipCreateMatrix(&out));
  const GpStatus st = GdipSetMatrixElements(out, m.m11, m.m12, m.m21, m.m22, m.m31, m.m32);
  if (st != Ok) {
    GdipDeleteMatrix(out);
    CheckGPStatus(st);
  }
  return out;
}

// The six native elements fill the first two columns of rows 1 to 3, and the third column is set
// to 0, 0, 1.
TMatrix GPMatrixToMatrix(const GpMatrix* m) {
  float e[6];
  CheckGPStatus(GdipGetMatrixElements(m, e));
  return {e[0], e[1], 0, e[2], e[3], 0, e[4], e[5], 1};
}

// Hatch styles are mapped by their offset from bsHorizontal, which relies on both enums keeping
// the same order. Hatch is written only on that path.
TVQGPBrushKind BrushStyleToKind(TBrushStyle style, TVQGPHatchStyle& hatch) {
  switch (style) {
    case bsSolid: return bkSolid;
    case bsClear: return bkNone;
    default:
      hatch = static_cast<TVQGPHatchStyle>(hsHorizontal + (style - bsHorizontal));
      return bkHatchFill;
  }
}

// Dash is written only for the four dashed styles; psClear and all other styles leave it
// unchanged.
TVQGPBrushKind PenStyleToKind(TPenStyle style, TVQGPStrokeDash& dash) {
  switch (style) {
    case psClear: return bkNone;
    case psDash: dash = sdDash; return bkSolid;
    case psDot: dash = sdDot; return bkSolid;
    case psDashDot: dash = sdDashDot; return bkSolid;
    case psDashDotDot: dash = sdDashDotDot; return bkSolid;
    default: return bkSolid;
  }
}
