/*
 * Splits an archive over several volume files or disks, and reads such sets back. For reading,
 * OpenVolumeSet collects the earlier volumes, either found beside the last one or requested
 * through events. It joins them into a TKXVolumeSetStream, a read-only stream over their
 * concatenated bytes, and puts a new directory manager on it. For writing, CommitVolumes opens
 * volumes with OpenVolume, stores each entry into a temporary file and copies it through
 * WriteToVolumes, which calls NextVolume whenever VolumeRoom runs out. It then writes the central
 * directory and the end records, and PlaceWrittenVolumes renames the files into place. These steps
 * share obVolumeStream, FVolumeNumberInfo, FWrittenVolumes and FVolumeWriteSuffix, and OpenVolume
 * must run before the first write.
 */
#include "zip/kxspan.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>

#include <algorithm>
#include <vector>

#include "platform/rtl.h"
#include "zip/karpex.h"
#include "zip/kxdirmanager.h"
#include "zip/kxexcept.h"
#include "zip/kxprompts.h"
#include "zip/kxutils.h"
#include "zip/kxwrite.h"

namespace {

constexpr std::int64_t kCopyBlock = 1000000;     // volume copies
constexpr std::int64_t kStubBuffer = 1048576;    // stub copy
// OpenVolume accepts a volume only with more free bytes than this, or when the free space cannot
// be read.
constexpr std::int64_t kMinFreeSpace = 65536;    // a blank volume needs more than this

// Decimal digits of value, left-padded with zeros to width and never cut: Digits(7, 3) is "007",
// while Digits(1234, 2) is "1234".
UString Digits(std::int64_t value, int width) {
  UString s;
  do {
    s.insert(s.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value > 0);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), u'0');
  return s;
}

// A substring test on the lower-cased extension, so ".EXE" counts.
bool HasExe(const UString& name) { return KXLowerCase(KXExtractFileExt(name)).find(u".exe") != UString::npos; }

// The name as it exists on disk: as given, or with its extension in the other case.
bool ExistingName(UString& name) {
  if (KXFileExists(name)) return true;
  const UString ext = KXExtractFileExt(name);
  if (ext.empty()) return false;
  const UString stem = name.substr(0, name.size() - ext.size());
  // Tries the lower-case and then the upper-case form: for "a.Zip" that is "a.zip", then "a.ZIP";
  // name changes only when one exists.
  for (const UString& other : {KXLowerCase(ext), KXUpperCase(ext)}) {
    if (other != ext && KXFileExists(stem + other)) {
      name = stem + other;
      return true;
    }
  }
  return false;
}

// For "/d/arc.zip": split volume 0 is "/d/arc.Z01", or "/d/arc_001.zip" with advanced naming. A
// negative index gives the name itself, or "/d/arc.ZIP" for a self-extracting split set. Plain
// spanning gives every disk the same name.
UString VolumeNameOf(const UString& name, int index, TKXSpanningMode mode, bool advanced, bool sfx) {
  const UString dir = KXExtractFilePath(name);
  UString ext = KXExtractFileExt(name);
  const UString file = KXExtractFileName(name);
  const UString base = file.substr(0, file.size() - ext.size());
  if (index < 0) {
    if (sfx && mode == smSplitting) return dir + base + u".ZIP";
    return name;
  }
  if (mode == smSpanning) {
    if (sfx) ext = u".exe";
    if (advanced) return dir + base + u"_" + Digits(index + 1, 3) + ext;
    return dir + base + ext;
  }
  if (index == 0 && sfx) return dir + base + u".exe";
  if (advanced) return dir + base + u"_" + Digits(index + 1, 3) + ext;
  return dir + base + u".Z" + Digits(index + 1, 2);
}

}  // namespace

// ---- Volume numbers --------------------------------------------------------------------

void TKXVolumeNumberInfo::SetFirstVolume(bool value) {
  // Only true has an effect; false leaves the number and kind as they are.
  if (!value) return;
  FVolumeNumber = 0;
  FVolumeKind = vnkFirst;
}

bool TKXVolumeNumberInfo::GetLastVolume() const {
  // While the set's last number is unknown (negative), the kind alone tells whether this is the
  // last volume.
  if (FLastVolumeNumber < 0) return FVolumeKind == vnkLast;
  return FVolumeNumber == FLastVolumeNumber;
}

void TKXVolumeNumberInfo::SetLastVolume(bool value) {
  if (!value) return;
  // The number copied may still be negative when the last number is unknown; the kind then marks
  // the volume.
  FVolumeNumber = FLastVolumeNumber;
  FVolumeKind = vnkLast;
}

