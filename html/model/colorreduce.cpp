/*
 * Keeps the screen's colour depth and a shared 256-entry palette, and reduces images to a palette
 * for screens of 8 bits or fewer. ScreenColorsInit or ScreenColorsInitFromScreen must run first:
 * they set ScreenColorBits and PaletteColorFlag, and fill the shared palette only at 8 bits.
 * ReduceBitmapColors picks a palette by depth. ReduceToPalette reads a 24-bit copy of the image
 * through TDIBReader, maps each pixel with TFastColorLookup under Floyd-Steinberg error diffusion
 * in alternating row directions, and writes the indices through TDIBWriter, which copies its
 * buffer into the target when destroyed. Two helpers read a stream or file as UTF-8 text.
 */
#include "html/model/colorreduce.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstdlib>

// Until ScreenColorsInit runs, the screen counts as true colour, so ReduceBitmapColors returns
// plain copies.
Byte ScreenColorBits = 24;
std::uint32_t PaletteColorFlag = 0;
bool PlatformIsWin9x = false;
bool PlatformIsEarlyWin9x = false;

namespace {

// Empty except at 8 bits per pixel.
TPaletteEntries gSharedPalette;

// The static colours: entries 0-9 and 246-255 of a system palette.
constexpr QRgb kStaticLow[10] = {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080,
                                 0xFF800080, 0xFF008080, 0xFFC0C0C0, 0xFFC0DCC0, 0xFFA6CAF0};
constexpr QRgb kStaticHigh[10] = {0xFFFFFBF0, 0xFFA0A0A4, 0xFF808080, 0xFFFF0000, 0xFF00FF00,
                                  0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};

// Keeps the top 5 bits of each channel, blue highest and red lowest, giving a cell in 0..32767.
// (255,255,255) gives 31*1024 + 31*32 + 31 = 32767, and (8,0,0) gives 1.
int InverseCell(int red, int green, int blue) { return (blue / 8) * 1024 + (green / 8) * 32 + red / 8; }

}  // namespace

void ScreenColorsInit(int BitsPerPixel) {
  // Depths up to 4 map to 4, 5 to 8 map to 8, and anything higher, 16 or 32, maps to 24.
  ScreenColorBits = BitsPerPixel <= 4 ? 4 : BitsPerPixel <= 8 ? 8 : 24;
  PaletteColorFlag = ScreenColorBits <= 8 ? 0x02000000u : 0u;
  if (ScreenColorBits == 8)
    gSharedPalette = BuildSharedPalette();
  else
    gSharedPalette.clear();
}

void ScreenColorsInitFromScreen() {
  // Without a GUI application or a primary screen, 32 bits are assumed, which means true colour
  // and no reduction.
  int bits = 32;
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) bits = screen->depth();
  }
  ScreenColorsInit(bits);
}

const TPaletteEntries& SharedPalette() { return gSharedPalette; }

void ReplaceSharedPalette(const TPaletteEntries& Palette) {
  // Ignored unless the screen is 8 bits deep.
  if (ScreenColorBits == 8) gSharedPalette = Palette;
}

TPaletteEntries DefaultPalette() {
  // Only the 20 static colours; ReduceBitmapColors uses it for screens below 8 bits.
  TPaletteEntries p(kStaticLow, kStaticLow + 10);
  p.insert(p.end(), kStaticHigh, kStaticHigh + 10);
  return p;
}

TPaletteEntries BuildSharedPalette() {
  TPaletteEntries p(256, 0xFF000000);
  for (int i = 0; i < 10; ++i) {
    p[static_cast<std::size_t>(i)] = kStaticLow[i];
    p[static_cast<std::size_t>(246 + i)] = kStaticHigh[i];
  }
  static constexpr int kLevels[6] = {55, 115, 165, 205, 235, 255};
  for (int b = 0; b < 6; ++b)
    for (int g = 0; g < 6; ++g)
      for (int r = 0; r < 6; ++r) {
        // The cube runs from index 10. Its last colour would land on 225 and is skipped, leaving
        // 215 colours at 10..224.
        const int index = 10 + 36 * b + 6 * g + r;
        if (index <= 224) p[static_cast<std::size_t>(index)] = qRgb(kLevels[r], kLevels[g], kLevels[b]);
      }
  int entry = 225;
  for (int i = 1; i <= 24; ++i) {
    if (i == 7 || i == 15 || i == 21) continue;
    // The 21 greys fill 225..245, starting at 135 for i = 1. The last one, at 245, is overwritten
    // just below.
    const int grey = 5 * i + 130;
    p[static_cast<std::size_t>(entry++)] = qRgb(grey, grey, grey);
  }
  p[245] = qRgb(255, 255, 254);
  return p;
}

