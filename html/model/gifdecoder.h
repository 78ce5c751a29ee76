// TGif: reads a GIF87a/GIF89a image, decodes every image block with its own LZW decoder,
// keeps the graphic control data and the NETSCAPE loop count, and composes all frames
// side by side into one strip image with an optional transparency mask.
//
// The input is untrusted: every read is bounds-checked, sizes are computed in 64 bits, a
// frame's pixel count (and the total of all frames) is capped before anything is allocated,
// and the LZW stack and prefix walks are bounded. A broken file raises
// EInvalidGraphicOperation with "TGif: %s"; damage after the first complete image ends
// loading quietly with the images read so far.
#pragma once

#include <QImage>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/ustring.h"

// The platform's invalid-graphic-operation error.

// The decoder's error texts, by index (index 6 is replaced by a text built at run time).
extern const char* const GifErrorTexts[28];

[[noreturn]] void RaiseGifError(int index);
[[noreturn]] void RaiseGifMessage(const std::string& text);

// The largest number of pixels one frame, and all frames of one file together, may have:
// the pixels a strip of the largest allowed size (200,000,000 bytes at 3 bytes a pixel) holds.
constexpr std::int64_t kGifMaxPixels = 200000000 / 3;

struct TGifSignature {
  char rSignature[6];
};

struct TGifScreenDescriptor {
  int rWidth = 0;
  int rHeight = 0;
  bool rGlobalColorValid = false;
  int rColorResolution = 0;
  bool rSorted = false;
  int rGlobalColorSize = 0;
  int rBackgroundIndex = 0;
  int rAspectRatio = 0;
  int rGlobalColorTable = -1;  // index into the colour table list, -1 when none
};

// TColor values: red + green * 256 + blue * 65536. Entries from rSize on stay 0 (black).
struct TGifColorTable {
  int rSize = 0;
  std::array<std::uint32_t, 256> rColors{};
};

struct TGifDataBlock {
  int rSize = 0;  // 1 .. 255
  std::array<Byte, 255> rData{};
};

using TGifDataBlockList = std::vector<TGifDataBlock>;

constexpr Byte kGifGraphicControlLabel = 0xF9;
constexpr Byte kGifCommentLabel = 0xFE;
constexpr Byte kGifPlainTextLabel = 0x01;
constexpr Byte kGifApplicationLabel = 0xFF;

struct TGifGraphicControl {
  int rBlockSize = 0;
  int rDisposal = 0;
  bool rUserInputValid = false;
  bool rTransparentValid = false;
  int rDelayTime = 0;  // hundredths of a second
  int rTransparentIndex = 0;
};

struct TGifPlainText {
  int rBlockSize = 0;
  int rGridLeft = 0;
  int rGridTop = 0;
  int rGridWidth = 0;
  int rGridHeight = 0;
  int rCellWidth = 0;
  int rCellHeight = 0;
  int rForegroundIndex = 0;
  int rBackgroundIndex = 0;
  TGifDataBlockList rDataBlocks;
};

struct TGifApplication {
  int rBlockSize = 0;
  char rIdentifier[8] = {};
  char rAuthentication[3] = {};
  TGifDataBlockList rDataBlocks;
};

// One extension; which part is filled depends on the label.
struct TGifExtensionRecord {
  Byte ExtensionType = 0;
  TGifGraphicControl GraphicControl;
  TGifDataBlockList Comment;
  TGifPlainText PlainText;
  TGifApplication Application;
};

using TGifExtensionList = std::vector<TGifExtensionRecord>;

struct TGifImageDescriptor {
  int rIndex = 0;
  int rLeft = 0;
  int rTop = 0;
  int rWidth = 0;
  int rHeight = 0;
  bool rLocalColorValid = false;
  bool rInterlaced = false;
  bool rSorted = false;
  int rLocalColorSize = 0;
  int rLocalColorTable = -1;  // the local table, else the global one
  int rLZWSize = 0;
  TGifExtensionList rExtensionList;
  std::vector<Byte> rPixelList;  // one colour index per pixel, rows top to bottom
  std::int64_t rPixelCount = 0;
};

