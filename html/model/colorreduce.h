// The screen's colour depth and the shared palette for palette screens, colour reduction of
// true-colour pictures to an 8-bit palette with serpentine Floyd-Steinberg dithering, and
// the readers that load HTML and style-sheet text as UTF-8.
//
// Pictures are QImage; a palette is a list of at most 256 QRgb entries (empty = none).
#pragma once

#include <QImage>
#include <QRgb>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/ustring.h"

QVT_EXCEPTION_CLASS(GIFException, Exception)

using TPaletteEntries = std::vector<QRgb>;

// 4, 8 or 24; 24 until ScreenColorsInit says otherwise.
extern Byte ScreenColorBits;
// 0x02000000 (palette-relative colour) on screens of 8 bits or fewer, else 0.
extern std::uint32_t PaletteColorFlag;
// The Windows 9x family flags; never set on this platform.
extern bool PlatformIsWin9x;
extern bool PlatformIsEarlyWin9x;

// Classifies a screen of the given bits per pixel (times planes): up to 4 gives 4, 5 to 8
// gives 8, more gives 24; sets ScreenColorBits, PaletteColorFlag and SharedPalette.
void ScreenColorsInit(int BitsPerPixel);
// The same from the primary screen of the running GUI application (24 without one).
void ScreenColorsInitFromScreen();

// The 256-entry palette of 8-bit screens: the static colours at 0-9 and 246-255, a colour
// cube at 10-224 and a grey ramp at 225-245. Empty unless ScreenColorBits is 8.
const TPaletteEntries& SharedPalette();
// A palette of the host's in place of SharedPalette (on an 8-bit screen only).
void ReplaceSharedPalette(const TPaletteEntries& Palette);
// The palette SharedPalette has on an 8-bit screen, whatever the screen is.
TPaletteEntries BuildSharedPalette();
// The 20 static colours of the system (the stock default palette).
TPaletteEntries DefaultPalette();

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

// Scan-line access to a picture in a given pixel format.
class TDIB {
 public:
  TDIB(QImage& ABitmap, TPixelFormat APixelFormat) : FBitmap(&ABitmap), FPixelFormat(APixelFormat) {}
  virtual ~TDIB() = default;
  virtual Byte* GetScanline(int Row) = 0;
  QImage& Bitmap() { return *FBitmap; }

 protected:
  QImage* FBitmap;  // not owned
  TPixelFormat FPixelFormat;
};

// Reading access: the picture itself is converted to the pixel format (24 bits: bytes
// blue, green, red per pixel).
class TDIBReader : public TDIB {
 public:
  TDIBReader(QImage& ABitmap, TPixelFormat APixelFormat);
  Byte* GetScanline(int Row) override;
};

// Writing access through a separate buffer of the pixel format; the buffer takes the
// picture's colour table and replaces the picture when the writer is destroyed.
class TDIBWriter : public TDIB {
 public:
  TDIBWriter(QImage& ABitmap, TPixelFormat APixelFormat);
  ~TDIBWriter() override;
  Byte* GetScanline(int Row) override;

 private:
  void EnsureDIB();
  void UpdateBitmap();
  QImage FDIB;
  bool FBuilt = false;
};

class TColorLookup {
 public:
  explicit TColorLookup(const TPaletteEntries& Palette);
  virtual ~TColorLookup() = default;
  // The palette index for a colour; R, G, B receive the chosen entry's colour.
  virtual Byte Lookup(Byte Red, Byte Green, Byte Blue, Byte& R, Byte& G, Byte& B) = 0;
  int Colors() const { return FColors; }

 protected:
  int FColors = 0;
};

// Nearest palette colour (sum of channel differences) with an inverse table over 5 bits
// per channel: each cell keeps the first answer found for it.
class TFastColorLookup : public TColorLookup {
 public:
  explicit TFastColorLookup(const TPaletteEntries& Palette);
  Byte Lookup(Byte Red, Byte Green, Byte Blue, Byte& R, Byte& G, Byte& B) override;

 private:
  std::array<QRgb, 256> FPaletteEntries{};
  std::vector<std::int16_t> FInverseLookup;  // 32768 cells, -1 = not yet known
};

class TDitherEngine {
 public:
  TDitherEngine(int AWidth, TColorLookup* Lookup);
  virtual ~TDitherEngine() = default;
  virtual Byte Dither(Byte Red, Byte Green, Byte Blue, Byte& R, Byte& G, Byte& B);
  virtual void NextLine();
  int Direction() const { return FDirection; }
  int Column() const { return FColumn; }

 protected:
  int FDirection = 1;
  int FColumn = 0;
  TColorLookup* FLookup;  // not owned
  int Width;
};

// Serpentine Floyd-Steinberg: 7/16 of the error to the next pixel of the row, 3/16, 5/16
// and 1/16 to the row below (behind, under, ahead).
class TFloydSteinbergEngine : public TDitherEngine {
 public:
  TFloydSteinbergEngine(int AWidth, TColorLookup* Lookup);
  Byte Dither(Byte Red, Byte Green, Byte Blue, Byte& R, Byte& G, Byte& B) override;
  void NextLine() override;

 private:
  std::vector<int> ErrorsR, ErrorsG, ErrorsB;  // element c + 1 belongs to column c
  int ErrorPos = 0;                           // the current position in the three arrays
  int CurrentErrorR = 0, CurrentErrorG = 0, CurrentErrorB = 0;
  int BelowErrorR = 0, BelowErrorG = 0, BelowErrorB = 0;
  int BelowPrevErrorR = 0, BelowPrevErrorG = 0, BelowPrevErrorB = 0;
};

// A new 8-bit picture of Bitmap reduced to Palette with Floyd-Steinberg dithering. An empty
// palette gives the empty 8-bit picture.
std::unique_ptr<QImage> ReduceToPalette(const QImage& Bitmap, const TPaletteEntries& Palette);

// Reduces a true-colour picture for the screen: to the 20 static colours below 8 bits, to
// SharedPalette at 8 bits; on a true-colour screen the result is a plain copy. Nullptr for
// a missing or empty picture. The caller owns the result.
std::unique_ptr<QImage> ReduceBitmapColors(const QImage* Bitmap);

// Text read from the stream's start and decoded as UTF-8 (empty for an empty stream).
void ReadStreamAsUtf8(TStream& Stream, UString& Text);
// The file's text as UTF-8; a missing file gives an empty text without an error.
void ReadFileAsUtf8(const UString& FileName, UString& Text);
