// Zip records, the in-memory directory and the directory manager of one open archive:
// end-record search, Zip64 records, central directory, rebuild from the local headers,
// stub detection and writing the directory back.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/streams.h"
#include "platform/ustring.h"
#include "zip/kxnamelist.h"
#include "zip/kxtypes.h"

class TKXBaseArchiver;

constexpr std::uint32_t KXLocalHeaderSignature = 0x04034B50;
constexpr std::uint32_t KXCentralHeaderSignature = 0x02014B50;
constexpr std::uint32_t KXCentralDirEndSignature = 0x06054B50;
constexpr std::uint32_t KXZip64CentralDirEndSignature = 0x06064B50;
constexpr std::uint32_t KXZip64LocatorSignature = 0x07064B50;
constexpr std::uint32_t KXDataDescriptorSignature = 0x08074B50;
constexpr std::uint16_t KXZip64ExtraID = 0x0001;
constexpr std::uint16_t KXUnicodeNameExtraID = 0x554E;
constexpr std::uint32_t KXUnicodeNameSignature = 0x5843554E;
constexpr std::uint16_t KXAesExtraID = 0x9901;
constexpr std::uint16_t KXStrongEncryptionExtraID = 0x0017;
// Entries with this extract version or more were written in another format of the component.
constexpr std::uint16_t KXOtherFormatVersion = 0x4114;

struct TKXZipLocalHeader {
  static constexpr int Size = 30;
  std::uint32_t signature = KXLocalHeaderSignature;
  std::uint16_t extractVersion = 0;
  std::uint16_t genPurposeFlag = 0;
  std::uint16_t compMethod = 0;
  std::uint16_t lastModTime = 0;
  std::uint16_t lastModDate = 0;
  std::uint32_t crc32 = 0;
  std::uint32_t compSize = 0;
  std::uint32_t unCompSize = 0;
  std::uint16_t nameLength = 0;
  std::uint16_t extraLength = 0;
  void Load(const Byte* p);
  void Store(Byte* p) const;
};

struct TKXZipCentralDir {
  static constexpr int Size = 46;
  std::uint32_t signature = KXCentralHeaderSignature;
  std::uint16_t versionMadeBy = 0;
  std::uint16_t extractVersion = 0;
  std::uint16_t genPurposeFlag = 0;
  std::uint16_t compMethod = 0;
  std::uint16_t lastModTime = 0;
  std::uint16_t lastModDate = 0;
  std::uint32_t crc32 = 0;
  std::uint32_t compSize = 0;
  std::uint32_t unCompSize = 0;
  std::uint16_t nameLength = 0;
  std::uint16_t extraLength = 0;
  std::uint16_t commentLength = 0;
  std::uint16_t diskNumberStart = 0;
  std::uint16_t internalAttr = 0;
  std::uint32_t externalAttr = 0;
  std::uint32_t relOffsetLH = 0;
  void Load(const Byte* p);
  void Store(Byte* p) const;
};

struct TKXZipCentralDirEnd {
  static constexpr int Size = 22;
  std::uint32_t signature = KXCentralDirEndSignature;
  std::uint16_t diskNumber = 0;
  std::uint16_t startDiskNumber = 0;
  std::uint16_t entriesOnDisk = 0;
  std::uint16_t entriesCentralDir = 0;
  std::uint32_t centralDirSize = 0;
  std::uint32_t offsetStartDir = 0;
  std::uint16_t commentLength = 0;
  void Load(const Byte* p);
  void Store(Byte* p) const;
};

struct TKXZip64CentralDirEnd {
  static constexpr int Size = 56;
  std::uint32_t signature = KXZip64CentralDirEndSignature;
  std::uint64_t centralDirEndSize = 44;
  std::uint16_t versionMadeBy = 45;
  std::uint16_t versionNeededToExtract = 45;
  std::uint32_t diskNumber = 0;
  std::uint32_t startDiskNumber = 0;
  std::uint64_t entriesOnDisk = 0;
  std::uint64_t entriesCentralDir = 0;
  std::uint64_t centralDirSize = 0;
  std::uint64_t offsetStartDir = 0;
  void Load(const Byte* p);
  void Store(Byte* p) const;
};

struct TKXZip64CentralDirEndLocator {
  static constexpr int Size = 20;
  std::uint32_t signature = KXZip64LocatorSignature;
  std::uint32_t startDiskNumber = 0;
  std::uint64_t offsetStartDirEnd = 0;
  std::uint32_t totalNumberOfDisks = 1;
  void Load(const Byte* p);
  void Store(Byte* p) const;
};

struct TKXZip64ExtendedInfo {
  std::uint64_t uncompSize = 0;
  std::uint64_t compSize = 0;
  std::uint64_t relOffsetLH = 0;
  std::uint32_t diskNumberStart = 0;
};

struct TKXExtraFieldDataBlock {
  std::uint16_t headerID = 0;
  std::uint16_t dataSize = 0;
  std::vector<Byte> pData;
};

