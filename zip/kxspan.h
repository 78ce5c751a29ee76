// Multi-volume archives: the volume numbering, the volume-size presets of the spanning
// options, the naming of volume files, a read-only stream over all volumes of a set and the
// volume-aware writer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/streams.h"
#include "platform/ustring.h"
#include "zip/kxtypes.h"

enum TKXVolumeNumberKind { vnkFirst, vnkLast, vnkCustom, vnkUnknown };

// Which volume of a set is meant: the first, the last (whose number may still be unknown) or
// one by its 0-based number.
class TKXVolumeNumberInfo {
 public:
  TKXVolumeNumberInfo() { Init(); }
  void Init() {
    FVolumeKind = vnkUnknown;
    FVolumeNumber = -1;
    FLastVolumeNumber = -1;
  }
  bool GetFirstVolume() const { return FVolumeNumber == 0; }
  void SetFirstVolume(bool value);
  bool GetLastVolume() const;
  void SetLastVolume(bool value);
  std::int32_t GetVolumeNumber() const { return FVolumeNumber; }
  void SetVolumeNumber(std::int32_t value) {
    FVolumeKind = vnkCustom;
    FVolumeNumber = value;
  }
  bool IsEqualTo(const TKXVolumeNumberInfo& other) const;

  TKXVolumeNumberKind FVolumeKind = vnkUnknown;
  std::int32_t FVolumeNumber = -1;
  std::int32_t FLastVolumeNumber = -1;
};

enum TKXVolumeSize { vsAutoDetect, vsCustom, vs1_44MB, vs100MB, vs200MB, vs250MB, vs600MB, vs650MB, vs700MB, vs4700MB };

class TKXSpanningOptions {
 public:
  void Assign(const TKXSpanningOptions& other) { *this = other; }
  bool GetAdvancedNaming() const { return FAdvancedNaming; }
  void SetAdvancedNaming(bool value) { FAdvancedNaming = value; }
  std::int64_t GetFirstVolumeSize() const { return FFirstVolumeSize; }
  void SetFirstVolumeSize(std::int64_t value) { FFirstVolumeSize = value; }
  TKXVolumeSize GetVolumeSize() const { return FVolumeSize; }
  void SetVolumeSize(TKXVolumeSize value) { FVolumeSize = value; }
  std::int64_t GetCustomVolumeSize() const { return FCustomVolumeSize; }
  void SetCustomVolumeSize(std::int64_t value) { FCustomVolumeSize = value < 65536 ? 65536 : value; }
  bool GetSaveDirToFirstVolume() const { return FSaveDirToFirstVolume; }
  void SetSaveDirToFirstVolume(bool value) { FSaveDirToFirstVolume = value; }
  // Size limit of a volume in bytes; -1 for no limit.
  std::int64_t GetVolumeSize(const TKXVolumeNumberInfo& info) const;

 private:
  bool FAdvancedNaming = false;
  std::int64_t FFirstVolumeSize = 0;
  TKXVolumeSize FVolumeSize = vsAutoDetect;
  std::int64_t FCustomVolumeSize = 0;
  bool FSaveDirToFirstVolume = false;
};

// The bytes of a preset (-1 for vsAutoDetect, 0 for vsCustom: the custom value counts).
std::int64_t KXVolumeSizeBytes(TKXVolumeSize size);

// File name of volume Index (0-based; -1 the last volume, which keeps the archive's name).
// SFX: the archive has or gets a self-extractor stub. With CheckExists and no such file, the
// other naming is tried, and the first form stays when neither exists. Files on this
// platform are case-sensitive: an existing name that differs only in the case of its
// extension (".z01" of Info-ZIP zip for ".Z01") is taken as that volume.
UString KXGetVolumeName(const UString& name, int index, bool checkExists, TKXSpanningMode mode, bool advancedNaming,
                        bool sfx);

// Free bytes on the drive of Name (its folder); -1 when unknown.
std::int64_t KXDiskFreeSpace(const UString& name);

// The volumes of a set seen as one read-only stream: volume i starts at VolumeBase(i).
class TKXVolumeSetStream : public TStream {
 public:
  // Opens every file read-only; raises EStreamError when one cannot be opened.
  explicit TKXVolumeSetStream(const std::vector<UString>& fileNames);
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;  // always 0
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t GetSize() override { return FSize; }
  void SetSize(std::int64_t newSize) override;  // refused: EStreamError
  int VolumeCount() const { return static_cast<int>(FVolumes.size()); }
  const std::vector<UString>& FileNames() const { return FNames; }
  std::int64_t VolumeBase(std::uint32_t volume) const;  // -1 outside the set

 private:
  std::vector<UString> FNames;
  std::vector<std::unique_ptr<TFileStream>> FVolumes;
  std::vector<std::int64_t> FBases;
  std::int64_t FSize = 0;
  std::int64_t FPos = 0;
};
