// The writing side of the archiver: collecting changes, the commit that rewrites the
// archive from the first changed entry on, storing and copying entries.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <vector>

#include "zip/karpex.h"
#include "zip/kxcodepage.h"
#include "zip/kxcrypt.h"
#include "zip/kxstrfunc.h"
#include "zip/kxutils.h"
#include "zip/kxwrite.h"

namespace {

// Largest chunk CopyRange moves per read, 1 MiB; StoreItem builds any entry whose source is at
// most kSmallEntry bytes (64 KiB) in memory before writing it out.
constexpr std::int64_t kCopyBuffer = 1048576;
constexpr std::int64_t kSmallEntry = 65536;
// Mode used to reopen the archive after a spanned commit.
constexpr Word kModeReadDenyNone = fmOpenRead | fmShareDenyNone;

// Little-endian writers for ZIP fields; for example, Put16 of 0x1234 stores 0x34 then 0x12.
void Put16(Byte* p, std::uint16_t v) {
  p[0] = static_cast<Byte>(v);
  p[1] = static_cast<Byte>(v >> 8);
}
void Put32(Byte* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<Byte>(v >> (8 * i));
}
void Put64(Byte* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<Byte>(v >> (8 * i));
}
std::uint16_t Get16(const Byte* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Turns backslashes into slashes and strips leading slashes, so "\dir\a.txt" becomes "dir/a.txt";
// a name made only of slashes becomes empty, which PrepareEntry rejects.
UString EntryName(const UString& name) {
  UString s = name;
  for (auto& c : s)
    if (c == u'\\') c = u'/';
  while (!s.empty() && s.front() == u'/') s.erase(0, 1);
  return s;
}

// DOS date (high word) and time (low word) of a moment, in local time.
std::uint32_t DosDateTime(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  // DOS dates count years from 1980, so an earlier moment is clamped to 1 January 1980 (month 1 in
  // bits 5-8, day 1 in bits 0-4).
  if (tm.tm_year < 80) return (1u << 5 | 1u) << 16;  // 1.1.1980
  // For 2001-03-04 10:20:31 the date is (21<<9)|(3<<5)|4 and the time is (10<<11)|(20<<5)|15;
  // seconds are halved, so odd seconds round down.
  const std::uint32_t date = static_cast<std::uint32_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  const std::uint32_t time = static_cast<std::uint32_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  return date << 16 | time;
}

void SetItemTime(TDirItem& item, std::time_t t) {
  const std::uint32_t dt = DosDateTime(t);
  item.CentralDir.lastModDate = static_cast<std::uint16_t>(dt >> 16);
  item.CentralDir.lastModTime = static_cast<std::uint16_t>(dt);
}

// Removes the Zip64, Unicode-name and AES blocks that StoreItem builds again for each write; any
// other extra blocks stay.
void DropBlocks(TDirItem& item) {
  auto& x = item.ExtraFields;
  x.erase(std::remove_if(x.begin(), x.end(),
                         [](const TKXExtraFieldDataBlock& b) {
                           return b.headerID == KXZip64ExtraID || b.headerID == KXUnicodeNameExtraID ||
                                  b.headerID == KXAesExtraID;
                         }),
          x.end());
}

TKXExtraFieldDataBlock UnicodeBlock(const UString& name) {
  TKXExtraFieldDataBlock b;
  b.headerID = KXUnicodeNameExtraID;
  // The layout is a 4-byte signature, a 4-byte count of UTF-16 units, then 2 bytes per unit, so
  // "ab" gives 12 bytes.
  b.pData.resize(8 + 2 * name.size());
  Put32(b.pData.data(), KXUnicodeNameSignature);
  Put32(b.pData.data() + 4, static_cast<std::uint32_t>(name.size()));
  for (std::size_t i = 0; i < name.size(); ++i) Put16(b.pData.data() + 8 + 2 * i, static_cast<std::uint16_t>(name[i]));
  b.dataSize = static_cast<std::uint16_t>(b.pData.size());
  return b;
}

void AppendBlock(std::vector<Byte>& out, const TKXExtraFieldDataBlock& b) {
  Byte h[4];
  Put16(h, b.headerID);
  // The size field comes from pData's real length, not from dataSize.
  Put16(h + 2, static_cast<std::uint16_t>(b.pData.size()));
  out.insert(out.end(), h, h + 4);
  out.insert(out.end(), b.pData.begin(), b.pData.end());
}

// Stored bytes of an entry name and whether they are UTF-8.
// A name that the OEM code page cannot hold is stored as UTF-8 rather than with '?'.
bool StoredName(const UString& name, bool oem, RawBytes& bytes) {
  // KXEncodeStoredName reports whether it chose UTF-8; when it did not and OEM names are on, the
  // name goes through the OEM code page and is checked by converting it back.
  const bool utf8 = KXEncodeStoredName(name, bytes);
  if (!utf8 && oem) {
    bytes = KXAnsiToOem(bytes);
    if (KXOemToUnicode(bytes) != name) {
      bytes = KXUnicodeToUtf8(name);
      return true;
    }
  }
  return utf8;
}

Word ShareBits(TKXFileShareMode mode) {
  switch (mode) {
    case smShareCompat: return fmShareCompat;
    case smShareExclusive: return fmShareExclusive;
    case smShareDenyWrite: return fmShareDenyWrite;
    case smShareDenyRead: return fmShareDenyRead;
    case smShareDenyNone: return fmShareDenyNone;
  }
  // Reached only for a value outside the listed modes.
  return fmShareDenyNone;
}

void SetOffset(TDirItem& item, std::int64_t pos, bool always64) {
  // An offset of 0xFFFFFFFF or more (or any offset when Zip64 is forced) goes into the Zip64 info,
  // and the 32-bit field holds the 0xFFFFFFFF marker; bHugeFile is set but never cleared here, so
  // callers reset it.
  if (pos >= 0xFFFFFFFFLL || always64) {
    item.CentralDir.relOffsetLH = 0xFFFFFFFFu;
    item.Zip64ExtInfo.relOffsetLH = static_cast<std::uint64_t>(pos);
    item.bHugeFile = true;
  } else {
    item.CentralDir.relOffsetLH = static_cast<std::uint32_t>(pos);
  }
}

// Used only for progress totals. For a stream it is the bytes after the position saved when the
// entry was added; directories and entries without a source file use the recorded size; if stat
// fails the result is 0.
std::int64_t SourceSize(const TDirItem& item) {
  if (item.Stream != nullptr) return std::max<std::int64_t>(0, item.Stream->GetSize() - item.Position);
  if (item.IsDirectory() || item.SrcFileName.empty()) return static_cast<std::int64_t>(item.UncompSize());
  struct stat st {};
  if (::stat(FileNameToNative(item.SrcFileName).c_str(), &st) != 0) return 0;
  return static_cast<std::int64_t>(st.st_size);
}

bool IsStored(const TDirItem& item) { return IsStoredEntry(item); }

}  // namespace

// Renames, attribute changes and comment changes keep their old compressed bytes, which CopyItem
// copies; any other modified entry is compressed again by StoreItem.
bool IsStoredEntry(const TDirItem& item) {
  return item.Modified && item.Operation != poRename && item.Operation != poChangeAttr &&
         item.Operation != poChangeComment;
}

UString KXMakeTempFileName(const UString& tempDir, const TKXComponent* owner) {
  std::string dir = tempDir.empty() ? std::filesystem::temp_directory_path().string()
                                    : FileNameToNative(KXExcludeTrailingBackslash(tempDir));
  std::string tmpl = dir + "/FCXXXXXX";
  // mkstemp creates the file under a unique name. The descriptor is closed at once so the name can
  // be opened again, for example by TFileStream with fmCreate. If creation fails, code 19 is
  // thrown with the template path.
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) throw EKXException(19, owner, {Utf8ToUString(tmpl)});
  ::close(fd);
  return Utf8ToUString(tmpl);
}

