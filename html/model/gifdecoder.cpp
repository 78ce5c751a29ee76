/*
 * Reads a whole GIF into memory, parses the signature, screen descriptor, colour tables, extension
 * blocks and image blocks in file order, and LZW-decodes each image into one palette index per
 * pixel. fIOStream and fPos hold the raw file, fDataStream and fDataPos hold one image's joined
 * data sub-blocks, and fZipData holds decoder state only while DecodeImageData runs. Extensions
 * gather in fExtension until the next image block takes them. Once LoadFromStream has succeeded,
 * the queries and GetStripBitmap work on the decoded descriptors and colour tables. GetStripBitmap
 * lays the frames side by side in one RGB image, with a 1-bit mask when any frame is transparent.
 * Every error is thrown as EInvalidGraphicOperation.
 */
#include "html/model/gifdecoder.h"

#include <algorithm>
#include <cstring>

// Indexed by the kErr constants below; RaiseGifError maps any index outside 0..27 to the "Value
// Out Of Range" entry.
const char* const GifErrorTexts[28] = {
    "no error",
    "Invalid GIF Signature Code",
    "No Local or Global Color Table for Image",
    "Unknown Graphics Extension Type",
    "Unknown Graphics Operation Code",
    "Invalid Extension Block Size",
    "[special message]",
    "Invalid Extension Block Terminator",
    "Invalid Integer Size",
    "No GIF Terminator Found",
    "Extension Block Out-Of-Order With Image Data",
    "Invalid Image Descriptor Index",
    "Invalid LZW Code Size",
    "Invalid LZW Data Format",
    "LZW Code Overflow",
    "Value Out Of Range",
    "NIL Pointer assigned",
    "Invalid Color Table Size",
    "No Image Description",
    "Invalid Bitmap Image",
    "Invalid Color Table Index",
    "Invalid Interlace Pass",
    "Invalid Bitmap",
    "Too Many Colors In Bitmap",
    "Unexpected end of file",
    "Animated GIF too large",
    "Zero width or height",
    "next message",
};

namespace {

// Each constant is an index into GifErrorTexts; 24, for example, picks "Unexpected end of file".
constexpr int kErrSignature = 1;
constexpr int kErrNoColorTable = 2;
constexpr int kErrUnknownOpCode = 4;
constexpr int kErrExtBlockSize = 5;
constexpr int kErrExtTerminator = 7;
constexpr int kErrNoDescriptor = 11;
constexpr int kErrLZWCodeSize = 12;
constexpr int kErrLZWData = 13;
constexpr int kErrRange = 15;
constexpr int kErrNoImage = 18;
constexpr int kErrInterlacePass = 21;
constexpr int kErrEndOfFile = 24;
constexpr int kErrTooLarge = 25;
constexpr int kErrZeroSize = 26;

// Limits on the strip size that GetStripBitmap computes; a transparent GIF, which also needs a
// mask, gets the lower one.
constexpr std::int64_t kStripLimit = 200000000;
constexpr std::int64_t kStripLimitTransparent = 100000000;

// Only the low 16 bits are written, as four upper-case digits: 0x2C gives "002C".
std::string Hex4(unsigned value) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s(4, '0');
  for (int i = 3; i >= 0; --i) {
    s[i] = digits[value & 15];
    value >>= 4;
  }
  return s;
}

// Bits of a 1-bit mask image (Format_Mono: most significant bit first, index 1 = white).
inline void SetMaskBit(uchar* line, std::int64_t x, bool white) {
  // For x = 10 the bit is 0x80 >> 2 = 0x20 in byte 1.
  const uchar bit = static_cast<uchar>(0x80 >> (x & 7));
  if (white) {
    line[x >> 3] |= bit;
  } else {
    line[x >> 3] &= static_cast<uchar>(~bit);
  }
}

inline bool MaskBit(const uchar* line, std::int64_t x) { return (line[x >> 3] & (0x80 >> (x & 7))) != 0; }

}  // namespace

// Never returns, because RaiseGifMessage always throws.
void RaiseGifError(int index) {
  if (index < 0 || index > 27) {
    index = kErrRange;
  }
  RaiseGifMessage(GifErrorTexts[index]);
}

void RaiseGifMessage(const std::string& text) { throw EInvalidGraphicOperation(Utf8ToUString("TGif: " + text)); }

// ---- Life cycle -------------------------------------------------------------------------

TGif::TGif() { std::memset(fSignature.rSignature, '-', sizeof fSignature.rSignature); }

TGif::~TGif() = default;