// First and last volumes match by role, not by number; two volumes with unknown numbers match by
// kind.
bool TKXVolumeNumberInfo::IsEqualTo(const TKXVolumeNumberInfo& other) const {
  if (GetLastVolume()) return other.GetLastVolume();
  if (GetFirstVolume()) return other.GetFirstVolume();
  if (FVolumeNumber < 0) return FVolumeKind == other.FVolumeKind;
  return FVolumeNumber == other.FVolumeNumber;
}

// ---- Spanning options --------------------------------------------------------------------

std::int64_t KXVolumeSizeBytes(TKXVolumeSize size) {
  switch (size) {
    // -1 and 0 are not sizes; VolumeRoom and OpenVolume apply no limit for either. The custom size
    // is held by the options themselves.
    case vsAutoDetect: return -1;
    case vsCustom: return 0;
    case vs1_44MB: return 1457664;
    case vs100MB: return 104857600;
    case vs200MB: return 209715200;
    case vs250MB: return 262144000;
    case vs600MB: return 629145600;
    case vs650MB: return 681574400;
    case vs700MB: return 734003200;
    case vs4700MB: return 4928307200LL;
  }
  return -1;
}

std::int64_t TKXSpanningOptions::GetVolumeSize(const TKXVolumeNumberInfo& info) const {
  // A first-volume size applies only when it is positive; otherwise the first volume gets the
  // common size.
  if (info.GetFirstVolume() && FFirstVolumeSize > 0) return FFirstVolumeSize;
  if (FVolumeSize == vsCustom) return FCustomVolumeSize;
  return KXVolumeSizeBytes(FVolumeSize);
}

// ---- Names and drives ------------------------------------------------------------------------

UString KXGetVolumeName(const UString& name, int index, bool checkExists, TKXSpanningMode mode, bool advancedNaming,
                        bool sfx) {
  UString first = VolumeNameOf(name, index, mode, advancedNaming, sfx);
  if (!checkExists) return first;
  // Tries the preferred naming, then the other one. When neither exists, the preferred name is
  // returned as built.
  if (ExistingName(first)) return first;
  UString other = VolumeNameOf(name, index, mode, !advancedNaming, sfx);
  if (ExistingName(other)) return other;
  return VolumeNameOf(name, index, mode, advancedNaming, sfx);
}

// Bytes available to unprivileged users on the file system of the name's folder (the current
// folder when it has none); -1 when statvfs fails.
std::int64_t KXDiskFreeSpace(const UString& name) {
  UString dir = KXExtractFilePath(name);
  if (dir.empty()) dir = u".";
  struct statvfs st {};
  if (::statvfs(FileNameToNative(dir).c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.f_bavail) * static_cast<std::int64_t>(st.f_frsize);
}

UString TKXBaseArchiver::GetVolumeName(const UString& name, int index, bool checkExists) const {
  // Self-extracting when the directory manager holds a stub, a stub file is set, or the name has
  // ".exe".
  const bool sfx = (DMHandle && DMHandle->StubSize > 0) || !FSFXStub.empty() || HasExe(name);
  return KXGetVolumeName(name, index, checkExists, FSpanningMode, FSpanningOptions->GetAdvancedNaming(), sfx);
}

// ---- The set as one stream -------------------------------------------------------------------

TKXVolumeSetStream::TKXVolumeSetStream(const std::vector<UString>& fileNames) : FNames(fileNames) {
  // Opens every volume in turn. An open failure propagates, and OpenVolumeSet turns it into error
  // 45. Volume sizes 100, 50 and 70 give bases 0, 100 and 150, and FSize 220.
  for (const UString& name : fileNames) {
    auto file = std::make_unique<TFileStream>(name, fmOpenRead | fmShareDenyNone);
    FBases.push_back(FSize);
    FSize += file->GetSize();
    FVolumes.push_back(std::move(file));
  }
}

std::int64_t TKXVolumeSetStream::VolumeBase(std::uint32_t volume) const {
  if (volume >= FBases.size()) return -1;
  return FBases[volume];
}

std::int64_t TKXVolumeSetStream::Read(void* buffer, std::int64_t count) {
  std::int64_t done = 0;
  auto* out = static_cast<Byte*>(buffer);
  while (done < count && FPos < FSize) {
    // The last base not above FPos marks the volume that holds it: with bases 0, 100 and 150 and
    // FPos 120, upper_bound points at 150, v is 1, inVolume is 20, and at most 30 bytes come from
    // that volume.
    const auto it = std::upper_bound(FBases.begin(), FBases.end(), FPos);
    const std::size_t v = static_cast<std::size_t>(it - FBases.begin()) - 1;
    TFileStream& file = *FVolumes[v];
    const std::int64_t inVolume = FPos - FBases[v];
    const std::int64_t n = std::min(count - done, file.GetSize() - inVolume);
    // The volume holds fewer bytes than counted when it was opened: the read skips on to the next
    // base, or to the end.
    if (n <= 0) {
      FPos = v + 1 < FBases.size() ? FBases[v + 1] : FSize;
      continue;
    }
    // Seeks each time because FPos may have been moved by Seek since the last read.
    file.Seek(inVolume, TSeekOrigin::soBeginning);
    const std::int64_t got = file.Read(out + done, n);
    if (got <= 0) break;
    done += got;
    FPos += got;
  }
  return done;
}

// Read-only: every write reports zero bytes.
std::int64_t TKXVolumeSetStream::Write(const void*, std::int64_t) { return 0; }

std::int64_t TKXVolumeSetStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t pos = offset;
  if (origin == TSeekOrigin::soCurrent) pos += FPos;
  if (origin == TSeekOrigin::soEnd) pos += FSize;
  // Clamped at zero but not at FSize; a read beyond the end returns nothing.
  FPos = std::max<std::int64_t>(0, pos);
  return FPos;
}