// ---- Collecting changes ------------------------------------------------------------------

void TKXBaseArchiver::BeginUpdate() {
  CheckActive();
  // Only the outermost BeginUpdate takes the snapshot into RBCDir. Commit compares against it to
  // find the unchanged prefix, and CancelUpdate rolls back to it.
  if (FUpdateCount == 0) {
    // The pieces of a raw split are read as one stream; they are not written.
    if (FSpanningMode == smNone && dynamic_cast<TKXVolumeSetStream*>(FCompressedStream) != nullptr)
      throw EKXException(32, this);
    DMHandle->RBCDir.Assign(DMHandle->CDir);
  }
  ++FUpdateCount;
}

void TKXBaseArchiver::EndUpdate() {
  if (FUpdateCount <= 0) return;
  // Nested calls only unwind. The outermost call commits, and Commit sets the counter to zero.
  if (FUpdateCount > 1) {
    --FUpdateCount;
    return;
  }
  Commit();
}

void TKXBaseArchiver::CancelUpdate() {
  // Discards every nesting level at once, not just the innermost one.
  if (FUpdateCount <= 0 || !DMHandle) return;
  DMHandle->CDir.Assign(DMHandle->RBCDir);
  DMHandle->RBCDir.Clear();
  FUpdateCount = 0;
}

int TKXBaseArchiver::PrepareEntry(const UString& name, TKXProcessOperation operation) {
  const UString stored = EntryName(name);
  if (stored.empty()) throw EKXException(15, this, {name});
  TKXDirArray& dir = DMHandle->CDir;
  int index = -1;
  // An existing name reuses its slot and becomes poUpdate, except that poMove stays poMove; a new
  // name is appended.
  if (dir.FileExists(stored, index)) {
    operation = operation == poMove ? poMove : poUpdate;
  } else {
    index = dir.Count();
    dir.SetCount(index + 1);
  }
  dir.SetItemName(index, stored);
  TDirItem* item = dir.GetItemPtr(index);
  // A stream this entry owns from an earlier add under the same name is freed before the slot is
  // reset.
  if (item->bDestroyStream) delete item->Stream;
  item->Stream = nullptr;
  item->bDestroyStream = false;
  item->Position = 0;
  item->SrcFileName.clear();
  item->OldName.clear();
  item->Comment.clear();
  DropBlocks(*item);
  item->bHugeFile = false;
  item->Zip64ExtInfo = TKXZip64ExtendedInfo();
  item->CentralDir = TKXZipCentralDir();
  item->CentralDir.externalAttr = 0x20;
  item->Modified = true;
  item->Operation = operation;
  UpdateCompressionMethod();
  item->CompressionMode = FCompressionMode;
  // 0xFFFF means no method was chosen: deflate (8) when the mode is above zero, otherwise store
  // (0). A mask matching either the full stored path or the bare file name forces store.
  item->CompressionMethod = FCompressionMethod == 0xFFFF ? (FCompressionMode > 0 ? 8 : 0) : FCompressionMethod;
  for (int i = 0; i < FNoCompressionMasks->Count(); ++i) {
    if (MatchesMask(stored, FNoCompressionMasks->Get(i)) ||
        MatchesMask(KXExtractFileName(stored), FNoCompressionMasks->Get(i))) {
      item->CompressionMode = 0;
      item->CompressionMethod = 0;
    }
  }
  item->Password = FPassword;
  item->KXEncryptionAlgorithm = FPassword.empty() ? caPkzipClassic : FKXCryptoAlgorithm;
  // The current time is the default; AddFromFile replaces it with the file's modification time.
  SetItemTime(*item, std::time(nullptr));
  return index;
}

