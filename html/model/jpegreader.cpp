/*
 * Decodes JPEG bytes held in memory with libjpeg into a QImage: either 32-bit RGB, or 8-bit
 * indexed with a grey ramp, the caller's palette or a 256-colour palette chosen by the library.
 * DecodeJpeg points libjpeg's error exit at a longjmp back to itself, reads the header, rejects
 * sizes over the limits, and sets the output colour space. It then starts decompression, builds
 * the target image and reads the rows. Any failure returns a null QImage, and the Decompressor
 * destructor runs on every return.
 */
#include "html/model/jpegreader.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <vector>

#include <jpeglib.h>

// Pixel-count ceiling used by ImageSizeAllowed; it is a global that can be changed.
std::int64_t ImagePixelLimit = 40000000;

bool ImageSizeAllowed(std::int64_t Width, std::int64_t Height) {
  // Each side must be 1 to 32767 pixels; 8000 x 6000 passes this test but fails the product test,
  // since 48,000,000 exceeds 40,000,000.
  if (Width < 1 || Height < 1 || Width > 32767 || Height > 32767) return false;
  return Width * Height <= ImagePixelLimit;
}

namespace {

// The library's default error exit ends the process; this one jumps back into DecodeJpeg.
struct JpegErrorManager {
  jpeg_error_mgr Pub;
  std::jmp_buf Jump;
};

[[noreturn]] void JpegErrorExit(j_common_ptr Info) {
  // The cast works because Pub is the first member, so the err pointer libjpeg holds is also the
  // address of the manager.
  auto* manager = reinterpret_cast<JpegErrorManager*>(Info->err);
  std::longjmp(manager->Jump, 1);
}

// Warnings (corrupt data the decoder can work around) and trace messages are not shown.
void JpegOutputMessage(j_common_ptr) {}

// The decompressor with its error manager; destroyed on every way out.
struct Decompressor {
  jpeg_decompress_struct Info{};
  JpegErrorManager Error{};
  std::vector<JSAMPROW> ColorMapRows;
  std::vector<JSAMPLE> ColorMap;
  ~Decompressor() { jpeg_destroy_decompress(&Info); }
};

// The pixel buffer is made before decoding starts, so that longjmp out of the decoder
// leaves no C++ object half-built: everything it owns is in Decompressor or the image.
void SetUpOutput(Decompressor& D, TJpegPixelFormat Format, const TPaletteEntries& Palette) {
  jpeg_decompress_struct& info = D.Info;
  const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
  if (grey) {
    info.out_color_space = JCS_GRAYSCALE;
  } else {
    info.out_color_space = JCS_RGB;
  }
  // RGB output and greyscale images need no quantizing; 8-bit greyscale gets the grey ramp in
  // MakeTarget.
  if (Format != jpf8bit || grey) return;
  info.quantize_colors = TRUE;
  // A palette of 2 to 256 entries becomes a fixed colormap of three planes (red, green, blue) of n
  // samples each; n=16 gives 48 samples with rows at offsets 0, 16 and 32.
  if (Palette.size() >= 2 && Palette.size() <= 256) {
    const std::size_t n = Palette.size();
    D.ColorMap.resize(3 * n);
    D.ColorMapRows = {D.ColorMap.data(), D.ColorMap.data() + n, D.ColorMap.data() + 2 * n};
    for (std::size_t i = 0; i < n; ++i) {
      D.ColorMap[i] = static_cast<JSAMPLE>(qRed(Palette[i]));
      D.ColorMap[n + i] = static_cast<JSAMPLE>(qGreen(Palette[i]));
      D.ColorMap[2 * n + i] = static_cast<JSAMPLE>(qBlue(Palette[i]));
    }
    info.colormap = D.ColorMapRows.data();
    info.actual_number_of_colors = static_cast<int>(n);
  } else {
    info.desired_number_of_colors = 256;
  }
}

QImage MakeTarget(const Decompressor& D, TJpegPixelFormat Format) {
  const jpeg_decompress_struct& info = D.Info;
  const int w = static_cast<int>(info.output_width);
  const int h = static_cast<int>(info.output_height);
  if (Format != jpf8bit) {
    QImage image(w, h, QImage::Format_RGB32);
    // Filled so that rows a short read leaves undecoded show black.
    if (!image.isNull()) image.fill(qRgb(0, 0, 0));
    return image;
  }
  QImage image(w, h, QImage::Format_Indexed8);
  if (image.isNull()) return image;
  image.fill(0);
  QVector<QRgb> table;
  // For greyscale the sample value is the index itself, so entry i is grey level i; otherwise the
  // table copies the colormap the quantizer actually uses.
  if (info.out_color_space == JCS_GRAYSCALE) {
    for (int i = 0; i < 256; ++i) table.append(qRgb(i, i, i));
  } else {
    for (int i = 0; i < info.actual_number_of_colors; ++i) {
      table.append(qRgb(info.colormap[0][i], info.colormap[1][i], info.colormap[2][i]));
    }
  }
  image.setColorTable(table);
  return image;
}

// Reads every row into Target; rows with 3 components are spread into 32-bit pixels.
void ReadRows(Decompressor& D, QImage& Target, std::vector<JSAMPLE>& Row) {
  jpeg_decompress_struct& info = D.Info;
  const bool intoIndexed = Target.format() == QImage::Format_Indexed8;
  const int w = static_cast<int>(info.output_width);
  while (info.output_scanline < info.output_height) {
    const int y = static_cast<int>(info.output_scanline);
    // Indexed output is decoded straight into the image row; RGB and grey samples go through Row
    // first.
    JSAMPROW rows[1] = {intoIndexed ? Target.scanLine(y) : Row.data()};
    if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
    if (intoIndexed) continue;
    auto* out = reinterpret_cast<QRgb*>(Target.scanLine(y));
    if (info.output_components == 1) {
      for (int x = 0; x < w; ++x) out[x] = qRgb(Row[x], Row[x], Row[x]);
    } else {
      for (int x = 0; x < w; ++x) out[x] = qRgb(Row[3 * x], Row[3 * x + 1], Row[3 * x + 2]);
    }
  }
}

}  // namespace