void TKXVolumeSetStream::SetSize(std::int64_t) { throw EStreamError(u"Stream write error"); }

// ---- Reading a set -----------------------------------------------------------------------------

bool TKXBaseArchiver::OpenVolumeSet(const UString& lastVolume) {
  // The end record's disk number is zero-based; zero or less means a single file, which is not a
  // set.
  const int last = DMHandle->CentralDirEnd.diskNumber;
  if (last <= 0) return false;
  std::vector<UString> names(static_cast<std::size_t>(last) + 1);
  names[static_cast<std::size_t>(last)] = lastVolume;
  // Split when the volume before the last lies beside it (either naming).
  FSpanningMode = smSplitting;
  // With checkExists, both namings are tried.
  UString probe = GetVolumeName(FFileName, last - 1, true);
  if (ExistingName(probe)) {
    for (int i = 0; i < last; ++i) {
      UString name = GetVolumeName(FFileName, i, true);
      if (!ExistingName(name)) throw EKXException(45, this);
      names[static_cast<std::size_t>(i)] = name;
    }
  } else if (HasExe(FFileName) || (!OnRequestFirstVolume && !OnRequestMiddleVolume && KXPrompts() == nullptr)) {
    // No one to hand over the disks: the directory loader reports the set it cannot reach.
    FSpanningMode = smNone;
    return false;
  } else {
    // Spanned over disks: each earlier volume is asked for.
    FSpanningMode = smSpanning;
    // cancel starts true, so the set is refused unless the request clears it.
    for (int i = 0; i < last; ++i) {
      UString name = FFileName;
      bool cancel = true;
      if (i == 0) {
        // The existing file is looked for only when no handler is assigned to choose the name.
        name = GetVolumeName(FFileName, 0, !OnRequestFirstVolume);
        DoOnRequestFirstVolume(name, cancel);
      } else {
        name = GetVolumeName(FFileName, i, !OnRequestMiddleVolume);
        DoOnRequestMiddleVolume(i + 1, name, cancel);
      }
      if (cancel || !KXFileExists(name)) throw EKXException(45, this);
      names[static_cast<std::size_t>(i)] = name;
    }
  }
  std::unique_ptr<TKXVolumeSetStream> set;
  try {
    set = std::make_unique<TKXVolumeSetStream>(names);
  } catch (const EStreamError&) {
    throw EKXException(45, this);
  }
  // The old directory manager goes first, so it never outlives the stream it reads, which the next
  // line destroys.
  DMHandle.reset();
  obArchiveStream = std::move(set);
  FCompressedStream = obArchiveStream.get();
  DMHandle = std::make_unique<TKXDirManager>(FCompressedStream, this, false);
  DMHandle->HasCentralDirEnd();
  // Records the set's last number and marks the current volume as that one.
  FVolumeNumberInfo.FLastVolumeNumber = last;
  FVolumeNumberInfo.SetLastVolume(true);
  return true;
}

// ---- Writing a set -------------------------------------------------------------------------------