namespace {
// Runs one change inside an update of its own when none is open.
template <typename F>
void InUpdateDo(TKXBaseArchiver& arc, bool inUpdate, F&& change) {
  // With no update open, the single change gets its own BeginUpdate/EndUpdate, so it is committed
  // at once; if the change throws, that update is cancelled and the exception passes on.
  if (!inUpdate) arc.BeginUpdate();
  try {
    change();
  } catch (...) {
    if (!inUpdate) arc.CancelUpdate();
    throw;
  }
  if (!inUpdate) arc.EndUpdate();
}
}  // namespace

void TKXBaseArchiver::AddFromStream(const UString& name, TStream& stream, bool ownStream) {
  CheckActive();
  InUpdateDo(*this, InUpdate(), [&] {
    const int index = PrepareEntry(name, poAdd);
    TDirItem* item = DMHandle->CDir.GetItemPtr(index);
    item->Stream = &stream;
    item->bDestroyStream = ownStream;
    // The start position is saved so StoreItem and SourceSize read only from where the stream
    // stood when it was added.
    item->Position = static_cast<std::int32_t>(stream.GetPosition());
    // For a stream source, SrcFileName is the entry name; it is used in progress and failure
    // reports.
    item->SrcFileName = item->Name;
  });
}

void TKXBaseArchiver::AddFromFile(const UString& fileName, const UString& storedName, bool move) {
  CheckActive();
  InUpdateDo(*this, InUpdate(), [&] {
    // Without a stored name, the entry takes the file's name with its directories removed.
    const UString name = storedName.empty() ? KXExtractFileName(fileName) : storedName;
    const int index = PrepareEntry(name, move ? poMove : poAdd);
    TDirItem* item = DMHandle->CDir.GetItemPtr(index);
    item->SrcFileName = fileName;
    struct stat st {};
    // If stat fails, the entry keeps the time PrepareEntry gave it.
    if (::stat(FileNameToNative(fileName).c_str(), &st) == 0) SetItemTime(*item, st.st_mtime);
  });
}

void TKXBaseArchiver::AddDirectory(const UString& name) {
  CheckActive();
  InUpdateDo(*this, InUpdate(), [&] {
    UString stored = EntryName(name);
    // The trailing slash marks a directory entry: "docs" becomes "docs/".
    if (!stored.empty() && stored.back() != u'/') stored.push_back(u'/');
    const int index = PrepareEntry(stored, poAdd);
    TDirItem* item = DMHandle->CDir.GetItemPtr(index);
    // Replaces the 0x20 default that PrepareEntry set.
    item->CentralDir.externalAttr = 0x10;
    item->CompressionMethod = 0;
    item->Password.clear();
  });
}

int TKXBaseArchiver::DeleteFiles(const UString& mask) {
  CheckActive();
  int deleted = 0;
  InUpdateDo(*this, InUpdate(), [&] {
    const UString m = EntryName(mask);
    TKXDirArray& dir = DMHandle->CDir;
    // Walking backwards means deleting an entry never shifts an index that is still to be checked.
    for (int i = dir.Count() - 1; i >= 0; --i) {
      if (MatchesMask(dir.GetItemPtr(i)->Name, m)) {
        dir.DeleteItem(i);
        ++deleted;
      }
    }
  });
  return deleted;
}

void TKXBaseArchiver::RenameFile(const UString& oldName, const UString& newName) {
  CheckActive();
  InUpdateDo(*this, InUpdate(), [&] {
    TKXDirArray& dir = DMHandle->CDir;
    const UString from = EntryName(oldName);
    const UString to = EntryName(newName);
    int index = -1;
    if (!dir.FileExists(from, index)) throw EKXException(15, this, {oldName});
    int other = -1;
    // The target must not be empty or used by another entry; renaming an entry to its own name is
    // allowed.
    if (to.empty() || (dir.FileExists(to, other) && other != index)) throw EKXException(58, this);
    TDirItem* item = dir.GetItemPtr(index);
    // An unmodified entry becomes a pending rename and remembers its original name, so CopyItem
    // can find its old bytes in RBCDir. After repeated renames the first OldName is kept. An added
    // or updated entry just takes the new name, since it is rewritten anyway.
    if (!item->Modified) {
      item->Modified = true;
      item->Operation = poRename;
      item->OldName = item->Name;
    } else if (item->Operation == poRename && item->OldName.empty()) {
      item->OldName = item->Name;
    }
    dir.SetItemName(index, to);
    item = dir.GetItemPtr(index);
    // Only Unicode-name blocks that already exist are rebuilt for the new name; none is added.
    for (auto& b : item->ExtraFields)
      if (b.headerID == KXUnicodeNameExtraID) b = UnicodeBlock(to);
  });
}

// ---- Commit ------------------------------------------------------------------------------------

bool TKXBaseArchiver::WriteOutput(TStream& out, const void* data, std::int64_t count, const UString& name) {
  if (count <= 0) return true;
  for (;;) {
    const std::int64_t pos = out.GetPosition();
    // After a short write the disk-full handler runs, with a negative volume number reported as 0.
    // Unless the handler cancels (which returns false), the stream is moved back and the whole
    // block is written again, and this repeats until the write succeeds.
    if (out.Write(data, count) == count) return true;
    bool cancel = false;
    DoOnDiskFull(FVolumeNumberInfo.GetVolumeNumber() < 0 ? 0 : FVolumeNumberInfo.GetVolumeNumber(), name, cancel);
    if (cancel) return false;
    out.Seek(pos, TSeekOrigin::soBeginning);
  }
}