QImage DecodeJpeg(const std::uint8_t* Data, std::size_t Size, TJpegPixelFormat Format,
                  const TPaletteEntries& Palette) {
  if (Data == nullptr || Size < 2) return {};
  Decompressor d;
  QImage target;
  std::vector<JSAMPLE> row;
  d.Info.err = jpeg_std_error(&d.Error.Pub);
  d.Error.Pub.error_exit = JpegErrorExit;
  d.Error.Pub.output_message = JpegOutputMessage;
  // Nonzero only when JpegErrorExit jumps back; d is still destroyed on this return.
  if (setjmp(d.Error.Jump) != 0) return {};
  jpeg_create_decompress(&d.Info);
  jpeg_mem_src(&d.Info, Data, static_cast<unsigned long>(Size));
  if (jpeg_read_header(&d.Info, TRUE) != JPEG_HEADER_OK) return {};
  if (!ImageSizeAllowed(d.Info.image_width, d.Info.image_height)) return {};
  SetUpOutput(d, Format, Palette);
  jpeg_start_decompress(&d.Info);
  // Called after jpeg_start_decompress, because output_width, output_height and the colormap are
  // known only from then on.
  target = MakeTarget(d, Format);
  if (target.isNull()) return {};
  // One scanline of samples, e.g. 640 pixels x 3 components = 1920.
  row.resize(static_cast<std::size_t>(d.Info.output_width) * static_cast<std::size_t>(d.Info.output_components));
  ReadRows(d, target, row);
  // Abort rather than finish, so rows left unread after a short read raise no error.
  jpeg_abort_decompress(&d.Info);
  return target;
}