void TKXBaseArchiver::OpenVolume(const TKXVolumeNumberInfo& info) {
  // Without spanning only the number is taken; writes go to FCompressedStream.
  if (FSpanningMode == smNone) {
    FVolumeNumberInfo = info;
    return;
  }
  if (obVolumeStream) obVolumeStream.reset();
  const std::int64_t limit = FSpanningOptions->GetVolumeSize(info);
  for (;;) {
    UString name = FFileName;
    bool cancel = false;
    // Asks again after each full disk until a volume is accepted or the request is cancelled.
    DoOnRequestBlankVolume(info.GetVolumeNumber(), name, cancel);
    if (cancel) throw EKXException(45, this);
    const std::int64_t free = KXDiskFreeSpace(name);
    // Accepted when the free space is unknown, or when it exceeds kMinFreeSpace and either there
    // is no limit, the mode is not spanning, or the disk holds the whole volume. Spanning with a
    // limit of 1457664 and 1000000 bytes free goes to DoOnDiskFull.
    if (free < 0 || (free > kMinFreeSpace && (limit <= 0 || FSpanningMode != smSpanning || free >= limit))) {
      // An update writes beside the old set, which stays readable until the end.
      const UString file = name + FVolumeWriteSuffix;
      try {
        obVolumeStream = std::make_unique<TFileStream>(file, fmCreate);
      } catch (const EStreamError&) {
        throw EKXException(19, this, {file});
      }
      // The name is kept without the suffix; the suffix is added again to delete or rename the
      // file.
      FWrittenVolumes.push_back(name);
      VolumeFileName = file;
      FVolumeNumberInfo = info;
      return;
    }
    DoOnDiskFull(info.GetVolumeNumber() + 1, name, cancel);
    if (cancel) throw EKXException(45, this);
  }
}

// The smaller of the disk's free space and the bytes left under the volume limit: a limit of 1000
// with 700 written leaves 300. Unknown free space counts as unlimited.
std::int64_t TKXBaseArchiver::VolumeRoom() {
  std::int64_t room = KXDiskFreeSpace(VolumeFileName);
  if (room < 0) room = INT64_MAX;
  const std::int64_t limit = FSpanningOptions->GetVolumeSize(FVolumeNumberInfo);
  if (limit > 0) room = std::min(room, limit - obVolumeStream->GetSize());
  return room;
}

void TKXBaseArchiver::NextVolume() {
  TKXVolumeNumberInfo next;
  // A fresh info record, so the next volume keeps no first or last marking.
  next.SetVolumeNumber(FVolumeNumberInfo.GetVolumeNumber() + 1);
  OpenVolume(next);
}

void TKXBaseArchiver::WriteVolumeBuffer(const void* data, std::int64_t count) {
  if (obVolumeStream->Write(data, count) != count) throw EKXException(46, this);
}

// A negative keepTogether splits anywhere. Otherwise a non-empty volume takes data only when it
// has room for keepTogether plus the rest. With keepTogether 0, a rest of 46 and room 30, nothing
// is written here and all 46 bytes go to the next volume. An empty volume takes what fits even
// then.
std::int64_t TKXBaseArchiver::WriteToVolumes(const void* data, std::int64_t count, std::int64_t keepTogether) {
  const auto* p = static_cast<const Byte*>(data);
  if (FSpanningMode == smNone) return FCompressedStream->Write(p, count);
  std::int64_t written = 0;
  while (written < count) {
    const std::int64_t room = VolumeRoom();
    if (room < 0) return written;
    const std::int64_t rest = count - written;
    const bool fresh = obVolumeStream->GetSize() == 0;
    if (keepTogether < 0 || room >= keepTogether + rest || fresh) {
      const std::int64_t n = std::min(room, rest);
      if (n <= 0 && fresh) throw EKXException(46, this);  // not even an empty volume takes a byte
      if (n > 0) {
        WriteVolumeBuffer(p + written, n);
        written += n;
      }
    }
    // Moves on whenever bytes are left, including when nothing was written to this volume.
    if (written < count) NextVolume();
  }
  return written;
}