namespace {
// Copies Count bytes from From at Pos to the current position of To.
void CopyRange(TStream& from, std::int64_t pos, TStream& to, std::int64_t count, const TKXComponent* owner) {
  // The buffer holds at least 1 byte and at most 1 MiB, and is no larger than count. A short read
  // or a failed write throws code 46.
  std::vector<Byte> buf(static_cast<std::size_t>(std::min(std::max<std::int64_t>(count, 1), kCopyBuffer)));
  from.Seek(pos, TSeekOrigin::soBeginning);
  while (count > 0) {
    const std::int64_t n = from.Read(buf.data(), std::min(count, kCopyBuffer));
    if (n <= 0 || to.Write(buf.data(), n) != n) throw EKXException(46, owner);
    count -= n;
  }
}

void FlushFile(const UString& fileName) {
  // Reopens the file only to fsync it; if open fails, the flush is skipped without an error.
  const int fd = ::open(FileNameToNative(fileName).c_str(), O_RDONLY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}
}  // namespace

void TKXBaseArchiver::Commit(bool reopen) {
  // The window is invalidated even when no update is pending and the method returns early.
  FReadWindow.Invalidate();  // the archive is about to change
  if (FUpdateCount <= 0) return;
  CheckActive();
  FUpdateCount = 0;
  FProcessedFileNo = 0;
  FProcessedFileCount = 0;
  FProcessedFilesTotalSize = 0;
  FProcessedFilesSize = 0;
  FProgressCancel = false;
  FProgressEnabled = true;
  FLastStoreError = nullptr;
  TKXDirArray& cdir = DMHandle->CDir;
  TKXDirArray& old = DMHandle->RBCDir;

  TKXProcessOperation operation = poDelete;
  bool first = true;
  std::vector<UString> moved;
  // Totals for overall progress come only from modified entries. The reported operation is that of
  // the first modified entry, or poDelete when none is modified, as after deletions alone.
  for (int i = 0; i < cdir.Count(); ++i) {
    const TDirItem* item = cdir.GetItemPtr(i);
    if (!item->Modified) continue;
    FProcessedFilesTotalSize += SourceSize(*item);
    ++FProcessedFileCount;
    if (first) operation = item->Operation;
    first = false;
  }

  if (FSpanningMode != smNone) {
    // Spanned archives are written by CommitVolumes and do not use the in-place rewrite below.
    CommitVolumes();
    if (reopen && FActive == false) OpenArchive(kModeReadDenyNone);
    return;
  }

  // The first entry that changes; everything before it stays in place.
  int k = 0;
  const int common = std::min(cdir.Count(), old.Count());
  while (k < common && cdir.GetItemPtr(k)->Name == old.GetItemPtr(k)->Name && !cdir.GetItemPtr(k)->Modified) ++k;
  // Entries whose data do not follow the directory order cannot be kept in place.
  for (int i = 1; i < old.Count() && k > 0; ++i)
    if (old.GetItemPtr(i)->LocalHeaderOffset() < old.GetItemPtr(i - 1)->LocalHeaderOffset()) k = 0;

  DoOnOverallProgress(0, operation, ppStart, FProgressCancel);
  if (FProgressCancel) {
    CancelUpdate();
    return;
  }

  TStream& arc = *FCompressedStream;
  const std::int64_t oldDirOffset = DMHandle->CentralDirOffset;
  std::int64_t base;
  UString tempName;
  std::unique_ptr<TFileStream> temp;
  // The old bytes from the lowest header offset at or after k up to the end are saved to a temp
  // file, and CopyItem reads them back at offset minus base. For example, with b at 500 and c at
  // 900, base is 500. When only appends follow, new entries start where the old directory was, or
  // after the stub for an empty archive.
  if (k < old.Count()) {
    std::uint64_t lowest = UINT64_MAX;
    for (int i = k; i < old.Count(); ++i) lowest = std::min(lowest, old.GetItemPtr(i)->LocalHeaderOffset());
    base = static_cast<std::int64_t>(std::min<std::uint64_t>(lowest, static_cast<std::uint64_t>(arc.GetSize())));
    tempName = KXMakeTempFileName(FTempDir, this);
    temp = std::make_unique<TFileStream>(tempName, fmCreate);
    CopyRange(arc, base, *temp, arc.GetSize() - base, this);
  } else {
    base = old.Count() == 0 ? DMHandle->StubSize : oldDirOffset;
  }

  // Puts back the old directory and offset. With a temp file, the saved tail is copied back over
  // the truncated archive; without one, the archive is cut to base and the old directory is
  // written again.
  const auto restore = [&]() {
    cdir.Assign(old);
    DMHandle->CentralDirOffset = oldDirOffset;
    if (temp) {
      arc.SetSize(base);
      arc.Seek(base, TSeekOrigin::soBeginning);
      CopyRange(*temp, 0, arc, temp->GetSize(), this);
      temp.reset();
      KXDeleteFile(tempName);
    } else {
      arc.SetSize(base);
      DMHandle->SaveDir(true);
    }
    old.Clear();
  };

  bool aborted = false;
  try {
    arc.SetSize(base);
    arc.Seek(base, TSeekOrigin::soBeginning);
    FVolumeNumberInfo.SetFirstVolume(true);
    int i = k;
    while (i < cdir.Count() && !FProgressCancel && !aborted) {
      TDirItem* item = cdir.GetItemPtr(i);
      // An entry that is not stored again is copied from the temp file. Without a temp file no old
      // bytes lie past base, so this throws code 7.
      if (!IsStored(*item)) {
        if (!temp) throw EKXException(7, this);  // an old entry behind the first change
        CopyItem(i, *temp, base);
        ++i;
        continue;
      }
      const std::int64_t start = arc.GetPosition();
      TKXAction action = fxaAbort;
      bool stored = false;
      // On fxaRetry the partial output is cut off and the entry is stored again from the same
      // start.
      for (bool retry = false;; retry = true) {
        if (retry) {
          arc.SetSize(start);
          arc.Seek(start, TSeekOrigin::soBeginning);
        }
        stored = StoreItem(i, arc, action);
        if (stored || FProgressCancel || action != fxaRetry) break;
      }
      if (stored) {
        // Source files of moved entries are deleted only after the whole commit succeeds.
        if (item->Operation == poMove) moved.push_back(item->SrcFileName);
        ++FProcessedFileNo;
        ++i;
        continue;
      }
      arc.SetSize(start);
      arc.Seek(start, TSeekOrigin::soBeginning);
      if (FProgressCancel) break;
      if (action == fxaAbort) {
        aborted = true;
        break;
      }
      // Ignored: a new entry is dropped, a changed one keeps its old form.
      int j = -1;
      // An ignored failure drops a new entry, or any entry when there is no temp file or no old
      // record. The loop index stays put, because the next entry moves into the slot. Otherwise
      // the old record is put back and its old bytes are copied.
      const bool known = temp && old.FileExists(item->Name, j);
      if (item->Operation == poAdd || !known) {
        cdir.DeleteItem(i);
      } else {
        item->Modified = false;
        const TDirItem previous = old.GetItem(j);
        cdir.SetItem(i, previous);
        // The restored record's stream pointer is cleared without deleting it.
        cdir.GetItemPtr(i)->Stream = nullptr;
        CopyItem(i, *temp, base);
        ++i;
      }
    }
    // The central directory is written only if every entry was handled.
    if (!FProgressCancel && !aborted) DMHandle->SaveDir(true);
  } catch (...) {
    // Errors while restoring are swallowed, so the original exception is the one that passes on.
    try {
      restore();
    } catch (...) {
    }
    throw;
  }
  if (FProgressCancel || aborted) {
    restore();
    // An abort rethrows the EKXException that StoreItem recorded; a cancel returns quietly.
    if (aborted && FLastStoreError) std::rethrow_exception(FLastStoreError);
    return;
  }
  if (temp) {
    temp.reset();
    KXDeleteFile(tempName);
  }
  old.Clear();
  // After success, owned streams are freed and every entry is marked as clean.
  for (int i = 0; i < cdir.Count(); ++i) {
    TDirItem* item = cdir.GetItemPtr(i);
    if (item->bDestroyStream) delete item->Stream;
    item->Stream = nullptr;
    item->bDestroyStream = false;
    item->Modified = false;
    item->OldName.clear();
  }

  // Sources of moved entries.
  for (const UString& file : moved) {
    bool stop = false;
    for (;;) {
      // Deletion is tried a second time after clearing the file's attributes. The failure handler
      // may retry, ignore and go on to the next file, or abort the remaining deletions. The
      // archive is already committed at this point.
      if (KXDeleteFile(file)) break;
      KXFileSetAttr(file, 0);
      if (KXDeleteFile(file)) break;
      const EKXException e(27, this, {file});
      TKXAction action = fxaAbort;
      DoOnProcessFileFailure(file, poMove, e.NativeError, e.ErrorCode, e.Message(), action);
      if (action == fxaRetry) continue;
      stop = action == fxaAbort;
      break;
    }
    if (stop) break;
  }

  bool cancel = false;
  DoOnOverallProgress(100, operation, ppEnd, cancel);
  // Only a file-backed archive is flushed.
  if (FOptions->FlushBuffers && !IsCustomStream && !FInMemory) FlushFile(FFileName);
}

void TKXBaseArchiver::CopyItem(int index, TStream& tempStream, std::int64_t base) {
  TDirItem* item = DMHandle->CDir.GetItemPtr(index);
  const bool renamed = item->Modified && item->Operation == poRename && !item->OldName.empty();
  // A pending rename is found in RBCDir under its old name, and its header offset minus base gives
  // its position in the temp file.
  const UString oldName = renamed ? item->OldName : item->Name;
  int j = -1;
  if (!DMHandle->RBCDir.FileExists(oldName, j)) throw EKXException(7, this);
  const TDirItem* previous = DMHandle->RBCDir.GetItemPtr(j);
  const std::int64_t src = static_cast<std::int64_t>(previous->LocalHeaderOffset()) - base;
  Byte raw[TKXZipLocalHeader::Size];
  tempStream.Seek(src, TSeekOrigin::soBeginning);
  if (src < 0 || tempStream.Read(raw, sizeof raw) != static_cast<std::int64_t>(sizeof raw)) throw EKXException(8, this);
  TKXZipLocalHeader lh;
  lh.Load(raw);
  if (lh.signature != KXLocalHeaderSignature) throw EKXException(8, this);
  const std::int64_t dataStart = src + TKXZipLocalHeader::Size + lh.nameLength + lh.extraLength;
  std::int64_t dataSize = static_cast<std::int64_t>(previous->CompSize());
  // With bit 3 set, a data descriptor follows the data: 12 bytes (CRC and two 32-bit sizes) or 20
  // with 64-bit sizes, plus 4 if the optional signature is present. For example, 1000 data bytes
  // with a signature and 32-bit sizes give 1016. The result is clamped to the end of the temp
  // file.
  if (lh.genPurposeFlag & 8) {
    // The data descriptor belongs to the entry's bytes.
    Byte sig[4] = {};
    tempStream.Seek(dataStart + dataSize, TSeekOrigin::soBeginning);
    const bool signed_ = tempStream.Read(sig, 4) == 4 && sig[0] == 'P' && sig[1] == 'K' && sig[2] == 7 && sig[3] == 8;
    const bool wide = previous->bHugeFile && (previous->CentralDir.compSize == 0xFFFFFFFFu ||
                                              previous->CentralDir.unCompSize == 0xFFFFFFFFu);
    dataSize += (wide ? 20 : 12) + (signed_ ? 4 : 0);
    dataSize = std::min(dataSize, tempStream.GetSize() - dataStart);
  }
  TStream& out = *FCompressedStream;
  const std::int64_t pos = out.GetPosition();
  // A renamed entry gets a new header with the new name and UTF-8 flag. Its old extra blocks are
  // kept, each block's length limited to the bytes left, except Unicode-name blocks, which are
  // replaced by those in ExtraFields. The data follows unchanged.
  if (renamed) {
    RawBytes name;
    const bool utf8 = StoredName(item->Name, FOptions->OEMFileNames, name);
    std::vector<Byte> oldExtra(lh.extraLength);
    tempStream.Seek(src + TKXZipLocalHeader::Size + lh.nameLength, TSeekOrigin::soBeginning);
    if (tempStream.Read(oldExtra.data(), lh.extraLength) != lh.extraLength) throw EKXException(8, this);
    std::vector<Byte> extra;
    for (std::size_t p = 0; p + 4 <= oldExtra.size();) {
      const std::uint16_t id = Get16(&oldExtra[p]);
      const std::size_t len = std::min<std::size_t>(Get16(&oldExtra[p + 2]), oldExtra.size() - p - 4);
      if (id != KXUnicodeNameExtraID) extra.insert(extra.end(), oldExtra.begin() + p, oldExtra.begin() + p + 4 + len);
      p += 4 + len;
    }
    for (const auto& b : item->ExtraFields)
      if (b.headerID == KXUnicodeNameExtraID) AppendBlock(extra, b);
    // Bit 11 (0x0800) of the general purpose flags marks a UTF-8 name.
    lh.genPurposeFlag = utf8 ? (lh.genPurposeFlag | 0x0800) : (lh.genPurposeFlag & ~0x0800);
    lh.nameLength = static_cast<std::uint16_t>(name.size());
    lh.extraLength = static_cast<std::uint16_t>(extra.size());
    lh.Store(raw);
    if (!WriteOutput(out, raw, sizeof raw, item->Name) ||
        !WriteOutput(out, name.data(), static_cast<std::int64_t>(name.size()), item->Name) ||
        !WriteOutput(out, extra.data(), static_cast<std::int64_t>(extra.size()), item->Name))
      throw EKXException(46, this);
    CopyRange(tempStream, dataStart, out, dataSize, this);
  } else {
    // An entry that was not renamed is copied byte for byte, header included.
    CopyRange(tempStream, src, out, dataStart - src + dataSize, this);
  }
  SetOffset(*item, pos, false);
  // If the old record used the Zip64 offset marker but the new position fits in 32 bits, the Zip64
  // offset value is cleared.
  if (pos < 0xFFFFFFFFLL && previous->CentralDir.relOffsetLH == 0xFFFFFFFFu) item->Zip64ExtInfo.relOffsetLH = 0;
}

// Returns true once the entry is written. It returns false with FProgressCancel set when cancelled
// or when a write is refused. An EKXException is recorded in FLastStoreError, and the failure
// handler picks the action (retry, ignore or abort). Any other exception reaches Commit.
bool TKXBaseArchiver::StoreItem(int index, TStream& out, TKXAction& action) {
  TKXDirArray& dir = DMHandle->CDir;
  TDirItem* item = dir.GetItemPtr(index);
  UpdateCompressionMethod();
  const UString failName = item->Operation == poUpdate ? item->Name : item->SrcFileName;
  action = fxaIgnore;
  try {
    bool cancel = false;
    DoOnFileProgress(item->Name, 0, item->Operation, ppStart, cancel);
    if (cancel) {
      FProgressCancel = true;
      return false;
    }
    std::unique_ptr<TFileStream> file;
    // A directory without a stream reads from an empty memory stream, so its size is 0.
    TMemoryStream nothing;
    TStream* src = &nothing;
    std::int64_t size = 0;
    if (item->Stream != nullptr) {
      src = item->Stream;
      src->Seek(item->Position, TSeekOrigin::soBeginning);
      size = std::max<std::int64_t>(0, src->GetSize() - item->Position);
    } else if (!item->IsDirectory()) {
      const UString& name = item->SrcFileName;
      if (name.size() > 259 && name.rfind(u"\\\\?\\", 0) != 0) throw EKXException(61, this, {name});
      try {
        file = std::make_unique<TFileStream>(name, static_cast<Word>(fmOpenRead | ShareBits(FOptions->ShareMode)));
      } catch (const EStreamError&) {
        throw EKXException(33, this, {name});
      }
      src = file.get();
      size = file->GetSize();
    }
    const bool always = FZip64Mode == zmAlways;
    const std::int64_t headerPos = out.GetPosition();
    // A small entry is put together in memory and written at once.
    TMemoryStream buffered;
    const bool small = size <= kSmallEntry;
    // A small entry is built and patched in `buffered` at position 0, then written to the archive
    // in one call. A larger entry is written straight to the archive and patched by seeking back.
    TStream& dst = small ? static_cast<TStream&>(buffered) : out;
    const std::int64_t localPos = small ? 0 : headerPos;
    SetOffset(*item, headerPos, always);
    // This clears any bHugeFile left over from the entry's earlier state when the offset fits and
    // Zip64 is not forced; needs64 then holds only for a large offset or a size of 0xFFFFFFFF or
    // more.
    if (headerPos < 0xFFFFFFFFLL && !always) item->bHugeFile = false;
    const bool needs64 = item->bHugeFile || size >= 0xFFFFFFFFLL;
    if (needs64 && FZip64Mode == zmDisabled) throw EKXException(43, this, {item->Name});
    const bool encrypt = !item->Password.empty() && !item->IsDirectory();
    const bool aes = encrypt && FKXCryptoAlgorithm != caPkzipClassic;
    TKXZipCentralDir& c = item->CentralDir;
    const std::uint16_t version = needs64 ? 45 : (FOptions->OEMFileNames ? 20 : 0x0B14);
    c.versionMadeBy = version;
    c.extractVersion = version;
    RawBytes name;
    const bool utf8 = StoredName(item->Name, FOptions->OEMFileNames, name);
    // Bits 0, 3 and 11 (mask 0x0809) are cleared, then bit 11 is set for UTF-8 names and bit 0 for
    // encryption. Bit 3 is never set, so no data descriptor is written and the header is patched
    // instead.
    c.genPurposeFlag = static_cast<std::uint16_t>((c.genPurposeFlag & ~0x0809) | (utf8 ? 0x0800 : 0) | (encrypt ? 1 : 0));
    // An empty source is stored, and any method other than store becomes deflate. With AES the
    // header says 99 and the real method goes into the transform.
    std::uint16_t method = (size == 0) ? 0 : item->CompressionMethod;
    if (method != 0 && method != 8) method = 8;
    item->CompressionMethod = method;
    c.compMethod = aes ? 99 : method;
    c.diskNumberStart = 0;
    DropBlocks(*item);
    const bool zip64Header = needs64 || always;
    std::vector<Byte> extra;
    // Placeholder Zip64 block: header ID, length 16 and two zero 64-bit sizes, filled in after
    // compression at header + name + 4.
    if (zip64Header) {
      Byte z[20] = {};
      Put16(z, KXZip64ExtraID);
      Put16(z + 2, 16);
      extra.insert(extra.end(), z, z + 20);
    }
    if (FUnicodeFilenames) {
      const TKXExtraFieldDataBlock b = UnicodeBlock(item->Name);
      AppendBlock(extra, b);
      item->ExtraFields.push_back(b);
    }
    std::unique_ptr<TAESCryptoTransform> transform;
    if (aes) {
      // Any algorithm other than AES-128 or AES-192 gets a 256-bit key.
      const int bits = FKXCryptoAlgorithm == caAES_128 ? 128 : FKXCryptoAlgorithm == caAES_192 ? 192 : 256;
      transform = std::make_unique<TAESCryptoTransform>(bits, 2, method);
      transform->Initialize(TCryptoTransformMode::Encryption, *item);
      const TKXExtraFieldDataBlock b = transform->GetExtraFieldData();
      AppendBlock(extra, b);
      item->ExtraFields.push_back(b);
    }
    item->KXEncryptionAlgorithm = aes ? FKXCryptoAlgorithm : caPkzipClassic;
    TKXZipLocalHeader lh;
    lh.extractVersion = version;
    lh.genPurposeFlag = c.genPurposeFlag;
    lh.compMethod = c.compMethod;
    lh.lastModTime = c.lastModTime;
    lh.lastModDate = c.lastModDate;
    // The CRC and compressed size are unknown until CompressItem has run; the header is written
    // again further down.
    lh.unCompSize = zip64Header ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size);
    lh.nameLength = static_cast<std::uint16_t>(name.size());
    lh.extraLength = static_cast<std::uint16_t>(extra.size());
    Byte raw[TKXZipLocalHeader::Size];
    lh.Store(raw);
    std::vector<Byte> head(raw, raw + sizeof raw);
    head.insert(head.end(), name.begin(), name.end());
    head.insert(head.end(), extra.begin(), extra.end());
    if (!WriteOutput(dst, head.data(), static_cast<std::int64_t>(head.size()), item->Name)) {
      FProgressCancel = true;
      return false;
    }
    const std::int64_t dataStart = dst.GetPosition();
    if (!CompressItem(*item, *src, size, dst, transform.get())) {
      FProgressCancel = true;
      return false;
    }
    const std::int64_t end = dst.GetPosition();
    // The compressed size includes the encryption header and AES blocks, because dataStart is
    // taken before CompressItem writes them.
    const std::uint64_t comp = static_cast<std::uint64_t>(end - dataStart);
    if ((comp >= 0xFFFFFFFFu || always) && FZip64Mode == zmDisabled) throw EKXException(41, this, {item->SrcFileName});
    if (comp >= 0xFFFFFFFFu && !zip64Header) throw EKXException(41, this, {item->SrcFileName});
    item->Zip64ExtInfo.uncompSize = static_cast<std::uint64_t>(size);
    item->Zip64ExtInfo.compSize = comp;
    // With a Zip64 header both 32-bit sizes hold the 0xFFFFFFFF marker, and the real sizes are in
    // Zip64ExtInfo.
    c.unCompSize = zip64Header ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size);
    c.compSize = zip64Header ? 0xFFFFFFFFu : static_cast<std::uint32_t>(comp);
    if (zip64Header) item->bHugeFile = true;
    lh.crc32 = c.crc32;
    lh.compSize = c.compSize;
    lh.unCompSize = c.unCompSize;
    lh.Store(raw);
    dst.Seek(localPos, TSeekOrigin::soBeginning);
    if (!WriteOutput(dst, raw, sizeof raw, item->Name)) {
      FProgressCancel = true;
      return false;
    }
    if (zip64Header) {
      Byte z[16];
      Put64(z, static_cast<std::uint64_t>(size));
      Put64(z + 8, comp);
      dst.Seek(localPos + TKXZipLocalHeader::Size + lh.nameLength + 4, TSeekOrigin::soBeginning);
      if (!WriteOutput(dst, z, sizeof z, item->Name)) {
        FProgressCancel = true;
        return false;
      }
    }
    // Moving back to the end lets the next entry, or the flush of `buffered`, continue after this
    // entry's data.
    dst.Seek(end, TSeekOrigin::soBeginning);
    if (small && !WriteOutput(out, buffered.Memory(), buffered.GetSize(), item->Name)) {
      FProgressCancel = true;
      return false;
    }
    DoOnFileProgress(item->Name, 100, item->Operation, ppEnd, cancel);
    return true;
  } catch (const EKXException& e) {
    FLastStoreError = std::current_exception();
    action = fxaIgnore;
    DoOnProcessFileFailure(failName, item->Operation, e.NativeError, e.ErrorCode, e.Message(), action);
    return false;
  }
}