// ---- Scan-line access ---------------------------------------------------------------------

TDIBReader::TDIBReader(QImage& ABitmap, TPixelFormat APixelFormat) : TDIB(ABitmap, APixelFormat) {
  switch (APixelFormat) {
    // Converts the caller's image in place. ReduceToPalette passes its own copy, so the image it
    // was given is untouched.
    case pf1bit: ABitmap.convertTo(QImage::Format_Mono); break;
    case pf8bit: ABitmap.convertTo(QImage::Format_Indexed8); break;
    case pf24bit: ABitmap.convertTo(QImage::Format_BGR888); break;
    case pf32bit: ABitmap.convertTo(QImage::Format_RGB32); break;
    default: throw GIFException(u"Invalid pixel format");
  }
}

Byte* TDIBReader::GetScanline(int Row) {
  // Throws on a null image and on a row outside 0..height-1.
  if (FBitmap->isNull()) throw GIFException(u"Image has no DIB");
  if (Row < 0 || Row >= FBitmap->height()) throw EInvalidGraphicOperation(u"Scan line index out of range");
  return FBitmap->scanLine(Row);
}

TDIBWriter::TDIBWriter(QImage& ABitmap, TPixelFormat APixelFormat) : TDIB(ABitmap, APixelFormat) {}

// Whatever was written through scan lines reaches the target only here.
TDIBWriter::~TDIBWriter() { UpdateBitmap(); }

void TDIBWriter::EnsureDIB() {
  // The buffer is built once, on the first scan-line request.
  if (FBuilt) return;
  if (FBitmap->isNull()) throw GIFException(u"Bitmap image is not valid");
  QImage::Format format;
  switch (FPixelFormat) {
    case pf1bit: format = QImage::Format_Mono; break;
    case pf8bit: format = QImage::Format_Indexed8; break;
    case pf24bit: format = QImage::Format_BGR888; break;
    default: throw GIFException(u"Invalid pixel format");
  }
  // A blank image of the target's size in the writer's format, zero-filled. Unlike the reader, 32
  // bits is refused.
  FDIB = QImage(FBitmap->size(), format);
  if (FDIB.isNull()) throw EOutOfMemory(u"Failed to allocate memory for GIF DIB");
  FDIB.fill(0);
  if (FDIB.depth() <= 8) {
    QList<QRgb> table = FBitmap->colorTable();
    const int size = 1 << FDIB.depth();
    // The target's colour table is cut to what the depth can index: 256 entries at 8 bits.
    if (table.size() > size) table.resize(size);
    FDIB.setColorTable(table);
  }
  FBuilt = true;
}

Byte* TDIBWriter::GetScanline(int Row) {
  EnsureDIB();
  if (Row < 0 || Row >= FDIB.height()) throw EInvalidGraphicOperation(u"Scan line index out of range");
  return FDIB.scanLine(Row);
}

void TDIBWriter::UpdateBitmap() {
  // Without any scan-line request the target is left as it was.
  if (FBuilt) *FBitmap = FDIB;
}

// ---- Colour lookup ------------------------------------------------------------------------

TColorLookup::TColorLookup(const TPaletteEntries& Palette)
    : FColors(static_cast<int>(std::min<std::size_t>(Palette.size(), 256))) {}

// Every cell starts empty (-1); the palette is capped at 256 colours by the base class.
TFastColorLookup::TFastColorLookup(const TPaletteEntries& Palette)
    : TColorLookup(Palette), FInverseLookup(32768, -1) {
  for (int i = 0; i < FColors; ++i) {
    const QRgb c = Palette[static_cast<std::size_t>(i)];
    FPaletteEntries[static_cast<std::size_t>(i)] = c;
    std::int16_t& cell = FInverseLookup[static_cast<std::size_t>(InverseCell(qRed(c), qGreen(c), qBlue(c)))];
    // When two palette colours share a cell, the lower index keeps it.
    if (cell == -1) cell = static_cast<std::int16_t>(i);
  }
}