bool TKXBaseArchiver::CopyToVolumes(TStream& source, bool withEvents, std::int64_t keepTogether, std::int64_t count) {
  // A negative count means the rest of the source from its current position.
  if (count < 0) count = source.GetSize() - source.GetPosition();
  bool cancel = false;
  if (withEvents) {
    DoOnCopyTempFileProgress(0, ppStart, cancel);
    if (cancel) return false;
  }
  // At least one byte, so that an empty copy still gets a buffer, and at most one block.
  std::vector<Byte> buf(static_cast<std::size_t>(std::min<std::int64_t>(std::max<std::int64_t>(count, 1), kCopyBlock)));
  std::int64_t copied = 0;
  while (copied < count) {
    const std::int64_t n = source.Read(buf.data(), std::min<std::int64_t>(kCopyBlock, count - copied));
    // A source ending before count bytes is a write error.
    if (n <= 0) throw EKXException(46, this);
    if (WriteToVolumes(buf.data(), n, keepTogether) != n) throw EKXException(46, this);
    copied += n;
    if (withEvents) {
      // Reports the percentage copied; a cancel returns false and leaves the bytes already written
      // on the volumes.
      DoOnCopyTempFileProgress(static_cast<double>(copied) / static_cast<double>(count) * 100.0, ppProcess, cancel);
      if (cancel) return false;
    }
  }
  if (withEvents) DoOnCopyTempFileProgress(100, ppEnd, cancel);
  return !cancel;
}

// ---- Stub ----------------------------------------------------------------------------------------

void TKXDirManager::CopySFXStub(const UString& stubFile, std::int64_t volumeLimit) {
  std::unique_ptr<TFileStream> stub;
  try {
    stub = std::make_unique<TFileStream>(stubFile, fmOpenRead | fmShareDenyNone);
  } catch (const EStreamError&) {
    throw EKXException(33, FArc, {stubFile});
  }
  const std::int64_t size = stub->GetSize();
  // A stub larger than the volume limit could never share a volume with data.
  if (volumeLimit > 0 && size > volumeLimit) throw EKXException(47, FArc);
  TStream& s = *FCompressedStream;
  // The target stream is emptied first, so the stub starts at offset 0.
  s.SetSize(0);
  s.Seek(0, TSeekOrigin::soBeginning);
  std::vector<Byte> buf(static_cast<std::size_t>(std::min(std::max<std::int64_t>(size, 1), kStubBuffer)));
  std::int64_t done = 0;
  while (done < size) {
    const std::int64_t n = stub->Read(buf.data(), std::min<std::int64_t>(kStubBuffer, size - done));
    if (n <= 0 || s.Write(buf.data(), n) != n) throw EKXException(46, FArc);
    done += n;
  }
  StubSize = size;
}

// ---- Commit of a new set -------------------------------------------------------------------------

namespace {
// Least significant byte first: PutLE(out, 0x1234, 2) appends 0x34, then 0x12.
void PutLE(std::vector<Byte>& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<Byte>(v >> (8 * i)));
}

// Gives the spanning options back as they were when the commit ends, however it ends.
class TKXVolumeSettingsScope {
 public:
  // Copies the options at construction; the destructor assigns the copy back, undoing
  // AdoptVolumeLayout on any return or exception.
  explicit TKXVolumeSettingsScope(TKXSpanningOptions& options) : FOptions(options), FSaved(options) {}
  ~TKXVolumeSettingsScope() { FOptions.Assign(FSaved); }
  TKXVolumeSettingsScope(const TKXVolumeSettingsScope&) = delete;
  TKXVolumeSettingsScope& operator=(const TKXVolumeSettingsScope&) = delete;

 private:
  TKXSpanningOptions& FOptions;
  TKXSpanningOptions FSaved;
};
}  // namespace