// One entry of the directory.
struct TDirItem {
  TKXZipCentralDir CentralDir;
  UString Name;     // "/" separates, directories end with "/"
  UString OldName;  // previous name during a rename
  RawBytes Comment;
  std::vector<TKXExtraFieldDataBlock> ExtraFields;
  TKXCryptoAlgorithm KXEncryptionAlgorithm = caPkzipClassic;
  bool bHugeFile = false;
  TKXZip64ExtendedInfo Zip64ExtInfo;
  bool Modified = false;
  RawBytes Password;
  TStream* Stream = nullptr;  // owned only when bDestroyStream
  bool bDestroyStream = false;
  std::int32_t Position = 0;
  bool Tagged = false;
  UString SrcFileName;
  std::uint16_t CompressionMethod = 0;
  std::uint8_t CompressionMode = 0;
  TKXProcessOperation Operation = poAdd;
  bool UseOldRijndael = false;

  // Sizes, local-header offset and start disk, the Zip64 values where the header field
  // holds its all-ones value.
  std::uint64_t CompSize() const;
  std::uint64_t UncompSize() const;
  std::uint64_t LocalHeaderOffset() const;
  std::uint32_t DiskNumberStart() const;
  // The DOS directory bit, or a name ending with a separator.
  bool IsDirectory() const;
};

// Sets the DOS directory bit of an entry that other tools mark as a directory only by its
// trailing "/" or by a Unix directory mode in the high word of its external attributes.
void KXMarkDirectoryEntry(TDirItem& item);
// Whether the entry uses PKWARE strong encryption (flag bit 6 or the 0x0017 header), which
// this component cannot decrypt.
bool KXIsStrongEncryption(const TDirItem& item);

// The directory: items and the index of their lower-cased names (entry i of the name list
// belongs to item i).
class TKXDirArray {
 public:
  TKXDirArray();
  ~TKXDirArray();
  TKXDirArray(const TKXDirArray&) = delete;
  TKXDirArray& operator=(const TKXDirArray&) = delete;

  int Count() const { return ItemCount; }
  void SetCount(int value);
  // Room for Value items without moving them again (the directory reader knows its count).
  void Reserve(int value);
  TDirItem GetItem(int index) const;   // native code 2 when out of range
  TDirItem* GetItemPtr(int index);     // native code 3 when out of range
  const TDirItem* GetItemPtr(int index) const;
  void SetItem(int index, const TDirItem& item);  // native codes 1, 58
  void DeleteItem(int index);                     // native code 4
  bool FileExists(const UString& name, int& itemNo) const;
  void SetItemName(int index, const UString& name);  // native codes 1, 58
  void Clear();
  void Assign(const TKXDirArray& other);

  int AllocBy = 500;
  int MaxAllocBy = 10000;

 private:
  void FreeItem(TDirItem& item);
  std::vector<TDirItem> FItems;  // the items; AllocItemCount is the reserved capacity
  int ItemCount = 0;
  int AllocItemCount = 0;
  TKXHashedStringList FItemNamesList;
};

class TKXDirManager {
 public:
  TKXDirManager(TStream* stream, TKXBaseArchiver* arc, bool bCreate);
  ~TKXDirManager();
  TKXDirManager(const TKXDirManager&) = delete;
  TKXDirManager& operator=(const TKXDirManager&) = delete;

  // True when a valid end record is found (always True while the archiver opens corrupted
  // archives).
  bool HasCentralDirEnd();
  void LoadDir();
  void SaveDir(bool recreateCDirEnd, TStream* stream = nullptr);
  void ApplyStubOffset();
  // Empties the archive stream and puts the stub file in front (native code 47 when it is
  // larger than VolumeLimit, a limit above 0); StubSize becomes its size.
  void CopySFXStub(const UString& stubFile, std::int64_t volumeLimit);

  TStream* FCompressedStream;
  bool FCreate;
  bool FIsCustomStream = false;
  TKXBaseArchiver* FArc;
  TKXDirArray RBCDir;
  TKXDirArray CDir;
  RawBytes ArchiveComment;
  TKXZip64CentralDirEndLocator Zip64CentralDirEndLocator;
  TKXZip64CentralDirEnd Zip64CentralDirEnd;
  TKXZipCentralDirEnd CentralDirEnd;
  std::int64_t StubSize = 0;
  bool FZip64 = false;
  bool Aborted = false;
  std::int64_t CentralDirOffset = 0;

 private:
  bool FindCentralDirEnd(std::int64_t& position);
  void RebuildDir();
  void DetectStub(std::int64_t endPos);
  void ReadCentralEntries(std::int64_t start, std::uint64_t dirSize, std::uint64_t count);
  std::int64_t FindSignature(std::uint32_t signature, std::int64_t from, std::int64_t chunk, std::int64_t minSize);
  bool OpenCorrupted() const;
  bool OemNames() const;
  bool FEndRecordFound = false;
};

// Reads the extra-field blocks of a header into the item and interprets the Zip64,
// Unicode-name and AES blocks (bounds-checked; a short block gives what it holds).
void KXReadExtraFields(TKXDirArray& dir, int index, const Byte* data, std::size_t size);