Byte TFastColorLookup::Lookup(Byte Red, Byte Green, Byte Blue, Byte& R, Byte& G, Byte& B) {
  std::int16_t& cell = FInverseLookup[static_cast<std::size_t>(InverseCell(Red, Green, Blue))];
  // A filled cell is returned as it is, even when another entry lies nearer the exact colour.
  if (cell == -1) {
    int best = 0x30000;
    // On a miss, the nearest entry by summed absolute channel differences is found (at most 765,
    // below the starting bound) and stored in the cell, so any later colour in the same cell
    // reuses it.
    for (int i = 0; i < FColors; ++i) {
      const QRgb c = FPaletteEntries[static_cast<std::size_t>(i)];
      const int d = std::abs(qRed(c) - Red) + std::abs(qGreen(c) - Green) + std::abs(qBlue(c) - Blue);
      if (d < best) {
        best = d;
        cell = static_cast<std::int16_t>(i);
      }
    }
    if (cell == -1) cell = 0;
  }
  const QRgb c = FPaletteEntries[static_cast<std::size_t>(cell)];
  R = static_cast<Byte>(qRed(c));
  G = static_cast<Byte>(qGreen(c));
  B = static_cast<Byte>(qBlue(c));
  return static_cast<Byte>(cell);
}

// ---- Dithering ----------------------------------------------------------------------------

TDitherEngine::TDitherEngine(int AWidth, TColorLookup* Lookup) : FLookup(Lookup), Width(AWidth) {}

Byte TDitherEngine::Dither(Byte Red, Byte Green, Byte Blue, Byte& R, Byte& G, Byte& B) {
  const Byte index = FLookup->Lookup(Red, Green, Blue, R, G, B);
  // The base engine diffuses no error; it only moves the column in the current direction.
  FColumn += FDirection;
  return index;
}

void TDitherEngine::NextLine() {
  FDirection = -FDirection;
  // Each new row reverses direction and starts at the matching end: column 0 going right, Width-1
  // going left.
  FColumn = FDirection == 1 ? 0 : Width - 1;
}

TFloydSteinbergEngine::TFloydSteinbergEngine(int AWidth, TColorLookup* Lookup)
    : TDitherEngine(AWidth, Lookup),
      ErrorsR(static_cast<std::size_t>(AWidth) + 2, 0),
      ErrorsG(static_cast<std::size_t>(AWidth) + 2, 0),
      ErrorsB(static_cast<std::size_t>(AWidth) + 2, 0) {}

Byte TFloydSteinbergEngine::Dither(Byte Red, Byte Green, Byte Blue, Byte& R, Byte& G, Byte& B) {
  const std::size_t next = static_cast<std::size_t>(ErrorPos + FDirection);
  // Errors are kept in sixteenths, with weights 7, 3, 5 and 1. The row-above error at the next
  // position and the carried error are rounded into the channel and clamped. Red 100 with 40 and
  // 56 gives 100 + 104/16 = 106.
  auto value = [](int c, int below, int current) { return std::clamp(c + (below + current + 8) / 16, 0, 255); };
  const int red = value(Red, ErrorsR[next], CurrentErrorR);
  const int green = value(Green, ErrorsG[next], CurrentErrorG);
  const int blue = value(Blue, ErrorsB[next], CurrentErrorB);
  const Byte index = TDitherEngine::Dither(static_cast<Byte>(red), static_cast<Byte>(green),
                                           static_cast<Byte>(blue), R, G, B);
  const std::size_t here = static_cast<std::size_t>(ErrorPos);
  // err is wanted minus chosen; 106 mapped to 102 gives 4. Seven sixteenths go to the next pixel
  // in the row; 3, 5 and 1 sixteenths are accumulated for the next row and written behind the
  // moving position.
  auto spread = [here](int err, std::vector<int>& errors, int& current, int& below, int& belowPrev) {
    errors[here] = belowPrev + 3 * err;
    belowPrev = below + 5 * err;
    below = err;
    current = 7 * err;
  };
  spread(red - R, ErrorsR, CurrentErrorR, BelowErrorR, BelowPrevErrorR);
  spread(green - G, ErrorsG, CurrentErrorG, BelowErrorG, BelowPrevErrorG);
  spread(blue - B, ErrorsB, CurrentErrorB, BelowErrorB, BelowPrevErrorB);
  ErrorPos += FDirection;
  return index;
}