// Back to the unloaded state: global colour table -1 means there is none, and FLoopCount -1 means
// no loop count has been read.
void TGif::FreeImage() {
  fIOStream.clear();
  fIOStream.shrink_to_fit();
  fPos = 0;
  fDataStream.clear();
  fDataStream.shrink_to_fit();
  fDataPos = 0;
  fExtension.clear();
  fImageDescriptorList.clear();
  fColorTableList.clear();
  fZipData.reset();
  std::memset(fSignature.rSignature, '-', sizeof fSignature.rSignature);
  fScreenDescriptor = TGifScreenDescriptor();
  fScreenDescriptor.rGlobalColorTable = -1;
  fTotalPixels = 0;
  fTooLarge = false;
  FLoopCount = -1;
}

// Each signature byte becomes one UTF-16 unit, so an unloaded image shows dashes.
UString TGif::Signature() const {
  UString s;
  for (char c : fSignature.rSignature) {
    s += static_cast<char16_t>(static_cast<unsigned char>(c));
  }
  return s;
}

// ---- Reading ----------------------------------------------------------------------------

Byte TGif::ReadByte() {
  // Reading past the buffer throws instead, and fPos moves only on success.
  if (AtEnd()) {
    RaiseGifError(kErrEndOfFile);
  }
  return fIOStream[static_cast<std::size_t>(fPos++)];
}

int TGif::ReadWord() {
  const int lo = ReadByte();
  const int hi = ReadByte();
  // Little-endian: bytes 0x40 then 0x01 give 320.
  return lo | (hi << 8);
}

void TGif::ReadBytes(void* dest, std::int64_t count) {
  // A negative count fails like a count that runs past the end.
  if (count < 0 || count > static_cast<std::int64_t>(fIOStream.size()) - fPos) {
    RaiseGifError(kErrEndOfFile);
  }
  if (count > 0) {
    std::memcpy(dest, fIOStream.data() + fPos, static_cast<std::size_t>(count));
    fPos += count;
  }
}

void TGif::LoadFromStream(TStream& Source) {
  FreeImage();
  Source.SetPosition(0);
  // 64 KiB chunks are appended until Read returns zero or less; the source is always read from
  // position 0.
  Byte chunk[65536];
  for (;;) {
    const std::int64_t n = Source.Read(chunk, sizeof chunk);
    if (n <= 0) {
      break;
    }
    fIOStream.insert(fIOStream.end(), chunk, chunk + n);
  }
  fPos = 0;

  try {
    ReadSignatureBlock();
    ReadScreenBlock();
    try {
      for (;;) {
        if (AtEnd()) {
          break;
        }
        const Byte b = fIOStream[static_cast<std::size_t>(fPos)];
        // A 0 or ';' byte ends the blocks without being consumed; the end of the data does the
        // same.
        if (b == 0 || b == ';') {
          break;
        }
        ++fPos;
        if (b == ',') {
          ReadImageBlock();
        } else if (b == '!') {
          ReadExtensionBlock();
        } else {
          RaiseGifError(kErrUnknownOpCode);
        }
      }
    } catch (const EInvalidGraphicOperation&) {
      // Damage after a complete image ends loading with the images read so far; a file
      // too large to hold is refused whole.
      if (ImageCount() == 0 || fTooLarge) {
        throw;
      }
    } catch (const std::bad_alloc&) {
      // Running out of memory after a complete image also keeps the images read so far.
      if (ImageCount() == 0) {
        throw;
      }
    }
    // A file that parsed with no image block at all still fails.
    if (ImageCount() == 0) {
      RaiseGifError(kErrNoImage);
    }
  } catch (...) {
    // On failure the byte buffers, pending extensions and decoder state are dropped before
    // rethrowing.
    fIOStream.clear();
    fDataStream.clear();
    fExtension.clear();
    fZipData.reset();
    throw;
  }
  // After success no raw bytes are kept; only descriptors and colour tables remain.
  fIOStream.clear();
  fIOStream.shrink_to_fit();
  fDataStream.clear();
  fDataStream.shrink_to_fit();
  fExtension.clear();
}

