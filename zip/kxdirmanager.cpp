/*
 * Reads and writes the directory structures of a ZIP archive held in a TStream. The record types
 * convert between fixed little-endian byte layouts and their fields, and TKXDirArray holds the
 * entries (TDirItem) together with a lower-cased name list kept at the same indexes.
 * TKXDirManager::LoadDir finds the end record with a backward scan and follows the Zip64 locator
 * and record when present. It then parses the central directory into CDir and corrects
 * local-header offsets for volume sets and for a stub ahead of the archive. When the end record is
 * missing or unusable, or when the directory fails to parse and corrupted archives are allowed,
 * RebuildDir rebuilds the list from local headers instead. SaveDir writes CDir back as a new
 * central directory followed by its end records.
 */
#include "zip/kxdirmanager.h"

#include <algorithm>
#include <cstring>

#include "zip/karpex.h"
#include "zip/kxcodepage.h"
#include "zip/kxexcept.h"
#include "zip/kxspan.h"
#include "zip/kxutils.h"

namespace {

// Little-endian helpers: byte 0 is the least significant, as in every ZIP record, and Get64 takes
// the low 32-bit word first.
inline std::uint16_t Get16(const Byte* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t Get32(const Byte* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t Get64(const Byte* p) { return Get32(p) | (static_cast<std::uint64_t>(Get32(p + 4)) << 32); }
inline void Put16(Byte* p, std::uint16_t v) {
  p[0] = static_cast<Byte>(v);
  p[1] = static_cast<Byte>(v >> 8);
}
inline void Put32(Byte* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<Byte>(v >> (8 * i));
}
inline void Put64(Byte* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<Byte>(v >> (8 * i));
}

// Reads up to count bytes at pos; returns how many were read.
std::int64_t ReadAt(TStream& s, std::int64_t pos, void* buf, std::int64_t count) {
  // Negative positions, empty requests and a seek that does not land on pos all yield 0, so a
  // caller comparing the result with the requested count treats them as a short read.
  if (pos < 0 || count <= 0) return 0;
  if (s.Seek(pos, TSeekOrigin::soBeginning) != pos) return 0;
  return s.Read(buf, count);
}

// Shared exit for malformed directory data: the size, count and bounds checks below all throw this
// same EKXException code.
[[noreturn]] void Damaged() { throw EKXException(57, nullptr); }

// Name of an entry from its stored bytes: UTF-8 when flagged or when the bytes are valid
// non-ASCII UTF-8 (Info-ZIP on Unix stores UTF-8 without the flag), else the OEM code page
// when OEM names are on, else Windows-1252.
UString DecodeEntryName(const RawBytes& raw, std::uint16_t flags, bool oem) {
  // Bit 0x0800 of the general-purpose flags is the UTF-8 flag; a name goes through the OEM
  // conversion only when it lacks that flag and is not valid non-ASCII UTF-8.
  if (oem && !(flags & 0x0800) && !KXIsNonAsciiUtf8(raw)) return KXOemToUnicode(raw);
  UString name;
  KXDecodeStoredName(raw, name);
  return name;
}

void AppendBytes(std::vector<Byte>& out, const Byte* p, std::size_t n) { out.insert(out.end(), p, p + n); }

}  // namespace

// ---- Records ---------------------------------------------------------------------------

void TKXZipLocalHeader::Load(const Byte* p) {
  // Offsets follow the 30-byte local header; the name and extra bytes that come after it are not
  // part of this record.
  signature = Get32(p);
  extractVersion = Get16(p + 4);
  genPurposeFlag = Get16(p + 6);
  compMethod = Get16(p + 8);
  lastModTime = Get16(p + 10);
  lastModDate = Get16(p + 12);
  crc32 = Get32(p + 14);
  compSize = Get32(p + 18);
  unCompSize = Get32(p + 22);
  nameLength = Get16(p + 26);
  extraLength = Get16(p + 28);
}

void TKXZipLocalHeader::Store(Byte* p) const {
  Put32(p, signature);
  Put16(p + 4, extractVersion);
  Put16(p + 6, genPurposeFlag);
  Put16(p + 8, compMethod);
  Put16(p + 10, lastModTime);
  Put16(p + 12, lastModDate);
  Put32(p + 14, crc32);
  Put32(p + 18, compSize);
  Put32(p + 22, unCompSize);
  Put16(p + 26, nameLength);
  Put16(p + 28, extraLength);
}

// The central header is 46 bytes; name, extra field and comment follow it and are handled by the
// callers.
void TKXZipCentralDir::Load(const Byte* p) {
  signature = Get32(p);
  versionMadeBy = Get16(p + 4);
  extractVersion = Get16(p + 6);
  genPurposeFlag = Get16(p + 8);
  compMethod = Get16(p + 10);
  lastModTime = Get16(p + 12);
  lastModDate = Get16(p + 14);
  crc32 = Get32(p + 16);
  compSize = Get32(p + 20);
  unCompSize = Get32(p + 24);
  nameLength = Get16(p + 28);
  extraLength = Get16(p + 30);
  commentLength = Get16(p + 32);
  diskNumberStart = Get16(p + 34);
  internalAttr = Get16(p + 36);
  externalAttr = Get32(p + 38);
  relOffsetLH = Get32(p + 42);
}

void TKXZipCentralDir::Store(Byte* p) const {
  Put32(p, signature);
  Put16(p + 4, versionMadeBy);
  Put16(p + 6, extractVersion);
  Put16(p + 8, genPurposeFlag);
  Put16(p + 10, compMethod);
  Put16(p + 12, lastModTime);
  Put16(p + 14, lastModDate);
  Put32(p + 16, crc32);
  Put32(p + 20, compSize);
  Put32(p + 24, unCompSize);
  Put16(p + 28, nameLength);
  Put16(p + 30, extraLength);
  Put16(p + 32, commentLength);
  Put16(p + 34, diskNumberStart);
  Put16(p + 36, internalAttr);
  Put32(p + 38, externalAttr);
  Put32(p + 42, relOffsetLH);
}

// The classic end record is 22 bytes; the archive comment follows it.
void TKXZipCentralDirEnd::Load(const Byte* p) {
  signature = Get32(p);
  diskNumber = Get16(p + 4);
  startDiskNumber = Get16(p + 6);
  entriesOnDisk = Get16(p + 8);
  entriesCentralDir = Get16(p + 10);
  centralDirSize = Get32(p + 12);
  offsetStartDir = Get32(p + 16);
  commentLength = Get16(p + 20);
}

void TKXZipCentralDirEnd::Store(Byte* p) const {
  Put32(p, signature);
  Put16(p + 4, diskNumber);
  Put16(p + 6, startDiskNumber);
  Put16(p + 8, entriesOnDisk);
  Put16(p + 10, entriesCentralDir);
  Put32(p + 12, centralDirSize);
  Put32(p + 16, offsetStartDir);
  Put16(p + 20, commentLength);
}

// The Zip64 end record as read here is 56 bytes; any data beyond that is not read.
void TKXZip64CentralDirEnd::Load(const Byte* p) {
  signature = Get32(p);
  centralDirEndSize = Get64(p + 4);
  versionMadeBy = Get16(p + 12);
  versionNeededToExtract = Get16(p + 14);
  diskNumber = Get32(p + 16);
  startDiskNumber = Get32(p + 20);
  entriesOnDisk = Get64(p + 24);
  entriesCentralDir = Get64(p + 32);
  centralDirSize = Get64(p + 40);
  offsetStartDir = Get64(p + 48);
}

void TKXZip64CentralDirEnd::Store(Byte* p) const {
  Put32(p, signature);
  Put64(p + 4, centralDirEndSize);
  Put16(p + 12, versionMadeBy);
  Put16(p + 14, versionNeededToExtract);
  Put32(p + 16, diskNumber);
  Put32(p + 20, startDiskNumber);
  Put64(p + 24, entriesOnDisk);
  Put64(p + 32, entriesCentralDir);
  Put64(p + 40, centralDirSize);
  Put64(p + 48, offsetStartDir);
}

// The Zip64 locator is 20 bytes and records where the Zip64 end record starts.
void TKXZip64CentralDirEndLocator::Load(const Byte* p) {
  signature = Get32(p);
  startDiskNumber = Get32(p + 4);
  offsetStartDirEnd = Get64(p + 8);
  totalNumberOfDisks = Get32(p + 16);
}

void TKXZip64CentralDirEndLocator::Store(Byte* p) const {
  Put32(p, signature);
  Put32(p + 4, startDiskNumber);
  Put64(p + 8, offsetStartDirEnd);
  Put32(p + 16, totalNumberOfDisks);
}

// ---- TDirItem --------------------------------------------------------------------------

std::uint64_t TDirItem::CompSize() const {
  // A 32-bit field set to all ones means the real value is in the Zip64 extended info; otherwise
  // the 32-bit field wins, whatever the Zip64 info holds.
  return CentralDir.compSize == 0xFFFFFFFFu ? Zip64ExtInfo.compSize : CentralDir.compSize;
}
std::uint64_t TDirItem::UncompSize() const {
  return CentralDir.unCompSize == 0xFFFFFFFFu ? Zip64ExtInfo.uncompSize : CentralDir.unCompSize;
}
std::uint64_t TDirItem::LocalHeaderOffset() const {
  return CentralDir.relOffsetLH == 0xFFFFFFFFu ? Zip64ExtInfo.relOffsetLH : CentralDir.relOffsetLH;
}
bool TDirItem::IsDirectory() const {
  // Either the DOS directory bit 0x10 or a name ending in a slash or backslash makes the entry a
  // directory.
  return (CentralDir.externalAttr & 0x10) != 0 || (!Name.empty() && (Name.back() == u'/' || Name.back() == u'\\'));
}

bool KXIsStrongEncryption(const TDirItem& item) {
  // Either flag bit 0x40 or any extra block with the strong-encryption header ID is enough on its
  // own.
  if ((item.CentralDir.genPurposeFlag & 0x40) != 0) return true;
  for (const TKXExtraFieldDataBlock& block : item.ExtraFields)
    if (block.headerID == KXStrongEncryptionExtraID) return true;
  return false;
}

void KXMarkDirectoryEntry(TDirItem& item) {
  const TKXZipCentralDir& c = item.CentralDir;
  // Host byte 3 in versionMadeBy with the directory file type in the Unix mode bits (high 16 bits
  // of the external attributes) counts as a directory. Only '/' is tested here, unlike
  // IsDirectory, and the result is the 0x10 bit that IsDirectory reads.
  const bool unixDirectory = (c.versionMadeBy >> 8) == 3 && ((c.externalAttr >> 16) & 0xF000u) == 0x4000u;
  if (unixDirectory || (!item.Name.empty() && item.Name.back() == u'/')) item.CentralDir.externalAttr |= 0x10;
}

std::uint32_t TDirItem::DiskNumberStart() const {
  // The 16-bit sentinel 0xFFFF defers to the Zip64 disk number, just as the 32-bit sentinels do
  // above.
  return CentralDir.diskNumberStart == 0xFFFF ? Zip64ExtInfo.diskNumberStart : CentralDir.diskNumberStart;
}

// ---- TKXDirArray -----------------------------------------------------------------------

TKXDirArray::TKXDirArray() = default;

TKXDirArray::~TKXDirArray() {
  // Only live items are freed; slots beyond ItemCount were already cleared by SetCount.
  for (int i = 0; i < ItemCount; ++i) FreeItem(FItems[static_cast<std::size_t>(i)]);
}

void TKXDirArray::FreeItem(TDirItem& item) {
  // The stream is deleted only when the item owns it; a borrowed stream is just forgotten.
  // Clearing both fields makes a second FreeItem on the same slot harmless.
  if (item.bDestroyStream) delete item.Stream;
  item.Stream = nullptr;
  item.bDestroyStream = false;
  item.ExtraFields.clear();
}

void TKXDirArray::SetCount(int value) {
  if (value < 0) value = 0;
  // Zero releases everything, including the reserved capacity, and resets AllocItemCount; negative
  // values are treated as zero.
  if (value == 0) {
    for (int i = 0; i < ItemCount; ++i) FreeItem(FItems[static_cast<std::size_t>(i)]);
    FItems.clear();
    FItems.shrink_to_fit();
    AllocItemCount = 0;
    ItemCount = 0;
    return;
  }
  if (value > AllocItemCount) {
    // The growth step doubles up to MaxAllocBy, and the new allocation covers at least value.
    // Example: with AllocBy 8, MaxAllocBy 64 and 10 slots allocated, asking for 11 makes AllocBy
    // 16 and reserves 26.
    AllocBy = std::min(AllocBy * 2, MaxAllocBy);
    AllocItemCount = std::max(value, AllocItemCount + AllocBy);
    FItems.reserve(static_cast<std::size_t>(AllocItemCount));
  }
  // Slots beyond the count hold no items: new ones start cleared.
  for (int i = value; i < ItemCount; ++i) FreeItem(FItems[static_cast<std::size_t>(i)]);
  // resize value-initialises new slots, so added items start empty; dropped slots had their
  // streams freed just above.
  FItems.resize(static_cast<std::size_t>(value));
  ItemCount = value;
}

void TKXDirArray::Reserve(int value) {
  // Reserve only grows: a smaller request leaves both the capacity and AllocItemCount unchanged.
  if (value <= AllocItemCount) return;
  FItems.reserve(static_cast<std::size_t>(value));
  AllocItemCount = value;
}

TDirItem TKXDirArray::GetItem(int index) const {
  // Returns a copy, so changes to it do not reach the list; the copy shares the stored item's
  // Stream pointer.
  if (index < 0 || index >= ItemCount) throw EKXException(2, nullptr);
  return FItems[static_cast<std::size_t>(index)];
}

TDirItem* TKXDirArray::GetItemPtr(int index) {
  // The pointer stays valid only until FItems reallocates, shifts or drops elements (SetCount,
  // Reserve, DeleteItem, Clear), which is why callers below fetch it again.
  if (index < 0 || index >= ItemCount) throw EKXException(3, nullptr);
  return &FItems[static_cast<std::size_t>(index)];
}

const TDirItem* TKXDirArray::GetItemPtr(int index) const {
  if (index < 0 || index >= ItemCount) throw EKXException(3, nullptr);
  return &FItems[static_cast<std::size_t>(index)];
}

void TKXDirArray::SetItem(int index, const TDirItem& item) {
  if (index < 0 || index >= ItemCount) throw EKXException(1, nullptr);
  // The name list must stay contiguous with the items. An index past its end would leave a gap and
  // throws; an index equal to its length appends.
  const int names = FItemNamesList.Count();
  if (index > names) throw EKXException(58, nullptr);
  TDirItem& target = FItems[static_cast<std::size_t>(index)];
  // Self-assignment is skipped so the item's own stream survives. An owned target stream is
  // deleted before the overwrite unless the incoming item carries the same pointer; the ownership
  // flag then comes from item.
  if (&target != &item) {
    if (target.bDestroyStream && target.Stream != item.Stream) delete target.Stream;
    target = item;  // deep copy: the extra-field buffers are vectors
  }
  if (index < names) {
    // Names are stored lower-cased so that FileExists compares without regard to case.
    FItemNamesList.Update(index, KXLowerCase(item.Name));
  } else {
    FItemNamesList.Add(KXLowerCase(item.Name));
  }
}

void TKXDirArray::DeleteItem(int index) {
  if (index < 0 || index >= ItemCount) throw EKXException(4, nullptr);
  // The name at the same index goes too, so later names shift down in step with the items.
  FreeItem(FItems[static_cast<std::size_t>(index)]);
  if (index < FItemNamesList.Count()) FItemNamesList.Delete(index);
  FItems.erase(FItems.begin() + index);
  --ItemCount;
}

bool TKXDirArray::FileExists(const UString& name, int& itemNo) const {
  // IndexOf yields the first match, so among duplicate names the lowest index wins; an index not
  // below ItemCount is reported as absent.
  itemNo = FItemNamesList.IndexOf(KXLowerCase(name));
  if (itemNo >= ItemCount) itemNo = -1;
  return itemNo >= 0;
}

// The name list is kept by index (entry i belongs to item i), so an entry without a name,
// or two entries of the same name, never make the index ambiguous.
void TKXDirArray::SetItemName(int index, const UString& name) {
  if (index < 0 || index >= ItemCount) throw EKXException(1, nullptr);
  const int names = FItemNamesList.Count();
  if (index < names) {
    FItemNamesList.Update(index, KXLowerCase(name));
  } else if (index == names) {
    FItemNamesList.Add(KXLowerCase(name));
  } else {
    throw EKXException(58, nullptr);
  }
  // The stored Name keeps its original case; only the list entry is lower-cased.
  FItems[static_cast<std::size_t>(index)].Name = name;
}

void TKXDirArray::Clear() {
  for (int i = 0; i < ItemCount; ++i) FreeItem(FItems[static_cast<std::size_t>(i)]);
  FItems.clear();  // the reserved capacity stays
  ItemCount = 0;
  FItemNamesList.Clear();
}

void TKXDirArray::Assign(const TKXDirArray& other) {
  if (&other == this) return;
  Clear();
  // SetCount provides cleared slots, and SetItem fills them in order 0, 1, 2, so each call appends
  // its name exactly at index == names.
  SetCount(other.Count());
  for (int i = 0; i < other.Count(); ++i) {
    TDirItem copy = other.FItems[static_cast<std::size_t>(i)];
    // This keeps the stream owned by exactly one list, so a delete in one list never frees a
    // stream still used by the other.
    copy.Stream = nullptr;  // the other list keeps its streams
    copy.bDestroyStream = false;
    SetItem(i, copy);
  }
}

// ---- Extra fields ----------------------------------------------------------------------

void KXReadExtraFields(TKXDirArray& dir, int index, const Byte* data, std::size_t size) {
  TDirItem* item = dir.GetItemPtr(index);
  std::size_t pos = 0;
  while (size - pos >= 4) {
    TKXExtraFieldDataBlock block;
    block.headerID = Get16(data + pos);
    std::size_t len = Get16(data + pos + 2);
    pos += 4;
    // A length that runs past the buffer is clipped to what remains. Example: size 10 with one
    // block claiming 20 bytes keeps its 6 data bytes; fewer than 4 leftover bytes end the loop.
    if (len > size - pos) len = size - pos;
    block.dataSize = static_cast<std::uint16_t>(len);
    block.pData.assign(data + pos, data + pos + len);
    pos += len;
    const Byte* d = block.pData.data();
    switch (block.headerID) {
      case KXZip64ExtraID: {
        // Each value is present only when its header field is all ones, and is taken only
        // when the block holds all of its bytes.
        TKXZip64ExtendedInfo& z = item->Zip64ExtInfo;
        const TKXZipCentralDir& c = item->CentralDir;
        // Fields start from the central header values, so values absent from the block keep them.
        // Example: with only compSize and relOffsetLH at all ones, the first 8 data bytes are the
        // compressed size and the next 8 are the offset.
        z.uncompSize = c.unCompSize;
        z.compSize = c.compSize;
        z.relOffsetLH = c.relOffsetLH;
        z.diskNumberStart = c.diskNumberStart;
        std::size_t off = 0;
        if (c.unCompSize == 0xFFFFFFFFu && off + 8 <= len) {
          z.uncompSize = Get64(d + off);
          off += 8;
        }
        if (c.compSize == 0xFFFFFFFFu && off + 8 <= len) {
          z.compSize = Get64(d + off);
          off += 8;
        }
        if (c.relOffsetLH == 0xFFFFFFFFu && off + 8 <= len) {
          z.relOffsetLH = Get64(d + off);
          off += 8;
        }
        if (c.diskNumberStart == 0xFFFF && off + 4 <= len) z.diskNumberStart = Get32(d + off);
        // bHugeFile is set whenever the block appears, even when none of its values were taken.
        item->bHugeFile = true;
        break;
      }
      case KXUnicodeNameExtraID:
        if (len >= 8 && Get32(d) == KXUnicodeNameSignature) {
          // The layout is a 4-byte signature, a 4-byte count of UTF-16 units, then the units. The
          // count is capped by the bytes present, so len 14 allows 3 units whatever count is
          // stored.
          const std::size_t units = std::min<std::size_t>(Get32(d + 4), (len - 8) / 2);
          UString name;
          name.reserve(units);
          for (std::size_t i = 0; i < units; ++i) name.push_back(static_cast<char16_t>(Get16(d + 8 + 2 * i)));
          // SetItemName replaces both Name and the list entry, and item is fetched again
          // afterwards.
          dir.SetItemName(index, name);
          item = dir.GetItemPtr(index);
        }
        break;
      case KXAesExtraID:
        // Byte 4 is the strength code and bytes 5-6 the actual compression method, which replaces
        // CompressionMethod. Strength codes other than 1-3 leave the algorithm unchanged.
        if (item->CentralDir.extractVersion < KXOtherFormatVersion && len >= 7) {
          switch (d[4]) {
            case 1: item->KXEncryptionAlgorithm = caAES_128; break;
            case 2: item->KXEncryptionAlgorithm = caAES_192; break;
            case 3: item->KXEncryptionAlgorithm = caAES_256; break;
            default: break;
          }
          item->CompressionMethod = Get16(d + 5);
        }
        break;
      default:
        break;
    }
    // Every block, recognised or not, is kept in order with its raw bytes; SaveDir writes them
    // back, except Zip64 blocks.
    item->ExtraFields.push_back(std::move(block));
  }
}

// ---- TKXDirManager ---------------------------------------------------------------------

TKXDirManager::TKXDirManager(TStream* stream, TKXBaseArchiver* arc, bool bCreate)
    : FCompressedStream(stream), FCreate(bCreate), FArc(arc) {
  CentralDirEnd = TKXZipCentralDirEnd();
  // FIsCustomStream is true when the manager works on a stream other than the archiver's own
  // compressed stream.
  if (arc != nullptr) FIsCustomStream = stream != arc->GetCompressedStream();
}

TKXDirManager::~TKXDirManager() = default;

// Without an archiver, both this and OemNames default to on.
bool TKXDirManager::OpenCorrupted() const { return FArc == nullptr || FArc->GetOpenCorruptedArchives(); }

bool TKXDirManager::OemNames() const { return FArc == nullptr || FArc->GetOptions().OEMFileNames; }

bool TKXDirManager::FindCentralDirEnd(std::int64_t& position) {
  position = -1;
  ArchiveComment.clear();
  FEndRecordFound = false;
  TStream& s = *FCompressedStream;
  const std::int64_t size = s.GetSize();
  // The end record is 22 bytes plus a comment of at most 65535 bytes, so a 65600-byte window at
  // the file end covers every possible position.
  const std::int64_t window = std::min<std::int64_t>(size, 65600);
  if (window < TKXZipCentralDirEnd::Size) return false;
  const std::int64_t base = size - window;
  std::vector<Byte> buf(static_cast<std::size_t>(window));
  if (ReadAt(s, base, buf.data(), window) != window) return false;
  // Scanning backwards takes the last candidate first. The byte at i is a cheap test before the
  // 4-byte compare, which starts at i-3.
  for (std::int64_t i = window - 1; i >= 3; --i) {
    if (buf[static_cast<std::size_t>(i)] != 0x06 || Get32(&buf[static_cast<std::size_t>(i - 3)]) != KXCentralDirEndSignature)
      continue;
    const std::int64_t x = base + i - 3;
    // Each check below rejects a candidate whose fields cannot describe this file, and the scan
    // moves on to earlier candidates. Example: a record at x = 1000 gives p = 1022, so a
    // centralDirSize of 1200 is skipped.
    if (size - x < TKXZipCentralDirEnd::Size) continue;
    TKXZipCentralDirEnd rec;
    rec.Load(&buf[static_cast<std::size_t>(i - 3)]);
    const std::int64_t p = x + TKXZipCentralDirEnd::Size;
    if (rec.startDiskNumber > rec.diskNumber) continue;
    if (rec.entriesOnDisk > rec.entriesCentralDir) continue;
    if (rec.centralDirSize != 0xFFFFFFFFu && static_cast<std::int64_t>(rec.centralDirSize) >= p) continue;
    // This start-offset test is skipped for multi-disk records and for the Zip64 sentinel;
    // otherwise offset plus size must stay below p.
    if (!(rec.startDiskNumber < rec.diskNumber || rec.offsetStartDir == 0xFFFFFFFFu) &&
        static_cast<std::int64_t>(rec.offsetStartDir) >= p - static_cast<std::int64_t>(rec.centralDirSize))
      continue;
    if (size - p < rec.commentLength) continue;
    CentralDirEnd = rec;
    position = x;
    // Only an accepted record is stored. The comment is read from just after it, and
    // ArchiveComment stays empty when nothing is found.
    if (rec.commentLength > 0) {
      ArchiveComment.resize(rec.commentLength);
      ReadAt(s, p, ArchiveComment.data(), rec.commentLength);
    }
    FEndRecordFound = true;
    return true;
  }
  return false;
}

bool TKXDirManager::HasCentralDirEnd() {
  std::int64_t pos;
  const bool found = FindCentralDirEnd(pos);
  // With corrupted archives allowed, a missing end record still counts as present, because LoadDir
  // can rebuild the list.
  return found || OpenCorrupted();
}

std::int64_t TKXDirManager::FindSignature(std::uint32_t signature, std::int64_t from, std::int64_t chunk,
                                          std::int64_t minSize) {
  TStream& s = *FCompressedStream;
  const std::int64_t size = s.GetSize();
  std::int64_t pos = std::max<std::int64_t>(from, 0);
  // A hit only counts when at least minSize bytes remain from its start to the end of the stream.
  if (size < 4 || pos > size - 4) return -1;
  std::vector<Byte> buf(static_cast<std::size_t>(std::min(chunk, size - pos)));
  while (pos <= size - 4) {
    const std::int64_t n = ReadAt(s, pos, buf.data(), std::min(chunk, size - pos));
    if (n < 4) return -1;
    const Byte b0 = static_cast<Byte>(signature);
    const Byte* p = buf.data();
    // Candidates are starts with all 4 bytes inside the chunk. memchr finds the signature's low
    // byte before the full compare.
    const Byte* last = buf.data() + n - 3;  // first byte of the last possible signature + 1
    while (p < last) {
      p = static_cast<const Byte*>(std::memchr(p, b0, static_cast<std::size_t>(last - p)));
      if (p == nullptr) break;
      if (Get32(p) == signature) {
        const std::int64_t hit = pos + (p - buf.data());
        if (hit + minSize <= size) return hit;
        return -1;  // every later hit lies even closer to the end
      }
      ++p;
    }
    if (pos + n >= size) return -1;
    // Example: with chunk 10000 from 0, the next read starts at 9997, so a signature starting at
    // 9997, 9998 or 9999 is seen whole.
    pos += n - 3;  // overlap so that a signature across the border is found
  }
  return -1;
}

void TKXDirManager::LoadDir() {
  // State is reset first, so a rebuilt or failed load never mixes with an earlier directory.
  CDir.Clear();
  CentralDirEnd = TKXZipCentralDirEnd();
  StubSize = 0;
  FZip64 = false;
  TStream& s = *FCompressedStream;
  std::int64_t e;
  if (!FindCentralDirEnd(e)) {
    RebuildDir();
    return;
  }
  // The locator sits directly before the end record. e is moved back over each Zip64 structure so
  // that it ends where the central directory ends.
  if (e > TKXZip64CentralDirEndLocator::Size) {
    Byte loc[TKXZip64CentralDirEndLocator::Size];
    if (ReadAt(s, e - TKXZip64CentralDirEndLocator::Size, loc, sizeof loc) == sizeof loc &&
        Get32(loc) == KXZip64LocatorSignature) {
      Zip64CentralDirEndLocator.Load(loc);
      FZip64 = true;
      e -= TKXZip64CentralDirEndLocator::Size;
    }
  }
  if (FZip64) {
    // Too little room before the locator throws the same exception as a Zip64 record that cannot
    // be found.
    if (e <= TKXZip64CentralDirEnd::Size) throw EKXException(40, nullptr);
    Byte rec[TKXZip64CentralDirEnd::Size];
    const std::uint64_t at = Zip64CentralDirEndLocator.offsetStartDirEnd;
    bool ok = at <= static_cast<std::uint64_t>(INT64_MAX) &&
              ReadAt(s, static_cast<std::int64_t>(at), rec, sizeof rec) == sizeof rec &&
              Get32(rec) == KXZip64CentralDirEndSignature;
    // Behind a stub the record's recorded position is off by the stub; it then lies
    // directly before the locator.
    if (!ok)
      ok = ReadAt(s, e - TKXZip64CentralDirEnd::Size, rec, sizeof rec) == sizeof rec &&
           Get32(rec) == KXZip64CentralDirEndSignature;
    if (!ok) throw EKXException(40, nullptr);
    Zip64CentralDirEnd.Load(rec);
    e -= TKXZip64CentralDirEnd::Size;
  }
  // Without Zip64, a count of 0xFFFF cannot be trusted, so the list is rebuilt from local headers.
  if (!FZip64 && CentralDirEnd.entriesCentralDir == 0xFFFF) {
    RebuildDir();
    return;
  }
  std::uint32_t firstDisk = CentralDirEnd.startDiskNumber;
  // 0xFFFF disk numbers defer to the Zip64 records; the last disk is the locator's disk count
  // minus one.
  if (firstDisk == 0xFFFF) firstDisk = FZip64 ? Zip64CentralDirEnd.startDiskNumber : 0;
  std::uint32_t lastDisk = CentralDirEnd.diskNumber;
  if (lastDisk == 0xFFFF) lastDisk = FZip64 && Zip64CentralDirEndLocator.totalNumberOfDisks > 0 ? Zip64CentralDirEndLocator.totalNumberOfDisks - 1 : 0;
  auto* volumes = dynamic_cast<TKXVolumeSetStream*>(FCompressedStream);
  if ((firstDisk != 0 || lastDisk != 0) && volumes == nullptr) {
    // A volume of a split or spanned set: the other volumes are not reachable here.
    throw EKXException(44, nullptr);
  }
  const std::uint64_t dirSize = FZip64 ? Zip64CentralDirEnd.centralDirSize : CentralDirEnd.centralDirSize;
  const std::uint64_t count = FZip64 ? Zip64CentralDirEnd.entriesCentralDir : CentralDirEnd.entriesCentralDir;
  try {
    // The directory ends at e and so starts at e - dirSize. Any exception while parsing falls back
    // to RebuildDir only when corrupted archives are allowed; otherwise it propagates.
    if (dirSize > static_cast<std::uint64_t>(e)) Damaged();
    ReadCentralEntries(e - static_cast<std::int64_t>(dirSize), dirSize, count);
  } catch (const Exception&) {
    if (!OpenCorrupted()) throw;
    RebuildDir();
    return;
  }
  // Unless corrupted archives are allowed, the compressed sizes together may not exceed the stream
  // size; the running sum throws as soon as it passes it.
  if (!OpenCorrupted()) {
    const std::int64_t size = s.GetSize();
    std::uint64_t sum = 0;
    for (int i = 0; i < CDir.Count(); ++i) {
      sum += CDir.GetItemPtr(i)->CompSize();
      if (sum > static_cast<std::uint64_t>(size)) throw EKXException(57, nullptr);
    }
  }
  if (volumes != nullptr) {
    // The set reads as one stream: each local-header offset becomes a position in it.
    for (int i = 0; i < CDir.Count(); ++i) {
      TDirItem* item = CDir.GetItemPtr(i);
      // VolumeBase gives where the entry's start disk begins in the set stream, and a negative
      // base rejects the entry. Afterwards every entry is on disk 0, in whichever field carries
      // its disk number.
      const std::int64_t base = volumes->VolumeBase(item->DiskNumberStart());
      if (base < 0) Damaged();
      const std::uint64_t pos = item->LocalHeaderOffset() + static_cast<std::uint64_t>(base);
      if (pos >= 0xFFFFFFFFu) {
        item->CentralDir.relOffsetLH = 0xFFFFFFFFu;
        item->Zip64ExtInfo.relOffsetLH = pos;
        item->bHugeFile = true;
      } else {
        item->CentralDir.relOffsetLH = static_cast<std::uint32_t>(pos);
      }
      if (item->CentralDir.diskNumberStart == 0xFFFF) item->Zip64ExtInfo.diskNumberStart = 0;
      else item->CentralDir.diskNumberStart = 0;
    }
  }
  // Only the first entry with data decides: if its recorded offset lies below the detected stub
  // size, every offset is shifted by the stub.
  DetectStub(e);
  for (int i = 0; i < CDir.Count(); ++i) {
    const TDirItem* item = CDir.GetItemPtr(i);
    if (item->CentralDir.compSize == 0) continue;
    if (item->LocalHeaderOffset() < static_cast<std::uint64_t>(StubSize)) ApplyStubOffset();
    break;
  }
}

void TKXDirManager::ReadCentralEntries(std::int64_t start, std::uint64_t dirSize, std::uint64_t count) {
  // Every entry takes at least its 46-byte header: a larger count is damage, not a reason
  // to reserve memory.
  if (count > dirSize / TKXZipCentralDir::Size) Damaged();
  std::vector<Byte> buf(static_cast<std::size_t>(dirSize));
  if (ReadAt(*FCompressedStream, start, buf.data(), static_cast<std::int64_t>(dirSize)) !=
      static_cast<std::int64_t>(dirSize))
    Damaged();
  CentralDirOffset = start;
  const bool oem = OemNames();
  // The count is bounded by the bytes just read: all items in one allocation.
  if (count <= static_cast<std::uint64_t>(INT32_MAX - CDir.Count())) CDir.Reserve(CDir.Count() + static_cast<int>(count));
  std::size_t pos = 0;
  for (std::uint64_t n = 0; n < count; ++n) {
    // Each entry is bounds-checked before its fixed header, and again for its name, extra and
    // comment together, so a truncated directory throws instead of reading past buf.
    if (buf.size() - pos < static_cast<std::size_t>(TKXZipCentralDir::Size)) Damaged();
    const int index = CDir.Count();
    CDir.SetCount(index + 1);
    TDirItem* item = CDir.GetItemPtr(index);
    item->CentralDir.Load(buf.data() + pos);
    pos += TKXZipCentralDir::Size;
    const TKXZipCentralDir& c = item->CentralDir;
    // Bit 0 of the flags marks encryption and maps to the traditional scheme only below
    // KXOtherFormatVersion. An AES extra block read later can replace the algorithm.
    if ((c.genPurposeFlag & 1) && c.extractVersion < KXOtherFormatVersion) item->KXEncryptionAlgorithm = caPkzipClassic;
    item->CompressionMethod = c.compMethod;
    const std::size_t varLen = static_cast<std::size_t>(c.nameLength) + c.extraLength + c.commentLength;
    if (buf.size() - pos < varLen) Damaged();
    const RawBytes raw(reinterpret_cast<const char*>(buf.data() + pos), c.nameLength);
    pos += c.nameLength;
    CDir.SetItemName(index, DecodeEntryName(raw, c.genPurposeFlag, oem));
    // Extra fields may rename the entry or change CompressionMethod, so they are read after the
    // stored name is set; item is fetched again afterwards.
    KXReadExtraFields(CDir, index, buf.data() + pos, c.extraLength);
    pos += c.extraLength;
    item = CDir.GetItemPtr(index);
    item->Comment.assign(reinterpret_cast<const char*>(buf.data() + pos), item->CentralDir.commentLength);
    pos += item->CentralDir.commentLength;
    KXMarkDirectoryEntry(*item);
  }
}

void TKXDirManager::DetectStub(std::int64_t endPos) {
  if (CDir.Count() == 0) {
    // Without entries, everything before the end structures counts as stub.
    StubSize = endPos;
    return;
  }
  const TDirItem first = CDir.GetItem(0);
  TStream& s = *FCompressedStream;
  // A local header repeating the first entry's central fields marks where that entry really
  // starts, and StubSize becomes that position. Example: recorded offset 0 with a match at 4096
  // gives StubSize 4096. A hit at 0 means no stub; a mismatch searches again one byte later.
  std::int64_t from = static_cast<std::int64_t>(std::min<std::uint64_t>(first.LocalHeaderOffset(), INT64_MAX));
  for (;;) {
    const std::int64_t h = FindSignature(KXLocalHeaderSignature, from, 10000, 4);
    if (h < 0) return;
    if (h == 0) {
      StubSize = 0;
      return;
    }
    Byte raw[TKXZipLocalHeader::Size];
    if (ReadAt(s, h, raw, sizeof raw) == sizeof raw) {
      TKXZipLocalHeader lh;
      lh.Load(raw);
      const TKXZipCentralDir& c = first.CentralDir;
      if (lh.extractVersion == c.extractVersion && lh.compMethod == c.compMethod && lh.lastModTime == c.lastModTime &&
          lh.lastModDate == c.lastModDate && lh.crc32 == c.crc32 && lh.compSize == c.compSize &&
          lh.unCompSize == c.unCompSize) {
        StubSize = h;
        return;
      }
    }
    from = h + 1;
  }
}

void TKXDirManager::ApplyStubOffset() {
  for (int i = 0; i < CDir.Count(); ++i) {
    TDirItem* item = CDir.GetItemPtr(i);
    // Directory entries keep their recorded offsets.
    if (item->IsDirectory()) continue;
    // The sum moves into the Zip64 field when it no longer fits the 32-bit one.
    const std::uint64_t pos = item->LocalHeaderOffset() + static_cast<std::uint64_t>(StubSize);
    // An entry already using the Zip64 field stays there, even when the sum would fit.
    if (item->CentralDir.relOffsetLH == 0xFFFFFFFFu || pos >= 0xFFFFFFFFu) {
      item->CentralDir.relOffsetLH = 0xFFFFFFFFu;
      item->Zip64ExtInfo.relOffsetLH = pos;
      item->bHugeFile = true;
    } else {
      item->CentralDir.relOffsetLH = static_cast<std::uint32_t>(pos);
    }
  }
}

void TKXDirManager::RebuildDir() {
  // A scan of one stream cannot cover a spanned set, so any spanning mode throws.
  if (FArc != nullptr && FArc->GetSpanningMode() != smNone) throw EKXException(44, nullptr);
  CDir.Clear();
  TStream& s = *FCompressedStream;
  const std::int64_t size = s.GetSize();
  // OEM names apply only when an end record was found; otherwise names are decoded as for entries
  // without OEM names.
  const bool oem = OemNames() && FEndRecordFound;
  std::int64_t l = FindSignature(KXLocalHeaderSignature, 0, 65535, TKXZipLocalHeader::Size);
  if (l < 0) throw EKXException(35, nullptr);
  while (l >= 0) {
    Byte raw[TKXZipLocalHeader::Size];
    if (ReadAt(s, l, raw, sizeof raw) != sizeof raw) break;
    TKXZipLocalHeader lh;
    lh.Load(raw);
    // A header is skipped as implausible when its compressed size is not below the file size
    // (unless it is the Zip64 sentinel) or its extra length exceeds 260. The search goes on either
    // way.
    if ((lh.compSize == 0xFFFFFFFFu || static_cast<std::int64_t>(lh.compSize) < size) && lh.extraLength <= 260) {
      const int index = CDir.Count();
      CDir.SetCount(index + 1);
      TDirItem* item = CDir.GetItemPtr(index);
      TKXZipCentralDir& c = item->CentralDir;
      c.signature = KXCentralHeaderSignature;
      // The central record is built from the local header: versionMadeBy copies the extract
      // version, and the entry has no comment and starts on disk 0.
      c.versionMadeBy = lh.extractVersion;
      c.extractVersion = lh.extractVersion;
      c.genPurposeFlag = lh.genPurposeFlag;
      c.compMethod = lh.compMethod;
      c.lastModTime = lh.lastModTime;
      c.lastModDate = lh.lastModDate;
      c.crc32 = lh.crc32;
      c.compSize = lh.compSize;
      c.unCompSize = lh.unCompSize;
      c.nameLength = lh.nameLength;
      c.extraLength = lh.extraLength;
      // A nonzero uncompressed size or a data descriptor gives attribute 0x20; anything else gets
      // the 0x10 directory bit.
      c.externalAttr = (lh.unCompSize != 0 || (lh.genPurposeFlag & 8)) ? 0x20 : 0x10;
      // Positions from 0xFFFFFFFF up go to the Zip64 field, with the sentinel in the 32-bit one.
      if (l >= 0xFFFFFFFFLL) {
        c.relOffsetLH = 0xFFFFFFFFu;
        item->Zip64ExtInfo.relOffsetLH = static_cast<std::uint64_t>(l);
        item->bHugeFile = true;
      } else {
        c.relOffsetLH = static_cast<std::uint32_t>(l);
      }
      item->CompressionMethod = lh.compMethod;
      if ((lh.genPurposeFlag & 1) && lh.extractVersion < KXOtherFormatVersion) item->KXEncryptionAlgorithm = caPkzipClassic;
      const std::int64_t varLen = static_cast<std::int64_t>(lh.nameLength) + lh.extraLength;
      std::vector<Byte> var(static_cast<std::size_t>(varLen));
      const std::int64_t got = ReadAt(s, l + TKXZipLocalHeader::Size, var.data(), varLen);
      UString name;
      // A short read leaves the name empty, and extra fields are parsed only when every variable
      // byte arrived.
      if (got >= lh.nameLength) {
        const RawBytes rawName(reinterpret_cast<const char*>(var.data()), lh.nameLength);
        name = DecodeEntryName(rawName, lh.genPurposeFlag, oem);
      }
      CDir.SetItemName(index, name);
      if (got == varLen) KXReadExtraFields(CDir, index, var.data() + lh.nameLength, lh.extraLength);
      item = CDir.GetItemPtr(index);
      KXMarkDirectoryEntry(*item);
      // With bit 3 set, CRC and sizes come from the first descriptor signature after the header:
      // CRC at +4, then 4-byte sizes, or 8-byte sizes for Zip64, giving 16 or 24 bytes.
      if (lh.genPurposeFlag & 8) {
        const bool zip64 = item->bHugeFile && (item->CentralDir.compSize == 0xFFFFFFFFu || item->CentralDir.unCompSize == 0xFFFFFFFFu);
        const std::int64_t need = zip64 ? 24 : 16;
        const std::int64_t d = FindSignature(KXDataDescriptorSignature, l, 65535, need);
        Byte desc[24];
        if (d >= 0 && ReadAt(s, d, desc, need) == need) {
          item->CentralDir.crc32 = Get32(desc + 4);
          if (zip64) {
            item->Zip64ExtInfo.compSize = Get64(desc + 8);
            item->Zip64ExtInfo.uncompSize = Get64(desc + 16);
            item->CentralDir.compSize = 0xFFFFFFFFu;
            item->CentralDir.unCompSize = 0xFFFFFFFFu;
          } else {
            item->CentralDir.compSize = Get32(desc + 8);
            item->CentralDir.unCompSize = Get32(desc + 12);
          }
        }
      }
    }
    // The next search resumes just past this signature, not after the entry's data.
    l = FindSignature(KXLocalHeaderSignature, l + 4, 65535, TKXZipLocalHeader::Size);
  }
  // A rebuilt list has no directory in the file, so CentralDirOffset is set to the file end.
  CentralDirOffset = size;
}

void TKXDirManager::SaveDir(bool recreateCDirEnd, TStream* stream) {
  // The given stream replaces the managed one for this and later calls.
  if (stream != nullptr) FCompressedStream = stream;
  TStream& s = *FCompressedStream;
  // FindCentralDirEnd clears ArchiveComment, so the comment is saved here and restored after the
  // search.
  const RawBytes comment = ArchiveComment;
  std::int64_t start = s.GetSize();
  // With recreateCDirEnd, the directory is appended at the file end. Otherwise it overwrites the
  // old one, starting centralDirSize bytes before the old end record, or at that record when the
  // result would be negative. The stream is truncated at start either way.
  if (!recreateCDirEnd) {
    std::int64_t pos;
    if (FindCentralDirEnd(pos)) {
      start = pos - static_cast<std::int64_t>(CentralDirEnd.centralDirSize);
      if (start < 0) start = pos;
    }
  }
  ArchiveComment = comment;
  s.SetSize(start);
  s.Seek(start, TSeekOrigin::soBeginning);
  const std::uint32_t volume = 0;  // single-file archives: the only volume
  CentralDirEnd.signature = KXCentralDirEndSignature;
  CentralDirEnd.startDiskNumber = static_cast<std::uint16_t>(volume);

  std::vector<Byte> out;
  const bool oem = OemNames();
  for (int i = 0; i < CDir.Count(); ++i) {
    TDirItem* item = CDir.GetItemPtr(i);
    TKXZipCentralDir& c = item->CentralDir;
    RawBytes name;
    // A true result sets the UTF-8 flag. Otherwise the flag is cleared and, with OEM names on, the
    // converted name is checked by converting it back.
    if (KXEncodeStoredName(item->Name, name)) {
      c.genPurposeFlag |= 0x0800;
    } else {
      c.genPurposeFlag &= static_cast<std::uint16_t>(~0x0800);
      if (oem) name = KXAnsiToOem(name);
      if (oem && KXOemToUnicode(name) != item->Name) {
        // The OEM code page lacks a character: UTF-8 keeps the name.
        name = KXUnicodeToUtf8(item->Name);
        c.genPurposeFlag |= 0x0800;
      }
    }
    // Lengths are capped at 0xFFFF to fit the 16-bit fields, and exactly that many bytes are
    // written, so a longer name or comment is cut.
    c.nameLength = static_cast<std::uint16_t>(std::min<std::size_t>(name.size(), 0xFFFF));
    // The Zip64 block is rebuilt from the sentinel fields, and any stored Zip64 block is dropped.
    // Example: compSize and relOffsetLH at all ones give zip64Size 16 and a 20-byte block.
    std::size_t zip64Size = 0;
    if (c.unCompSize == 0xFFFFFFFFu) zip64Size += 8;
    if (c.compSize == 0xFFFFFFFFu) zip64Size += 8;
    if (c.relOffsetLH == 0xFFFFFFFFu) zip64Size += 8;
    if (c.diskNumberStart == 0xFFFF) zip64Size += 4;
    std::size_t extra = zip64Size > 0 ? zip64Size + 4 : 0;
    for (const auto& b : item->ExtraFields)
      if (b.headerID != KXZip64ExtraID) extra += 4 + b.pData.size();
    c.extraLength = static_cast<std::uint16_t>(std::min<std::size_t>(extra, 0xFFFF));
    c.commentLength = static_cast<std::uint16_t>(std::min<std::size_t>(item->Comment.size(), 0xFFFF));
    Byte header[TKXZipCentralDir::Size];
    c.Store(header);
    AppendBytes(out, header, sizeof header);
    AppendBytes(out, reinterpret_cast<const Byte*>(name.data()), c.nameLength);
    std::size_t extraWritten = 0;
    if (zip64Size > 0) {
      Byte z[32];
      Put16(z, KXZip64ExtraID);
      Put16(z + 2, static_cast<std::uint16_t>(zip64Size));
      std::size_t n = 4;
      if (c.unCompSize == 0xFFFFFFFFu) { Put64(z + n, item->Zip64ExtInfo.uncompSize); n += 8; }
      if (c.compSize == 0xFFFFFFFFu) { Put64(z + n, item->Zip64ExtInfo.compSize); n += 8; }
      if (c.relOffsetLH == 0xFFFFFFFFu) { Put64(z + n, item->Zip64ExtInfo.relOffsetLH); n += 8; }
      if (c.diskNumberStart == 0xFFFF) { Put32(z + n, item->Zip64ExtInfo.diskNumberStart); n += 4; }
      AppendBytes(out, z, n);
      extraWritten += n;
    }
    for (const auto& b : item->ExtraFields) {
      if (b.headerID == KXZip64ExtraID) continue;
      // From the first block that would exceed the capped extraLength, the remaining blocks are
      // dropped, so the written bytes never exceed the length in the header.
      if (extraWritten + 4 + b.pData.size() > c.extraLength) break;
      Byte h[4];
      Put16(h, b.headerID);
      Put16(h + 2, static_cast<std::uint16_t>(b.pData.size()));
      AppendBytes(out, h, 4);
      AppendBytes(out, b.pData.data(), b.pData.size());
      extraWritten += 4 + b.pData.size();
    }
    AppendBytes(out, reinterpret_cast<const Byte*>(item->Comment.data()), c.commentLength);
  }
  // The whole directory is built in memory and written in one call; a short write throws.
  if (!out.empty() && s.Write(out.data(), static_cast<std::int64_t>(out.size())) != static_cast<std::int64_t>(out.size()))
    throw EKXException(46, nullptr);

  const std::uint64_t written = out.size();
  const std::uint64_t count = static_cast<std::uint64_t>(CDir.Count());
  const std::uint64_t after = static_cast<std::uint64_t>(start) + written;
  // Counts above 65534 store the 0xFFFF sentinel, and sizes and offsets saturate at 0xFFFFFFFF;
  // the Zip64 records below then carry the real values.
  CentralDirEnd.entriesOnDisk = CentralDirEnd.entriesCentralDir =
      count > 65534 ? 0xFFFF : static_cast<std::uint16_t>(count);
  CentralDirEnd.centralDirSize = written >= 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(written);
  CentralDirEnd.offsetStartDir =
      static_cast<std::uint64_t>(start) >= 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(start);
  CentralDirEnd.commentLength = static_cast<std::uint16_t>(std::min<std::size_t>(ArchiveComment.size(), 0xFFFF));
  CentralDirEnd.diskNumber = static_cast<std::uint16_t>(volume);

  std::vector<Byte> tail;
  // Zip64 records are written when the directory ends at or past 0xFFFFFFFF or the count reaches
  // 65535. The locator points at after, where the Zip64 record begins, and both precede the
  // classic end record.
  if (after >= 0xFFFFFFFFu || count >= 65535) {
    Zip64CentralDirEnd = TKXZip64CentralDirEnd();
    Zip64CentralDirEnd.diskNumber = volume;
    Zip64CentralDirEnd.startDiskNumber = volume;
    Zip64CentralDirEnd.entriesOnDisk = count;
    Zip64CentralDirEnd.entriesCentralDir = count;
    Zip64CentralDirEnd.centralDirSize = written;
    Zip64CentralDirEnd.offsetStartDir = static_cast<std::uint64_t>(start);
    Zip64CentralDirEndLocator = TKXZip64CentralDirEndLocator();
    Zip64CentralDirEndLocator.startDiskNumber = volume;
    Zip64CentralDirEndLocator.offsetStartDirEnd = after;
    Zip64CentralDirEndLocator.totalNumberOfDisks = volume + 1;
    Byte z[TKXZip64CentralDirEnd::Size + TKXZip64CentralDirEndLocator::Size];
    Zip64CentralDirEnd.Store(z);
    Zip64CentralDirEndLocator.Store(z + TKXZip64CentralDirEnd::Size);
    AppendBytes(tail, z, sizeof z);
    FZip64 = true;
  }
  Byte end[TKXZipCentralDirEnd::Size];
  CentralDirEnd.Store(end);
  AppendBytes(tail, end, sizeof end);
  AppendBytes(tail, reinterpret_cast<const Byte*>(ArchiveComment.data()), CentralDirEnd.commentLength);
  if (s.Write(tail.data(), static_cast<std::int64_t>(tail.size())) != static_cast<std::int64_t>(tail.size()))
    throw EKXException(46, nullptr);
  // After saving, CentralDirOffset is the start of the new directory.
  CentralDirOffset = start;
}