void TFloydSteinbergEngine::NextLine() {
  const std::size_t here = static_cast<std::size_t>(ErrorPos);
  // The last pending next-row error is flushed, the carries are reset so no error crosses a row
  // end, and ErrorPos moves to the end the new row starts from.
  ErrorsR[here] = BelowPrevErrorR;
  ErrorsG[here] = BelowPrevErrorG;
  ErrorsB[here] = BelowPrevErrorB;
  CurrentErrorR = CurrentErrorG = CurrentErrorB = 0;
  BelowErrorR = BelowErrorG = BelowErrorB = 0;
  BelowPrevErrorR = BelowPrevErrorG = BelowPrevErrorB = 0;
  TDitherEngine::NextLine();
  ErrorPos = FDirection == 1 ? 0 : Width + 1;
}

// ---- Reduction ----------------------------------------------------------------------------

std::unique_ptr<QImage> ReduceToPalette(const QImage& Bitmap, const TPaletteEntries& Palette) {
  // The result is zero-filled and indexed by Palette; it comes back blank when the palette has no
  // colours.
  auto result = std::make_unique<QImage>(Bitmap.size(), QImage::Format_Indexed8);
  result->setColorTable(QList<QRgb>(Palette.begin(), Palette.end()));
  result->fill(0);
  QImage source = Bitmap;
  // The copy is converted to BGR888, so each pixel is three bytes with red at offset 2 and blue at
  // 0.
  TDIBReader reader(source, pf24bit);
  TFastColorLookup lookup(Palette);
  if (lookup.Colors() == 0) return result;
  TFloydSteinbergEngine engine(source.width(), &lookup);
  {
    // The writer lives in this scope, so its destructor copies the indices into *result before it
    // is returned.
    TDIBWriter writer(*result, pf8bit);
    const int width = source.width();
    for (int row = 0; row < source.height(); ++row) {
      const Byte* src = reader.GetScanline(row);
      Byte* dst = writer.GetScanline(row);
      int col = engine.Column();
      src += 3 * col;
      dst += col;
      // Each row runs from the engine's start column in its direction until the column leaves
      // 0..width-1.
      while (col >= 0 && col < width) {
        Byte r, g, b;
        *dst = engine.Dither(src[2], src[1], src[0], r, g, b);
        src += 3 * engine.Direction();
        dst += engine.Direction();
        col = engine.Column();
      }
      engine.NextLine();
    }
  }
  return result;
}

std::unique_ptr<QImage> ReduceBitmapColors(const QImage* Bitmap) {
  // A null or empty image gives nullptr.
  if (Bitmap == nullptr || Bitmap->isNull()) return nullptr;
  // Nothing to reduce to on a true-colour screen.
  if (ScreenColorBits > 8) return std::make_unique<QImage>(*Bitmap);
  // Screens below 8 bits use the 20 static colours; 8-bit screens use the shared palette.
  return ReduceToPalette(*Bitmap, ScreenColorBits < 8 ? DefaultPalette() : SharedPalette());
}

// ---- Text files ---------------------------------------------------------------------------

void ReadStreamAsUtf8(TStream& Stream, UString& Text) {
  Text.clear();
  // Reads from the start whatever the stream's position was. A size of 0 or less gives empty text.
  Stream.SetPosition(0);
  const std::int64_t size = Stream.GetSize();
  if (size <= 0) return;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  const std::int64_t got = Stream.Read(bytes.data(), size);
  // A short read is trimmed to the bytes actually got, and a negative count counts as none.
  bytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
  Text = Utf8ToUString(bytes);
}

void ReadFileAsUtf8(const UString& FileName, UString& Text) {
  Text.clear();
  // A missing file gives empty text; an existing one is opened for reading and denied to writers
  // while it is read.
  if (!FileExists(FileName)) return;
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  ReadStreamAsUtf8(stream, Text);
}