void TGif::ReadSignatureBlock() {
  // Fewer than six bytes gives the signature error, not end of file.
  if (static_cast<std::int64_t>(fIOStream.size()) - fPos < 6) {
    RaiseGifError(kErrSignature);
  }
  ReadBytes(fSignature.rSignature, 6);
  char upper[7] = {};
  for (int i = 0; i < 6; ++i) {
    char c = fSignature.rSignature[i];
    // ASCII letters are upper-cased, so "gif89a" is accepted as well.
    upper[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  if (std::strcmp(upper, "GIF87A") != 0 && std::strcmp(upper, "GIF89A") != 0) {
    RaiseGifError(kErrSignature);
  }
}

void TGif::ReadScreenBlock() {
  TGifScreenDescriptor& sd = fScreenDescriptor;
  sd.rWidth = ReadWord();
  sd.rHeight = ReadWord();
  const Byte packed = ReadByte();
  sd.rGlobalColorValid = (packed & 0x80) != 0;
  sd.rColorResolution = ((packed >> 4) & 7) + 1;
  sd.rSorted = (packed & 0x08) != 0;
  // The low three bits n give 2 << n entries, 2 to 256: a packed byte of 0xF7 means a global table
  // of 256 colours and colour resolution 8.
  sd.rGlobalColorSize = 2 << (packed & 7);
  sd.rBackgroundIndex = ReadByte();
  sd.rAspectRatio = ReadByte();
  sd.rGlobalColorTable = -1;
  if (sd.rGlobalColorValid) {
    ReadColorTableBlock(sd.rGlobalColorSize, sd.rGlobalColorTable);
  }
}

void TGif::ReadColorTableBlock(int count, int& index) {
  index = -1;
  if (count < 1) {
    return;
  }
  // Tables are capped at 256 entries to fit the fixed rgb buffer and rColors.
  count = std::min(count, 256);
  auto table = std::make_unique<TGifColorTable>();
  table->rSize = count;
  Byte rgb[256 * 3];
  ReadBytes(rgb, static_cast<std::int64_t>(count) * 3);
  for (int i = 0; i < count; ++i) {
    // Red goes in the low byte, green in the next and blue in bits 16 to 23.
    table->rColors[i] = rgb[i * 3] | (rgb[i * 3 + 1] << 8) | (static_cast<std::uint32_t>(rgb[i * 3 + 2]) << 16);
  }
  fColorTableList.push_back(std::move(table));
  // Index is the table's position in fColorTableList, as image descriptors store it.
  index = static_cast<int>(fColorTableList.size()) - 1;
}

void TGif::ReadImageBlock() {
  auto owned = std::make_unique<TGifImageDescriptor>();
  TGifImageDescriptor& id = *owned;
  id.rIndex = ImageCount();
  // The descriptor is listed first, because BeginDecode decodes the last descriptor in the list.
  fImageDescriptorList.push_back(std::move(owned));
  fDataStream.clear();
  fDataPos = 0;
  // The image takes every extension read since the previous image; fExtension is then cleared for
  // the next one.
  id.rExtensionList = std::move(fExtension);
  fExtension.clear();
  std::int64_t counted = 0;
  try {
    id.rLeft = ReadWord();
    id.rTop = ReadWord();
    id.rWidth = ReadWord();
    id.rHeight = ReadWord();
    // Height is clipped to the logical screen; width is not.
    if (id.rHeight > fScreenDescriptor.rHeight) {
      id.rHeight = fScreenDescriptor.rHeight;
    }
    const Byte packed = ReadByte();
    id.rLocalColorValid = (packed & 0x80) != 0;
    id.rInterlaced = (packed & 0x40) != 0;
    id.rSorted = (packed & 0x20) != 0;
    id.rLocalColorSize = 2 << (packed & 7);
    if (id.rLocalColorValid) {
      ReadColorTableBlock(id.rLocalColorSize, id.rLocalColorTable);
    } else {
      // Without a local table the global one is used; with neither, the image fails.
      id.rLocalColorTable = fScreenDescriptor.rGlobalColorTable;
    }
    if (id.rLocalColorTable < 0) {
      RaiseGifError(kErrNoColorTable);
    }

    id.rLZWSize = ReadByte();
    for (;;) {
      const int len = ReadByte();
      if (len == 0) {
        break;
      }
      if (len > static_cast<std::int64_t>(fIOStream.size()) - fPos) {
        RaiseGifError(kErrEndOfFile);
      }
      // The data sub-blocks are joined into one stream for NextCode.
      fDataStream.insert(fDataStream.end(), fIOStream.begin() + fPos, fIOStream.begin() + fPos + len);
      fPos += len;
    }

    id.rPixelCount = static_cast<std::int64_t>(id.rWidth) * id.rHeight;
    if (id.rPixelCount == 0) {
      RaiseGifError(kErrZeroSize);
    }
    // Each image is limited by kGifMaxPixels, and so is the running total; fTooLarge makes
    // LoadFromStream refuse the whole file.
    if (id.rPixelCount > kGifMaxPixels || fTotalPixels + id.rPixelCount > kGifMaxPixels) {
      fTooLarge = true;
      RaiseGifError(kErrTooLarge);
    }
    fTotalPixels += id.rPixelCount;
    counted = id.rPixelCount;
    // Zero-filled, so pixels the data never reach get index 0.
    id.rPixelList.assign(static_cast<std::size_t>(id.rPixelCount), 0);
    DecodeImageData();
  } catch (...) {
    // An image that could not be read completely is not kept.
    fTotalPixels -= counted;
    fZipData.reset();
    fImageDescriptorList.pop_back();
    throw;
  }
}

void TGif::ReadExtensionBlock() {
  // The record is added before it is read, so a failure leaves it in fExtension.
  fExtension.emplace_back();
  TGifExtensionRecord& ext = fExtension.back();
  ext.ExtensionType = ReadByte();
  switch (ext.ExtensionType) {
    case kGifGraphicControlLabel: {
      TGifGraphicControl& gc = ext.GraphicControl;
      gc.rBlockSize = ReadByte();
      if (gc.rBlockSize != 4) {
        RaiseGifError(kErrExtBlockSize);
      }
      const Byte packed = ReadByte();
      // Disposal is bits 2 to 4, user input bit 1 and transparency bit 0.
      gc.rDisposal = (packed >> 2) & 7;
      gc.rUserInputValid = (packed & 0x02) != 0;
      gc.rTransparentValid = (packed & 0x01) != 0;
      gc.rDelayTime = ReadWord();
      gc.rTransparentIndex = ReadByte();
      if (ReadByte() != 0) {
        RaiseGifError(kErrExtTerminator);
      }
      break;
    }
    case kGifCommentLabel:
      ReadSubBlocks(ext.Comment);
      break;
    case kGifPlainTextLabel: {
      TGifPlainText& pt = ext.PlainText;
      pt.rBlockSize = ReadByte();
      if (pt.rBlockSize != 12) {
        RaiseGifError(kErrExtBlockSize);
      }
      pt.rGridLeft = ReadWord();
      pt.rGridTop = ReadWord();
      pt.rGridWidth = ReadWord();
      pt.rGridHeight = ReadWord();
      pt.rCellWidth = ReadByte();
      pt.rCellHeight = ReadByte();
      pt.rForegroundIndex = ReadByte();
      pt.rBackgroundIndex = ReadByte();
      ReadSubBlocks(pt.rDataBlocks);
      break;
    }
    case kGifApplicationLabel: {
      TGifApplication& app = ext.Application;
      app.rBlockSize = ReadByte();
      if (app.rBlockSize == 11) {
        ReadBytes(app.rIdentifier, 8);
        ReadBytes(app.rAuthentication, 3);
        ReadSubBlocks(app.rDataBlocks);
        // A NETSCAPE block whose first sub-block has 3 bytes gives the loop count from bytes 1 and
        // 2, low byte first: 01 00 00 gives 0.
        if (std::memcmp(app.rIdentifier, "NETSCAPE", 8) == 0 && !app.rDataBlocks.empty() &&
            app.rDataBlocks[0].rSize == 3) {
          FLoopCount = app.rDataBlocks[0].rData[1] | (app.rDataBlocks[0].rData[2] << 8);
        }
      } else {
        if (app.rBlockSize > static_cast<std::int64_t>(fIOStream.size()) - fPos) {
          RaiseGifError(kErrEndOfFile);
        }
        // Other application header sizes are skipped unread.
        fPos += app.rBlockSize;
        ReadSubBlocks(app.rDataBlocks);
      }
      break;
    }
    default:
      // An unknown label stops loading, with its value in hex in the message.
      RaiseGifMessage("unknown extension: " + Hex4(ext.ExtensionType));
  }
}

void TGif::ReadSubBlocks(TGifDataBlockList& list) {
  // Each sub-block is a length byte and that many bytes; a zero length ends the list.
  int len = ReadByte();
  while (len != 0) {
    list.emplace_back();
    TGifDataBlock& block = list.back();
    block.rSize = len;
    ReadBytes(block.rData.data(), len);
    len = ReadByte();
  }
}

// ---- Queries ----------------------------------------------------------------------------

TGifImageDescriptor& TGif::GetImageDescriptor(int image) {
  if (image < 0 || image >= ImageCount()) {
    RaiseGifError(kErrRange);
  }
  return *fImageDescriptorList[static_cast<std::size_t>(image)];
}

const TGifImageDescriptor& TGif::GetImageDescriptor(int image) const {
  // The const version reuses the range check of the non-const one.
  return const_cast<TGif*>(this)->GetImageDescriptor(image);
}

const TGifColorTable& TGif::GetColorTable(int index) const {
  if (index < 0 || index >= ColorTableCount()) {
    RaiseGifError(kErrRange);
  }
  return *fColorTableList[static_cast<std::size_t>(index)];
}

int TGif::GetImageLeft(int image) { return GetImageDescriptor(image).rLeft; }
int TGif::GetImageTop(int image) { return GetImageDescriptor(image).rTop; }
int TGif::GetImageWidth(int image) { return GetImageDescriptor(image).rWidth; }
int TGif::GetImageHeight(int image) { return GetImageDescriptor(image).rHeight; }

// The graphic control extension that applies to an image: the last one before it.
const TGifGraphicControl* TGif::FindGraphicControl(int image) const {
  const TGifExtensionList& list = GetImageDescriptor(image).rExtensionList;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (it->ExtensionType == kGifGraphicControlLabel) {
      return &it->GraphicControl;
    }
  }
  // nullptr when no graphic control came before the image.
  return nullptr;
}

int TGif::GetImageDelay(int Image) const {
  const TGifGraphicControl* gc = FindGraphicControl(Image);
  // A missing control or a delay of 0 gives 1.
  if (gc == nullptr || gc->rDelayTime < 1) {
    return 1;
  }
  return gc->rDelayTime;
}

int TGif::GetImageDisposal(int Image) const {
  const TGifGraphicControl* gc = FindGraphicControl(Image);
  // Only the low two bits are kept, so a disposal of 5 reads as 1.
  return gc == nullptr ? 0 : (gc->rDisposal & 3);
}

int TGif::GetTransparentIndex(int image) const {
  const TGifGraphicControl* gc = FindGraphicControl(image);
  return (gc != nullptr && gc->rTransparentValid) ? gc->rTransparentIndex : -1;
}

bool TGif::Transparent() const {
  for (int i = 0; i < ImageCount(); ++i) {
    if (GetTransparentIndex(i) >= 0) {
      return true;
    }
  }
  return false;
}

// ---- LZW decoding -----------------------------------------------------------------------

void TGif::BeginDecode() {
  // Each image gets fresh decoder state; ReadImageBlock has already made sure the table index is
  // valid.
  fZipData = std::make_unique<TGifZip>();
  TGifZip& z = *fZipData;
  if (fImageDescriptorList.empty()) {
    RaiseGifError(kErrNoDescriptor);
  }
  z.rID = fImageDescriptorList.back().get();
  z.rCT = fColorTableList[static_cast<std::size_t>(z.rID->rLocalColorTable)].get();
  fDataPos = 0;
  ResetCodeTable();
}

void TGif::EndDecode() { fZipData.reset(); }

void TGif::ResetCodeTable() {
  TGifZip& z = *fZipData;
  z.rPrefix.fill(0);
  z.rSuffix.fill(0);
  z.rFirst.fill(0);
  const int lzwSize = z.rID->rLZWSize;
  if (lzwSize > 11) {
    // Codes would be wider than 12 bits.
    RaiseGifError(kErrLZWCodeSize);
  }
  // With an LZW size of 8: 9-bit codes, clear code 256, end code 257, root codes 0..255, first
  // free slot 258.
  z.rCurSize = lzwSize + 1;
  z.rClearCode = 1 << lzwSize;
  z.rEndCode = z.rClearCode + 1;
  z.rHighCode = z.rClearCode - 1;
  z.rFirstSlot = z.rClearCode + 2;
  z.rNextSlot = z.rFirstSlot;
  z.rMaxVal = false;
}

int TGif::NextCode() {
  TGifZip& z = *fZipData;
  if (z.rCurSize < 0 || z.rCurSize > 12) {
    RaiseGifError(kErrLZWCodeSize);
  }
  // Codes are packed least significant bit first. After the data ends, zero bytes are fed in and
  // counted in rPadBits, which codeAvailable leaves out.
  while (z.rBits < z.rCurSize) {
    std::uint32_t b = 0;
    if (fDataPos < static_cast<std::int64_t>(fDataStream.size())) {
      b = fDataStream[static_cast<std::size_t>(fDataPos++)];
    } else {
      z.rPadBits += 8;
    }
    z.rBitString |= b << z.rBits;
    z.rBits += 8;
  }
  // With 9-bit codes, bytes 0x00 and 0x01 give a bit string of 0x0100, so code 256, and 7 bits
  // stay buffered.
  const int code = static_cast<int>(z.rBitString & ((1u << z.rCurSize) - 1));
  z.rBitString >>= z.rCurSize;
  z.rBits -= z.rCurSize;
  z.rPadBits = std::min(z.rPadBits, z.rBits);
  return code;
}

int TGif::FirstChar(int code) const {
  const TGifZip& z = *fZipData;
  // A root code is its own first character; other codes look it up in rFirst.
  if (code <= z.rHighCode || code < 0 || code >= 4096) {
    return code & 0xFF;
  }
  return z.rFirst[static_cast<std::size_t>(code)];
}

void TGif::PushString(int code) {
  TGifZip& z = *fZipData;
  // Suffixes are pushed from the string's end back to its root, so FlushPixels pops them in order.
  // A code of 4096 or more, or a full stack, means bad data.
  while (code > z.rHighCode) {
    if (code >= 4096 || z.rSP >= 4096) {
      RaiseGifError(kErrLZWData);
    }
    z.rCodeStack[static_cast<std::size_t>(z.rSP++)] = static_cast<Byte>(z.rSuffix[static_cast<std::size_t>(code)]);
    code = z.rPrefix[static_cast<std::size_t>(code)];
  }
  if (z.rSP >= 4096) {
    RaiseGifError(kErrLZWData);
  }
  z.rCodeStack[static_cast<std::size_t>(z.rSP++)] = static_cast<Byte>(code);
}

// Adds (prefix, first character) at the next free slot while the table has room.
void TGif::AddEntry(int prefix, int first) {
  TGifZip& z = *fZipData;
  if (z.rCurSlot < 4096 && z.rCurSlot <= z.rTopSlot) {
    const auto slot = static_cast<std::size_t>(z.rCurSlot);
    z.rPrefix[slot] = prefix;
    z.rSuffix[slot] = first;
    // The entry's first character is the prefix's, stored so that FirstChar needs no walk along
    // the chain.
    z.rFirst[slot] = static_cast<Byte>(FirstChar(prefix));
    ++z.rCurSlot;
  }
}

void TGif::GrowCodeSize() {
  TGifZip& z = *fZipData;
  // When the slots reach the top, codes widen by one bit and the top doubles (9 bits and 512 give
  // 10 and 1024). At 12 bits only rMaxVal is set, and AddEntry stops at slot 4095.
  if (z.rCurSlot >= z.rTopSlot) {
    if (z.rCurSize < 12) {
      ++z.rCurSize;
      z.rTopSlot <<= 1;
    } else {
      z.rMaxVal = true;
    }
  }
}

void TGif::FlushPixels() {
  TGifZip& z = *fZipData;
  TGifImageDescriptor& id = *z.rID;
  while (z.rSP > 0) {
    const Byte value = z.rCodeStack[static_cast<std::size_t>(--z.rSP)];
    // Once the image is full, surplus values are popped and dropped.
    if (z.rDone) {
      continue;
    }
    const std::int64_t index = static_cast<std::int64_t>(z.rCurY) * id.rWidth + z.rCurX;
    // Writes go only inside the width and pixel count, so rows past the clipped height are
    // dropped.
    if (z.rCurX < id.rWidth && index >= 0 && index < id.rPixelCount) {
      id.rPixelList[static_cast<std::size_t>(index)] = value;
    }
    ++z.rCount;
    AdvancePixel();
  }
}

void TGif::AdvancePixel() {
  TGifZip& z = *fZipData;
  const TGifImageDescriptor& id = *z.rID;
  // The first pixel moves pass 0 to 1.
  if (z.rCurPass == 0) {
    z.rCurPass = 1;
  }
  ++z.rCurX;
  if (z.rCurX < id.rWidth) {
    return;
  }
  z.rCurX = 0;
  if (!id.rInterlaced) {
    ++z.rCurY;
    if (z.rCurY >= id.rHeight) {
      z.rDone = true;
    }
    return;
  }
  // Passes step 8, 8, 4 and 2 rows. For height 3: row 0, pass 2 would start at 4 and is skipped,
  // pass 3 gives row 2, pass 4 gives row 1, then decoding is done.
  switch (z.rCurPass) {
    case 1:
    case 2:
      z.rCurY += 8;
      break;
    case 3:
      z.rCurY += 4;
      break;
    case 4:
      z.rCurY += 2;
      break;
    default:
      RaiseGifError(kErrInterlacePass);
  }
  // The next pass starts at row 4, 2 or 1; passes that start below the last row hold no
  // rows and are skipped. After the fourth pass every further pixel is surplus.
  static constexpr int kPassStart[5] = {0, 0, 4, 2, 1};
  while (z.rCurY >= id.rHeight) {
    if (z.rCurPass >= 4) {
      z.rDone = true;
      return;
    }
    ++z.rCurPass;
    z.rCurY = kPassStart[z.rCurPass];
  }
}

void TGif::DecodeImageData() {
  BeginDecode();
  TGifZip& z = *fZipData;
  // Decoding goes on while a whole code of data bits is left, buffered or not yet read;
  // the zero padding that NextCode adds behind the data does not count.
  const auto dataSize = static_cast<std::int64_t>(fDataStream.size());
  auto codeAvailable = [&]() -> bool {
    return (dataSize - fDataPos) * 8 + (z.rBits - z.rPadBits) >= z.rCurSize;
  };

  // With no data at all nothing is decoded and every pixel stays 0.
  if (!codeAvailable()) {
    EndDecode();
    return;
  }
  int code = NextCode();
  int oldCode = code;
  while (code != z.rEndCode) {
    if (code == z.rClearCode) {
      // A clear code resets the width, the next slot and the top slot (512 for 9-bit codes).
      z.rCurSize = z.rID->rLZWSize + 1;
      z.rCurSlot = z.rEndCode + 1;
      z.rTopSlot = 1 << z.rCurSize;
      z.rMaxVal = false;
      bool more = true;
      do {
        more = codeAvailable();
        if (more) {
          code = NextCode();
        }
      } while (more && code == z.rClearCode);
      if (!more) {
        break;  // the data end after the clear code
      }
      // An end code straight after a clear code means bad data.
      if (code == z.rEndCode) {
        RaiseGifError(kErrLZWData);
      }
      // A code that is not yet in the table after a clear becomes 0.
      if (code >= z.rCurSlot) {
        code = 0;
      }
      if (!z.rDone) {
        PushString(code);
      }
      oldCode = code;
    } else if (code < z.rCurSlot) {
      int first;
      // With the image full, the table still grows, through FirstChar, so code widths stay in step
      // with the encoder.
      if (z.rDone) {
        first = FirstChar(code);
      } else {
        PushString(code);
        first = z.rCodeStack[static_cast<std::size_t>(z.rSP - 1)];
      }
      AddEntry(oldCode, first);
      oldCode = code;
      GrowCodeSize();
    } else if (code == z.rCurSlot) {
      const int first = FirstChar(oldCode);
      AddEntry(oldCode, first);
      GrowCodeSize();
      if (!z.rDone) {
        PushString(code);
      }
      oldCode = code;
    } else {
      RaiseGifError(kErrLZWData);
    }
    FlushPixels();
    // Decoding stops when no whole code is left, so a missing end code is accepted.
    if (!codeAvailable()) {
      break;
    }
    code = NextCode();
  }
  EndDecode();
}

// ---- The strip --------------------------------------------------------------------------

namespace {

// Pixels (RGB bytes) and mask bits of a rectangle of the strip.
struct TStripRect {
  // pixels holds rows of cols * 3 bytes; masked holds one entry per pixel, only when there is a
  // mask.
  std::int64_t cols = 0;
  std::int64_t rows = 0;
  std::vector<uchar> pixels;
  std::vector<bool> masked;
};

// The rectangle must lie inside the strip.
TStripRect SaveStripRect(const QImage& strip, const QImage* mask, std::int64_t x0, std::int64_t y0,
                         std::int64_t cols, std::int64_t rows) {
  TStripRect r;
  if (cols <= 0 || rows <= 0) return r;  // a frame wholly off the screen covers nothing
  r.cols = cols;
  r.rows = rows;
  r.pixels.reserve(static_cast<std::size_t>(cols * rows * 3));
  for (std::int64_t y = 0; y < rows; ++y) {
    const uchar* line = strip.constScanLine(static_cast<int>(y0 + y));
    r.pixels.insert(r.pixels.end(), line + x0 * 3, line + (x0 + cols) * 3);
    if (mask != nullptr) {
      const uchar* maskLine = mask->constScanLine(static_cast<int>(y0 + y));
      for (std::int64_t x = 0; x < cols; ++x) {
        r.masked.push_back(MaskBit(maskLine, x0 + x));
      }
    }
  }
  return r;
}

// r must come from SaveStripRect, made with a mask exactly when mask is given here.
void RestoreStripRect(QImage& strip, QImage* mask, std::int64_t x0, std::int64_t y0, const TStripRect& r) {
  if (r.cols <= 0 || r.rows <= 0) return;  // nothing was saved
  for (std::int64_t y = 0; y < r.rows; ++y) {
    uchar* line = strip.scanLine(static_cast<int>(y0 + y));
    std::memcpy(line + x0 * 3, r.pixels.data() + y * r.cols * 3, static_cast<std::size_t>(r.cols * 3));
    if (mask != nullptr) {
      uchar* maskLine = mask->scanLine(static_cast<int>(y0 + y));
      for (std::int64_t x = 0; x < r.cols; ++x) {
        SetMaskBit(maskLine, x0 + x, r.masked[static_cast<std::size_t>(y * r.cols + x)]);
      }
    }
  }
}

// The background: transparent (and black) with a mask, else the background colour.
void ClearStripRect(QImage& strip, QImage* mask, std::int64_t x0, std::int64_t y0, std::int64_t cols,
                    std::int64_t rows, std::uint32_t color) {
  for (std::int64_t y = 0; y < rows; ++y) {
    uchar* line = strip.scanLine(static_cast<int>(y0 + y));
    uchar* maskLine = mask != nullptr ? mask->scanLine(static_cast<int>(y0 + y)) : nullptr;
    for (std::int64_t x = x0; x < x0 + cols; ++x) {
      uchar* px = line + x * 3;
      px[0] = static_cast<uchar>(color & 0xFF);
      px[1] = static_cast<uchar>((color >> 8) & 0xFF);
      px[2] = static_cast<uchar>((color >> 16) & 0xFF);
      if (maskLine != nullptr) {
        // A set (white) mask bit marks a transparent pixel.
        SetMaskBit(maskLine, x, true);
      }
    }
  }
}

}  // namespace

QImage TGif::GetStripBitmap(QImage& Mask) {
  Mask = QImage();
  const std::int64_t w = Width();
  const std::int64_t h = Height();
  const std::int64_t n = ImageCount();
  const bool transparent = Transparent();
  // Rows are padded to 4 bytes: w = 100, n = 3 and h = 50 give stride 900 and size 900 * 50 + 54 =
  // 45054.
  const std::int64_t stride = (w * 3 * n + 3) / 4 * 4;
  const std::int64_t size = stride * h + 54;
  if (size > (transparent ? kStripLimitTransparent : kStripLimit)) {
    RaiseGifError(kErrTooLarge);
  }
  if (w == 0 || h == 0 || n == 0) {
    return QImage();
  }
  // Frame i sits in its own cell, columns i * w to i * w + w - 1.
  const int stripWidth = static_cast<int>(w * n);
  QImage strip(stripWidth, static_cast<int>(h), QImage::Format_RGB888);
  if (strip.isNull()) {
    RaiseGifError(kErrTooLarge);
  }
  strip.fill(0);
  QImage mask;
  if (transparent) {
    mask = QImage(stripWidth, static_cast<int>(h), QImage::Format_Mono);
    if (mask.isNull()) {
      RaiseGifError(kErrTooLarge);
    }
    mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // The mask starts fully transparent; painted pixels clear their bits.
    mask.fill(1);
  }

  // The colour that "restore to background" leaves where the GIF has no transparency.
  std::uint32_t background = 0;
  // Stays black when the GIF is transparent or the background index is outside the global table.
  if (!transparent && fScreenDescriptor.rGlobalColorTable >= 0) {
    const TGifColorTable& global = GetColorTable(fScreenDescriptor.rGlobalColorTable);
    const int bg = fScreenDescriptor.rBackgroundIndex;
    if (bg >= 0 && bg < global.rSize) {
      background = global.rColors[static_cast<std::size_t>(bg)];
    }
  }

  for (std::int64_t i = 0; i < n; ++i) {
    const TGifImageDescriptor& id = GetImageDescriptor(static_cast<int>(i));
    const TGifColorTable& ct = GetColorTable(id.rLocalColorTable);
    const int ti = GetTransparentIndex(static_cast<int>(i));
    const int disposal = GetImageDisposal(static_cast<int>(i));
    const std::int64_t cell = i * w;
    // The frame's rectangle clipped to the logical screen.
    const std::int64_t rows = std::max<std::int64_t>(0, std::min<std::int64_t>(id.rHeight, h - id.rTop));
    const std::int64_t cols = std::max<std::int64_t>(0, std::min<std::int64_t>(id.rWidth, w - id.rLeft));
    // "Restore to previous" needs what the rectangle held before this frame.
    const TStripRect saved = disposal == 3 && i + 1 < n
                                 ? SaveStripRect(strip, transparent ? &mask : nullptr, cell + id.rLeft, id.rTop, cols, rows)
                                 : TStripRect();
    for (std::int64_t r = 0; r < rows; ++r) {
      const int y = static_cast<int>(id.rTop + r);
      uchar* line = strip.scanLine(y);
      uchar* maskLine = transparent ? mask.scanLine(y) : nullptr;
      const Byte* src = id.rPixelList.data() + r * id.rWidth;
      for (std::int64_t c = 0; c < cols; ++c) {
        const std::int64_t x = cell + id.rLeft + c;
        const int index = src[c];
        uchar* px = line + x * 3;
        // A transparent pixel in the first frame is black and transparent; in later frames it
        // keeps what the cell already holds from the frames before.
        if (index != ti) {
          const std::uint32_t color = ct.rColors[static_cast<std::size_t>(index)];
          px[0] = static_cast<uchar>(color & 0xFF);
          px[1] = static_cast<uchar>((color >> 8) & 0xFF);
          px[2] = static_cast<uchar>((color >> 16) & 0xFF);
          if (maskLine != nullptr) {
            SetMaskBit(maskLine, x, false);
          }
        } else if (i == 0) {
          px[0] = px[1] = px[2] = 0;
          if (maskLine != nullptr) {
            SetMaskBit(maskLine, x, true);
          }
        }
      }
    }
    if (i + 1 < n) {
      // The next frame is drawn over this one.
      const std::int64_t next = cell + w;
      // The whole cell, mask bits included, is copied into the next cell, and this frame's
      // disposal is then applied there: 2 clears its rectangle to the background, 3 puts back what
      // was saved, and 0 or 1 leave it.
      for (int y = 0; y < h; ++y) {
        uchar* line = strip.scanLine(y);
        std::memmove(line + next * 3, line + cell * 3, static_cast<std::size_t>(w * 3));
        if (transparent) {
          uchar* maskLine = mask.scanLine(y);
          for (std::int64_t x = 0; x < w; ++x) {
            SetMaskBit(maskLine, next + x, MaskBit(maskLine, cell + x));
          }
        }
      }
      if (disposal == 2) {
        ClearStripRect(strip, transparent ? &mask : nullptr, next + id.rLeft, id.rTop, cols, rows, background);
      } else if (disposal == 3) {
        RestoreStripRect(strip, transparent ? &mask : nullptr, next + id.rLeft, id.rTop, saved);
      }
    }
  }
  // Mask is set only on success and stays null when no frame is transparent.
  Mask = mask;
  return strip;
}