// The LZW decoder state of the image being decoded.
struct TGifZip {
  TGifImageDescriptor* rID = nullptr;
  TGifColorTable* rCT = nullptr;
  std::array<int, 4096> rPrefix{};
  std::array<int, 4096> rSuffix{};
  std::array<Byte, 4096> rFirst{};  // first character of each code's string
  std::array<Byte, 4096> rCodeStack{};
  int rSP = 0;
  int rClearCode = 0;
  int rEndCode = 0;
  int rHighCode = 0;
  int rCurSize = 0;
  std::uint32_t rBitString = 0;
  int rBits = 0;
  int rPadBits = 0;  // zero bits added behind the end of the data
  int rCurSlot = 0;
  int rTopSlot = 0;
  bool rMaxVal = false;
  int rCurX = 0;
  int rCurY = 0;
  int rCurPass = 0;
  bool rDone = false;  // every row of the image has been written
  int rFirstSlot = 0;
  int rNextSlot = 0;
  std::int64_t rCount = 0;
};

class TGif {
 public:
  TGif();
  ~TGif();
  TGif(const TGif&) = delete;
  TGif& operator=(const TGif&) = delete;

  void FreeImage();
  void LoadFromStream(TStream& Source);

  UString Signature() const;
  const TGifScreenDescriptor& ScreenDescriptor() const { return fScreenDescriptor; }
  int ImageCount() const { return static_cast<int>(fImageDescriptorList.size()); }
  int ColorTableCount() const { return static_cast<int>(fColorTableList.size()); }
  int Width() const { return fScreenDescriptor.rWidth; }
  int Height() const { return fScreenDescriptor.rHeight; }
  bool Transparent() const;
  std::uint32_t TransparentColor() const { return 0x00170725; }
  int LoopCount() const { return FLoopCount; }

  TGifImageDescriptor& GetImageDescriptor(int image);
  const TGifImageDescriptor& GetImageDescriptor(int image) const;
  const TGifColorTable& GetColorTable(int index) const;
  int GetImageLeft(int image);
  int GetImageTop(int image);
  int GetImageWidth(int image);
  int GetImageHeight(int image);
  int GetImageDelay(int Image) const;
  int GetImageDisposal(int Image) const;
  int GetTransparentIndex(int image) const;

  // All frames side by side (frame i in the cell starting at x = i * Width), each drawn
  // over its predecessor; Mask receives the transparency mask (white = transparent) when
  // the GIF is transparent, else a null image.
  QImage GetStripBitmap(QImage& Mask);

 private:
  // A bounds-checked reader over the copy of the source.
  Byte ReadByte();
  int ReadWord();
  void ReadBytes(void* dest, std::int64_t count);
  bool AtEnd() const { return fPos >= static_cast<std::int64_t>(fIOStream.size()); }

  void ReadSignatureBlock();
  void ReadScreenBlock();
  void ReadColorTableBlock(int count, int& index);
  void ReadImageBlock();
  void ReadExtensionBlock();
  void ReadSubBlocks(TGifDataBlockList& list);
  const TGifGraphicControl* FindGraphicControl(int image) const;

  void DecodeImageData();
  void BeginDecode();
  void EndDecode();
  void ResetCodeTable();
  int NextCode();
  void PushString(int code);
  void AddEntry(int prefix, int first);
  int FirstChar(int code) const;
  void GrowCodeSize();
  void FlushPixels();
  void AdvancePixel();

  std::vector<Byte> fIOStream;   // the whole source while loading
  std::int64_t fPos = 0;
  std::vector<Byte> fDataStream;  // the LZW bytes of the image being read
  std::int64_t fDataPos = 0;
  TGifExtensionList fExtension;  // read since the last image
  TGifSignature fSignature{};
  TGifScreenDescriptor fScreenDescriptor;
  std::vector<std::unique_ptr<TGifImageDescriptor>> fImageDescriptorList;
  std::vector<std::unique_ptr<TGifColorTable>> fColorTableList;
  std::unique_ptr<TGifZip> fZipData;
  std::int64_t fTotalPixels = 0;  // pixels of all images read so far
  bool fTooLarge = false;         // the file exceeds the pixel cap: refused whole
  int FLoopCount = -1;
};
