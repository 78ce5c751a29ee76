// Small helpers of the archive component: file-system wrappers, case conversion,
// compression-level helpers, the zlib header word and the CRC-32 of zip.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/streams.h"
#include "platform/ustring.h"
#include "zip/kxtypes.h"

// ---- Text and file names ----------------------------------------------------------------

UString KXExcludeTrailingBackslash(const UString& path);
bool KXDirectoryExists(const UString& dir);
bool KXFileExists(const UString& fileName);
UString KXLowerCase(const UString& s);  // ASCII letters only, locale-independent
UString KXUpperCase(const UString& s);
UString KXStringReplace(const UString& s, const UString& oldPattern, const UString& newPattern, bool all);
std::int64_t KXByteLength(const UString& s);
bool KXDeleteFile(const UString& fileName);
bool KXRenameFile(const UString& oldName, const UString& newName);
// Last component, path with its trailing separator, extension with its dot ("/" and "\\"
// both separate; a drive "X:" ends the path).
UString KXExtractFileName(const UString& fileName);
UString KXExtractFilePath(const UString& fileName);
UString KXExtractFileExt(const UString& fileName);
// "A:" or "B:" as the drive part.
bool KXIsFloppyDrive(const UString& path);
// The platform has no removable drive letters: only the floppy names count.
bool KXIsRemovableDrive(const UString& path);
// Directory search with an attribute mask: Path is a folder plus a mask ("dir/*").
struct TKXSearchRec {
  UString Name;
  std::uint32_t Attr = 0;  // 0x10 directory, 0x20 archive
  std::int64_t Size = 0;
  std::vector<UString> Pending;  // the search state
  UString Mask;
  UString Dir;
  std::uint32_t FindAttr = 0;
};
bool KXFindFirst(const UString& path, std::uint32_t attr, TKXSearchRec& rec);
bool KXFindNext(TKXSearchRec& rec);
void KXFindClose(TKXSearchRec& rec);
bool KXFileSetAttr(const UString& fileName, std::uint32_t attr);
// Removes Dir (ending with a separator) and every directory below it; files stay.
bool KXRemoveDirTree(const UString& dir);

// ---- Compression helpers ----------------------------------------------------------------

TKXCompressionLevel KXModeToLevel(int mode);
int KXLevelToMode(TKXCompressionLevel level);
std::int32_t KXCompressionBufferSize(int mode);
// The two header bytes of a zlib stream for a compression mode (00 00 for a bad mode).
std::array<Byte, 2> KXZlibHeader(int mode);

// ---- CRC-32 (reflected polynomial 0xEDB88320) --------------------------------------------

// Start with 0xFFFFFFFF and complement the register at the end.
std::uint32_t KXUpdateCRC32(std::uint32_t crc, const void* data, std::size_t count);
void KXUpdateCRC(const void* data, std::size_t count, std::uint32_t& crc);

// Many small reads at rising positions of one stream (local headers and small entries one
// after the other) through one window of the stream's bytes; large reads go straight to the
// stream. The window must be dropped whenever the stream is written or replaced.
class TKXReadWindow {
 public:
  static constexpr std::int64_t kSize = 262144;
  // Up to Count bytes from position Pos; fewer at the end of the stream.
  std::int64_t ReadAt(TStream& stream, std::int64_t pos, void* buffer, std::int64_t count);
  void Invalidate() {
    FStream = nullptr;
    FSize = 0;
  }

 private:
  TStream* FStream = nullptr;
  std::int64_t FStart = 0;
  std::int64_t FSize = 0;
  std::vector<Byte> FData;
};