void TKXBaseArchiver::CommitVolumes() {
  TKXDirArray& cdir = DMHandle->CDir;
  TKXDirArray& old = DMHandle->RBCDir;
  // Used only to label the progress events; an empty directory reports a delete.
  const TKXProcessOperation operation = cdir.Count() > 0 ? cdir.GetItemPtr(0)->Operation : poDelete;
  FWrittenVolumes.clear();
  // An existing set is read while the new one is written under other names.
  auto* oldSet = dynamic_cast<TKXVolumeSetStream*>(FCompressedStream);
  // Copied now, because the old set's stream is released before its files are renamed.
  const std::vector<UString> oldVolumes = oldSet ? oldSet->FileNames() : std::vector<UString>();
  TKXVolumeSettingsScope keepSettings(*FSpanningOptions);
  if (oldSet) {
    // The new files carry this suffix, so old volumes of the same name stay readable while entries
    // are copied from them.
    FVolumeWriteSuffix = u".kxnew";
    AdoptVolumeLayout(*oldSet);
  }
  UString tempName;
  bool aborted = false;
  // Undoes a commit: closes the volume, deletes the written files and restores the directory from
  // RBCDir. Without an old set, a volume named exactly as the archive is kept.
  const auto cleanUp = [&]() {
    obVolumeStream.reset();
    for (const UString& v : FWrittenVolumes)
      if (oldSet || v != FFileName) KXDeleteFile(v + FVolumeWriteSuffix);
    FWrittenVolumes.clear();
    FVolumeWriteSuffix.clear();
    if (!tempName.empty()) KXDeleteFile(tempName);
    cdir.Assign(old);
    old.Clear();
  };
  try {
    DoOnOverallProgress(0, operation, ppStart, FProgressCancel);
    if (FProgressCancel) {
      cleanUp();
      return;
    }
    TKXVolumeNumberInfo first;
    first.SetVolumeNumber(0);
    // The first volume opens before the stub is copied, so the stub lands at its start.
    OpenVolume(first);
    if (!FSFXStub.empty()) {
      // The directory manager's stream is pointed at the volume for the copy, and is restored on
      // success and on failure.
      TStream* saved = DMHandle->FCompressedStream;
      DMHandle->FCompressedStream = obVolumeStream.get();
      try {
        DMHandle->CopySFXStub(FSFXStub, FSpanningOptions->GetVolumeSize(first));
      } catch (...) {
        DMHandle->FCompressedStream = saved;
        throw;
      }
      DMHandle->FCompressedStream = saved;
    }
    // One temporary name for all entries; fmCreate empties the file for each one.
    tempName = KXMakeTempFileName(FTempDir, this);
    int i = 0;
    while (i < cdir.Count() && !FProgressCancel && !aborted) {
      TKXAction action = fxaAbort;
      bool stored = false;
      std::unique_ptr<TFileStream> temp;
      // Entries that IsStoredEntry rejects are copied from the old set through FCompressedStream,
      // which is redirected to the temporary file meanwhile.
      if (oldSet && !IsStoredEntry(*cdir.GetItemPtr(i))) {
        // An entry of the old set: its local header and data as they are.
        temp = std::make_unique<TFileStream>(tempName, fmCreate);
        TStream* saved = FCompressedStream;
        FCompressedStream = temp.get();
        try {
          CopyItem(i, *oldSet, 0);
        } catch (...) {
          FCompressedStream = saved;
          throw;
        }
        FCompressedStream = saved;
        stored = true;
      }
      // StoreItem is repeated only while the failure action is a retry.
      while (!stored) {
        temp = std::make_unique<TFileStream>(tempName, fmCreate);
        stored = StoreItem(i, *temp, action);
        if (stored || FProgressCancel || action != fxaRetry) break;
      }
      // A cancel stops, an abort ends with the stored error, and any other action drops the entry.
      // i stays put, because the next entry moves into slot i.
      if (!stored) {
        if (FProgressCancel) break;
        if (action == fxaAbort) {
          aborted = true;
          break;
        }
        cdir.DeleteItem(i);
        continue;
      }
      TDirItem* item = cdir.GetItemPtr(i);
      Byte raw[TKXZipLocalHeader::Size];
      temp->Seek(0, TSeekOrigin::soBeginning);
      temp->ReadBuffer(raw, sizeof raw);
      TKXZipLocalHeader lh;
      lh.Load(raw);
      // Fixed header size plus the name and extra lengths; a local header is never split, so a
      // non-empty volume without room for it is closed first.
      const std::int64_t header = TKXZipLocalHeader::Size + lh.nameLength + lh.extraLength;
      if (VolumeRoom() < header && obVolumeStream->GetSize() > 0) NextVolume();
      const std::int64_t pos = obVolumeStream->GetPosition();
      // The volume number and offset where the header starts go into the central record, in both
      // the 32-bit and the zip64 fields.
      item->CentralDir.diskNumberStart = static_cast<std::uint16_t>(FVolumeNumberInfo.GetVolumeNumber());
      item->CentralDir.relOffsetLH = static_cast<std::uint32_t>(pos);
      item->Zip64ExtInfo.relOffsetLH = static_cast<std::uint64_t>(pos);
      // A size at the 32-bit marker means the real size is in the zip64 fields.
      item->bHugeFile = item->CentralDir.compSize == 0xFFFFFFFFu || item->CentralDir.unCompSize == 0xFFFFFFFFu;
      temp->Seek(0, TSeekOrigin::soBeginning);
      if (!CopyToVolumes(*temp, true, -1, temp->GetSize())) FProgressCancel = true;
      ++FProcessedFileNo;
      ++i;
    }
    KXDeleteFile(tempName);
    // Cleared so that cleanUp does not delete the file a second time.
    tempName.clear();
    if (FProgressCancel || aborted) {
      cleanUp();
      // The error is raised only after cleanUp has removed the partial set.
      if (aborted && FLastStoreError) std::rethrow_exception(FLastStoreError);
      return;
    }

    // The directory: each central header stays on one volume, the end records together.
    TMemoryStream central;
    // The directory manager's stream pointer is saved and put back around SaveDir.
    TStream* saved = DMHandle->FCompressedStream;
    DMHandle->SaveDir(true, &central);
    DMHandle->FCompressedStream = saved;
    const Byte* p = central.Memory();
    std::int64_t at = 0;
    std::uint32_t startDisk = 0;
    std::int64_t startOffset = 0;
    std::uint64_t onLastDisk = 0;
    std::int64_t dirSize = 0;
    for (int n = 0; n < cdir.Count(); ++n) {
      TKXZipCentralDir c;
      c.Load(p + at);
      // Each central header is its fixed size plus its name, extra and comment; with keepTogether
      // 0 it is written whole.
      const std::int64_t len = TKXZipCentralDir::Size + c.nameLength + c.extraLength + c.commentLength;
      if (VolumeRoom() < len && obVolumeStream->GetSize() > 0) NextVolume();
      const std::uint32_t disk = static_cast<std::uint32_t>(FVolumeNumberInfo.GetVolumeNumber());
      if (n == 0) {
        startDisk = disk;
        startOffset = obVolumeStream->GetPosition();
      }
      WriteToVolumes(p + at, len, 0);
      const std::uint32_t now = static_cast<std::uint32_t>(FVolumeNumberInfo.GetVolumeNumber());
      // Counts the headers on the volume where the latest one went, starting again at 1 on a new
      // volume.
      onLastDisk = now == disk ? onLastDisk + 1 : 1;
      if (n == 0 && now != disk) startDisk = now;  // never: a header fits on a fresh volume
      at += len;
      dirSize += len;
    }
    // An empty directory starts where the end records go.
    if (cdir.Count() == 0) {
      startDisk = static_cast<std::uint32_t>(FVolumeNumberInfo.GetVolumeNumber());
      startOffset = obVolumeStream->GetPosition();
    }
    const RawBytes& comment = DMHandle->ArchiveComment;
    const std::uint64_t count = static_cast<std::uint64_t>(cdir.Count());
    // Beyond the 16-bit entry count or the 32-bit offset and size fields the zip64 records are
    // needed; 70000 entries would need them.
    const bool zip64 = count >= 65535 || startOffset >= 0xFFFFFFFFLL || dirSize >= 0xFFFFFFFFLL;
    // 76 is the 56-byte zip64 end record plus the 20-byte locator built below; 22 is the fixed end
    // record, and the comment is limited to 0xFFFF bytes.
    const std::int64_t tailSize = (zip64 ? 76 : 0) + 22 + static_cast<std::int64_t>(std::min<std::size_t>(comment.size(), 0xFFFF));
    // All end records stay on one volume; a fresh volume holds no central headers, so the count on
    // the last disk becomes 0.
    if (VolumeRoom() < tailSize && obVolumeStream->GetSize() > 0) {
      NextVolume();
      onLastDisk = 0;
    }
    const std::uint32_t last = static_cast<std::uint32_t>(FVolumeNumberInfo.GetVolumeNumber());
    std::vector<Byte> tail;
    if (zip64) {
      const std::int64_t z64 = obVolumeStream->GetPosition();
      PutLE(tail, KXZip64CentralDirEndSignature, 4);
      // The record's size after its first 12 bytes: 56 - 12.
      PutLE(tail, 44, 8);
      PutLE(tail, 45, 2);
      PutLE(tail, 45, 2);
      PutLE(tail, last, 4);
      PutLE(tail, startDisk, 4);
      PutLE(tail, onLastDisk, 8);
      PutLE(tail, count, 8);
      PutLE(tail, static_cast<std::uint64_t>(dirSize), 8);
      PutLE(tail, static_cast<std::uint64_t>(startOffset), 8);
      PutLE(tail, KXZip64LocatorSignature, 4);
      PutLE(tail, last, 4);
      PutLE(tail, static_cast<std::uint64_t>(z64), 8);
      // The total number of volumes: the last zero-based number plus one.
      PutLE(tail, last + 1, 4);
    }
    PutLE(tail, KXCentralDirEndSignature, 4);
    // Values too large for the 16-bit and 32-bit fields are stored as all ones, which sends
    // readers to the zip64 record.
    PutLE(tail, last > 0xFFFF ? 0xFFFF : last, 2);
    PutLE(tail, startDisk > 0xFFFF ? 0xFFFF : startDisk, 2);
    PutLE(tail, zip64 ? 0xFFFF : onLastDisk, 2);
    PutLE(tail, zip64 ? 0xFFFF : count, 2);
    PutLE(tail, dirSize >= 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<std::uint64_t>(dirSize), 4);
    PutLE(tail, startOffset >= 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<std::uint64_t>(startOffset), 4);
    PutLE(tail, std::min<std::size_t>(comment.size(), 0xFFFF), 2);
    tail.insert(tail.end(), comment.begin(), comment.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(comment.size(), 0xFFFF)));
    WriteToVolumes(tail.data(), static_cast<std::int64_t>(tail.size()), 0);

    // The last volume takes the archive's own name.
    obVolumeStream.reset();
    obArchiveStream.reset();
    oldSet = nullptr;
    FCompressedStream = nullptr;
    DMHandle->FCompressedStream = nullptr;
    // A single volume takes the archive's name. Otherwise the last volume takes the name for index
    // -1, which is the archive name or, for a self-extracting split, its ".ZIP" form.
    const UString target = FWrittenVolumes.size() == 1 ? FFileName : GetVolumeName(FFileName, -1);
    PlaceWrittenVolumes(target, oldVolumes);
  } catch (...) {
    try {
      cleanUp();
    } catch (...) {
    }
    throw;
  }
  // Only on success is the saved directory discarded.
  old.Clear();
  FVolumeWriteSuffix.clear();
  bool cancel = false;
  DoOnOverallProgress(100, operation, ppEnd, cancel);
  // The set is read back through its last volume.
  FActive = false;
}