bool TKXBaseArchiver::CompressItem(TDirItem& item, TStream& source, std::int64_t size, TStream& out,
                                   TKXCryptoTransform* aes) {
  // The input buffer is at most the mode's chunk size, no larger than the source, and at least 1
  // byte.
  const std::int64_t chunk = KXCompressionBufferSize(item.CompressionMode);
  const std::int64_t start = source.GetPosition();
  const bool encrypt = !item.Password.empty() && !item.IsDirectory();
  const bool classic = encrypt && aes == nullptr;
  const bool deflating = item.CompressionMethod == 8;
  std::vector<Byte> in(static_cast<std::size_t>(std::max<std::int64_t>(1, std::min(chunk, std::max<std::int64_t>(size, 1)))));
  uLong crc = crc32(0L, Z_NULL, 0);
  // The traditional header is built from the CRC, so when encrypting the source is read once for
  // the CRC and then rewound. The CRC is then not updated in the main loop, and this first pass
  // also runs for AES.
  if (encrypt) {
    // The traditional header carries the CRC: the source is read once before.
    std::int64_t left = size;
    while (left > 0) {
      const std::int64_t n = source.Read(in.data(), std::min<std::int64_t>(left, static_cast<std::int64_t>(in.size())));
      if (n <= 0) break;
      crc = crc32(crc, in.data(), static_cast<uInt>(n));
      left -= n;
    }
    source.Seek(start, TSeekOrigin::soBeginning);
  }
  TTradCryptKeys keys;
  if (classic) {
    Byte header[KXTradCryptHeaderSize];
    TradCryptEncodeHeader(item.Password, static_cast<std::uint32_t>(crc), keys, header);
    if (!WriteOutput(out, header, sizeof header, item.Name)) return false;
  } else if (aes != nullptr) {
    // The AES start block is written before the data and the end block after it.
    aes->GenerateKey(item.Password);
    const std::vector<Byte> block = aes->GetFileStorageStartBlock();
    if (!WriteOutput(out, block.data(), static_cast<std::int64_t>(block.size()), item.Name)) return false;
  }

  z_stream zs{};
  // Negative window bits give raw deflate with no zlib wrapper; the level is CompressionMode and
  // memLevel is 8. The guard calls deflateEnd on every exit, including exceptions.
  if (deflating && deflateInit2(&zs, item.CompressionMode, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw EKXException(8, this);
  struct TDeflateEnd {
    z_stream* zs;
    bool on;
    ~TDeflateEnd() {
      if (on) deflateEnd(zs);
    }
  } deflateGuard{&zs, deflating};

  std::vector<Byte> buf;
  std::int64_t read = 0;
  bool finished = !deflating;
  // Encrypts in place, with the traditional cipher or AES, then writes.
  const auto emit = [&](Byte* data, std::int64_t n) -> bool {
    if (n <= 0) return true;
    if (classic) TradCryptEncodeRange(static_cast<std::size_t>(n), 0, data, keys);
    if (aes != nullptr) aes->EncryptBuffer(data, 0, static_cast<std::int32_t>(n), data, 0);
    return WriteOutput(out, data, n, item.Name);
  };
  const auto deflateChunk = [&](Byte* data, std::int64_t n, int flush) -> bool {
    // The output buffer is n plus 10% plus 12, rounded up to a multiple of 256; n=1000 gives 1112,
    // rounded to 1280. The loop drains zlib until the buffer is not full and the input is used up
    // or the stream has ended.
    const std::int64_t room = ((n + n / 10 + 12) + 255) / 256 * 256;
    buf.resize(static_cast<std::size_t>(room));
    zs.next_in = data;
    zs.avail_in = static_cast<uInt>(n);
    for (;;) {
      zs.next_out = buf.data();
      zs.avail_out = static_cast<uInt>(buf.size());
      const int ret = deflate(&zs, flush);
      if (ret == Z_STREAM_ERROR) throw EKXException(8, this);
      if (!emit(buf.data(), static_cast<std::int64_t>(buf.size() - zs.avail_out))) return false;
      if (ret == Z_STREAM_END) finished = true;
      if (zs.avail_out != 0 && (zs.avail_in == 0 || ret == Z_STREAM_END)) return true;
    }
  };
  while (read < size) {
    const std::int64_t n = source.Read(in.data(), std::min<std::int64_t>(size - read, static_cast<std::int64_t>(in.size())));
    if (n <= 0) break;
    read += n;
    if (!encrypt) crc = crc32(crc, in.data(), static_cast<uInt>(n));
    if (deflating) {
      // The last chunk finishes the stream; earlier chunks use a sync flush, so each chunk's
      // output is encrypted and written before the next read.
      if (!deflateChunk(in.data(), n, read >= size ? Z_FINISH : Z_SYNC_FLUSH)) return false;
    } else if (!emit(in.data(), n)) {
      return false;
    }
    bool cancel = false;
    // File progress is read/size. Overall progress adds the bytes of earlier entries and uses 50
    // when the total is zero; a cancel from either handler returns false.
    DoOnFileProgress(item.SrcFileName, static_cast<double>(read) / static_cast<double>(size) * 100.0, item.Operation,
                     ppProcess, cancel);
    if (!cancel) {
      const double overall = FProcessedFilesTotalSize > 0
                                 ? static_cast<double>(FProcessedFilesSize + read) / static_cast<double>(FProcessedFilesTotalSize) * 100.0
                                 : 50.0;
      DoOnOverallProgress(overall, item.Operation, ppProcess, cancel);
    }
    if (cancel) return false;
  }
  // If the input ran out before Z_FINISH was sent, the stream is finished with no further input.
  if (!finished && !deflateChunk(in.data(), 0, Z_FINISH)) return false;
  if (aes != nullptr) {
    const std::vector<Byte> block = aes->GetFileStorageEndBlock();
    if (!WriteOutput(out, block.data(), static_cast<std::int64_t>(block.size()), item.Name)) return false;
  }
  FProcessedFilesSize += size;
  item.CentralDir.crc32 = static_cast<std::uint32_t>(crc);
  // A source that yields fewer bytes than expected throws code 34, after the data already read has
  // been written.
  if (read != size) throw EKXException(34, this, {size, read});
  return true;
}
