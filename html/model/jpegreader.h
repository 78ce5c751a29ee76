// JPEG decoding through libjpeg. Errors of the library end the decode, never the program;
// the picture's size is checked against the image size limit before any pixel buffer is
// made.
#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>

#include "html/model/colorreduce.h"

// How the decoded picture is laid out.
enum TJpegPixelFormat {
  jpf24bit,  // true colour (QImage::Format_RGB32)
  jpf8bit    // 8 bits per pixel with a colour table (QImage::Format_Indexed8)
};

// Decodes Size bytes at Data. With jpf8bit a greyscale picture gets a grey ramp; a colour
// picture is mapped onto Palette when it holds 2 to 256 colours, else onto 256 colours of
// the decoder's own choosing. A null image for data that is not a readable JPEG or whose
// size is refused (ImageSizeAllowed).
QImage DecodeJpeg(const std::uint8_t* Data, std::size_t Size, TJpegPixelFormat Format,
                  const TPaletteEntries& Palette = {});

// The picture sizes every image reader accepts: both sides from 1 to 32767 pixels and at
// most ImagePixelLimit pixels in all. Checked from the file header before decoding.
bool ImageSizeAllowed(std::int64_t Width, std::int64_t Height);
// 40 million pixels (160 MB as 32-bit pixels) unless a caller lowers it.
extern std::int64_t ImagePixelLimit;