void TKXBaseArchiver::AdoptVolumeLayout(const TKXVolumeSetStream& oldSet) {
  const std::vector<UString>& names = oldSet.FileNames();
  // A single old volume leaves the settings as they are.
  if (names.size() < 2) return;
  // The naming of the old set.
  const bool sfx = HasExe(FFileName) || !FSFXStub.empty();
  // Advanced naming is assumed when the old first volume bears the advanced name.
  FSpanningOptions->SetAdvancedNaming(names[0] == KXGetVolumeName(FFileName, 0, false, FSpanningMode, true, sfx));
  // Without a size of its own the update keeps the volume size of the old set.
  if (FSpanningOptions->GetVolumeSize() == vsAutoDetect && FSpanningOptions->GetFirstVolumeSize() <= 0) {
    // The largest of all volumes but the last: bases 0, 1000, 2000 and 2400 give 1000.
    std::int64_t largest = 0;
    for (std::size_t i = 0; i + 1 < names.size(); ++i)
      largest = std::max(largest, oldSet.VolumeBase(static_cast<std::uint32_t>(i + 1)) -
                                      oldSet.VolumeBase(static_cast<std::uint32_t>(i)));
    FSpanningOptions->SetVolumeSize(vsCustom);
    FSpanningOptions->SetCustomVolumeSize(largest);
  }
}

void TKXBaseArchiver::PlaceWrittenVolumes(const UString& target, const std::vector<UString>& oldVolumes) {
  // Every volume keeps its name without the suffix, except the last, which takes target.
  std::vector<UString> finalNames = FWrittenVolumes;
  finalNames.back() = target;
  // The old set steps aside first, so that a rename failing half way can bring it back
  // whole: afterwards either the old set or the new one is in place, never a mix.
  const UString kAside = u".kxold";
  std::vector<UString> aside;
  std::size_t placed = 0;
  // Renames the volumes placed so far back to their suffixed names, restores the old volumes set
  // aside, then raises error 46.
  const auto rollBack = [&]() {
    for (std::size_t i = 0; i < placed; ++i)
      if (FWrittenVolumes[i] + FVolumeWriteSuffix != finalNames[i])
        KXRenameFile(finalNames[i], FWrittenVolumes[i] + FVolumeWriteSuffix);
    for (const UString& v : aside) KXRenameFile(v + kAside, v);
    throw EKXException(46, this);
  };
  for (const UString& v : oldVolumes) {
    if (!KXFileExists(v)) continue;
    if (!KXRenameFile(v, v + kAside)) rollBack();
    aside.push_back(v);
  }
  for (; placed < FWrittenVolumes.size(); ++placed) {
    const UString written = FWrittenVolumes[placed] + FVolumeWriteSuffix;
    // A file already under its final name is left as it is.
    if (written != finalNames[placed] && !KXRenameFile(written, finalNames[placed])) rollBack();
  }
  FWrittenVolumes = finalNames;
  FVolumeWriteSuffix.clear();
  // The old volumes are deleted only once the whole new set is in place.
  for (const UString& v : aside) KXDeleteFile(v + kAside);
}
