/*
 * Opens a zip archive from a named file, from memory, from a raw split set ("name.zip.001", ...)
 * or from a caller's stream, and extracts single entries from it. Every open path leaves a
 * directory manager (DMHandle) over FCompressedStream, and FActive becomes true only once that is
 * complete, so searches and extraction call CheckActive first. FindFirst stores the mask and a
 * start index in the item's search record; FindNext advances that index, and SearchStep scans the
 * central directory from it. ExtractToStream locates the entry and hands it to
 * ExtractItemToStream, which reads, decrypts, inflates, checks the CRC and reports progress
 * through the Do* dispatchers. When no handler is assigned, those dispatchers fall back to the
 * prompts or to a fixed answer.
 */
#include "zip/karpex.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "zip/kxcodepage.h"
#include "zip/kxentrydecryptor.h"
#include "zip/kxprompts.h"
#include "zip/kxstrfunc.h"
#include "zip/kxutils.h"

namespace {

constexpr std::int64_t kChunkSize = 1048576;  // compressed input per read and inflate output buffer
// Stored entries are passed on in pieces of at most this many bytes, with a progress report after
// each piece; a full 1048576-byte chunk gives 16 pieces of 65535 bytes and one of 16.
constexpr std::int64_t kStoredPiece = 65535;
// OpenArchive() tries this mode first and falls back to kModeReadDenyNone when the file cannot be
// opened for writing.
constexpr Word kModeReadWriteDenyWrite = fmOpenReadWrite | fmShareDenyWrite;  // 34
constexpr Word kModeReadDenyNone = fmOpenRead | fmShareDenyNone;              // 64

// Takes its argument by value and returns the changed copy, so the caller's string is left as it
// was.
UString SlashToBackslash(UString s) {
  for (auto& c : s)
    if (c == u'/') c = u'\\';
  return s;
}

UString BackslashToSlash(UString s) {
  for (auto& c : s)
    if (c == u'\\') c = u'/';
  return s;
}

// Entry sizes in the directory are unsigned 64-bit; anything above INT64_MAX becomes INT64_MAX, so
// the signed arithmetic that follows never sees a negative size.
std::int64_t ClampToInt64(std::uint64_t v) { return v > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(v); }

// Restores Options.Recurse when the extraction ends, however it ends.
class TRecurseGuard {
 public:
  // Saves the current value first and then sets the new one; the destructor puts the saved value
  // back even when an exception leaves the scope.
  TRecurseGuard(TKXOptions& options, bool value) : options_(options), saved_(options.Recurse) { options.Recurse = value; }
  ~TRecurseGuard() { options_.Recurse = saved_; }

 private:
  TKXOptions& options_;
  bool saved_;
};

// The volumes of a split made by cutting one zip file into pieces ("name.zip.001",
// "name.zip.002", ...): every consecutive piece that exists, in order; empty when Name is
// not the first piece of such a set.
std::vector<UString> RawSplitVolumes(const UString& name) {
  std::vector<UString> volumes;
  // Only a name ending in exactly ".001" starts a set; any other name gives an empty list, and the
  // caller then opens the file on its own.
  if (KXExtractFileExt(name) != u".001") return volumes;
  // Drops the four characters of ".001", so "a.zip.001" gives the stem "a.zip".
  const UString stem = name.substr(0, name.size() - 4);
  // Stops at the first missing number, so with .001, .002 and .004 present only the first two are
  // returned; at most 999 pieces are collected.
  for (int i = 1; i <= 999; ++i) {
    const UString volume = RawSplitVolumeName(stem, i);
    if (!KXFileExists(volume)) break;
    volumes.push_back(volume);
  }
  return volumes;
}

}  // namespace

// The inflater of the archiver, reset for every entry.
class TKXInflater {
 public:
  // ok_ records whether zlib initialisation succeeded; Reset refuses to run and the destructor
  // skips inflateEnd when it did not.
  TKXInflater() {
    zs_.zalloc = Z_NULL;
    zs_.zfree = Z_NULL;
    zs_.opaque = Z_NULL;
    // raw deflate data: what "78 01" in front of it would tell zlib, without the trailer
    ok_ = inflateInit2(&zs_, -MAX_WBITS) == Z_OK;
  }
  ~TKXInflater() {
    if (ok_) inflateEnd(&zs_);
  }
  // Copying is deleted because the z_stream holds zlib's internal state, and two copies would both
  // call inflateEnd on it.
  TKXInflater(const TKXInflater&) = delete;
  TKXInflater& operator=(const TKXInflater&) = delete;
  // Ready for a new entry.
  bool Reset() { return ok_ && inflateReset(&zs_) == Z_OK; }
  z_stream& Stream() { return zs_; }

 private:
  z_stream zs_{};
  bool ok_ = false;
};

// Defined here, where TKXInflater is complete, so that a unique_ptr with this deleter can be
// declared where the type is only forward-declared.
void TKXInflaterDeleter::operator()(TKXInflater* inflater) const { delete inflater; }

UString RawSplitVolumeName(const UString& stem, int number) {
  // Pads the number to three digits: 7 gives "007" and 12 gives "012"; numbers of four or more
  // digits are kept in full.
  UString digits = IntToStr(number);
  while (digits.size() < 3) digits.insert(digits.begin(), u'0');
  return stem + u"." + digits;
}

// ---- Construction ----------------------------------------------------------------------

TKXBaseArchiver::TKXBaseArchiver(TKXComponent* owner)
    : TKXComponent(owner),
      FOptions(std::make_unique<TKXOptions>()),
      FFileMasks(std::make_unique<TStringList>()),
      FExclusionMasks(std::make_unique<TStringList>()),
      FNoCompressionMasks(std::make_unique<TStringList>()) {
  // The base archiver starts with automatic Zip64 handling; SetCompressionLevel also derives
  // FCompressionMode and the method from the level.
  FSpanningOptions = std::make_unique<TKXSpanningOptions>();
  FZip64Mode = zmAuto;
  SetCompressionLevel(clFastest);
}

TKXBaseArchiver::~TKXBaseArchiver() {
  // CloseArchive can commit a pending update and throw; a destructor must not let that escape.
  try {
    CloseArchive();
  } catch (...) {
  }
}

TKarpex::TKarpex(TKXComponent* owner) : TKXBaseArchiver(owner) {
  // TKarpex turns Zip64 off and marks the zip format, then sets the level again so that the method
  // is derived with isZIPFormat already true.
  FZip64Mode = zmDisabled;
  isZIPFormat = true;
  SetCompressionLevel(clFastest);
}

void TKXBaseArchiver::CopyList(TStringList& target, const TStringList& source) {
  // Without this check, Clear on the target would also empty the source before anything was
  // copied.
  if (&target == &source) return;
  target.Clear();
  for (int i = 0; i < source.Count(); ++i) target.Add(source.Get(i));
}

// ---- Settings --------------------------------------------------------------------------

void TKXBaseArchiver::SetCompressionLevel(TKXCompressionLevel value) {
  // Level and mode are always stored together, so reading either one gives a consistent pair.
  FCompressionLevel = value;
  FCompressionMode = static_cast<std::uint8_t>(KXLevelToMode(value));
  UpdateCompressionMethod();
}

void TKXBaseArchiver::SetCompressionMode(int value) {
  // Only modes 0 to 9 are accepted; any other value throws before a field is changed.
  if (value < 0 || value > 9) throw EKXException(5, this);
  FCompressionMode = static_cast<std::uint8_t>(value);
  FCompressionLevel = KXModeToLevel(value);
  UpdateCompressionMethod();
}

void TKXBaseArchiver::SetSpanningMode(TKXSpanningMode value) {
  // The spanning mode can only change while no archive is open.
  if (FActive) throw Exception(SKXCannotSetSpanningMode);
  FSpanningMode = value;
}

void TKXBaseArchiver::SetInMemory(bool value) {
  if (value == FInMemory) return;
  // While inactive, only the flag changes; the next open uses it.
  if (!FActive) {
    FInMemory = value;
    return;
  }
  if (FInMemory) {
    // memory archive to a file of FileName, then reopened from there
    if (KXExtractFileName(FFileName).empty()) throw EKXException(29, this);
    {
      // The inner scope closes the file before CloseArchive and OpenArchive reopen it by name.
      TFileStream file(FFileName, fmCreate);
      FCompressedStream->SetPosition(0);
      std::vector<Byte> buf(static_cast<std::size_t>(kChunkSize));
      for (;;) {
        const std::int64_t n = FCompressedStream->Read(buf.data(), kChunkSize);
        if (n <= 0) break;
        file.WriteBuffer(buf.data(), n);
      }
    }
    CloseArchive();
    FInMemory = false;
    OpenArchive();
  } else {
    // Going from a file to memory closes the file archive and creates a new, empty memory archive;
    // the file's entries are not carried over.
    CloseArchive();
    FInMemory = true;
    OpenArchive(fmCreate);
  }
}

void TKXBaseArchiver::SetActive(bool value) {
  if (value == FActive) return;
  if (value) {
    OpenArchive();
  } else {
    CloseArchive();
  }
}

// Checks only FFileName on disk, whether or not the archive is open or held in memory.
bool TKXBaseArchiver::Exists() const { return KXFileExists(FFileName); }

std::int64_t TKXBaseArchiver::Size() const {
  CheckActive();
  return FCompressedStream->GetSize();
}

void TKXBaseArchiver::CheckActive() const {
  // Active means both the flag and a directory manager; FreeArchive clears the two together.
  if (!FActive || !DMHandle) throw EKXException(13, this);
}

void TKXBaseArchiver::CheckNotInUpdate() const {
  if (InUpdate()) throw EKXException(26, this);
}

RawBytes TKXBaseArchiver::GetComment() const {
  // An inactive archive reports an empty comment instead of throwing.
  if (!FActive || !DMHandle) return RawBytes();
  return DMHandle->ArchiveComment;
}

void TKXBaseArchiver::SetComment(const RawBytes& value) {
  CheckActive();
  // On a spanned or split archive, the comment can only change while the archive is still empty or
  // inside an update.
  if (FSpanningMode != smNone && DMHandle->CDir.Count() > 0 && !InUpdate()) throw EKXException(52, this);
  // The zip comment length field holds 16 bits, so anything longer is cut to 65535 bytes.
  DMHandle->ArchiveComment = value.size() > 0xFFFF ? value.substr(0, 0xFFFF) : value;
  // The cached read window may hold bytes that SaveDir is about to rewrite.
  FReadWindow.Invalidate();
  // Outside an update, a non-spanned archive gets its directory written at once; otherwise the new
  // comment is not written here.
  if (!InUpdate() && FSpanningMode == smNone) DMHandle->SaveDir(false);
}

// ---- Opening and closing -----------------------------------------------------------------

void TKXBaseArchiver::OpenArchive() {
  if (!FInMemory && KXExtractFileName(FFileName).empty()) throw EKXException(9, this);
  Word mode;
  // A missing file or a memory archive is always created new.
  if (FInMemory || !KXFileExists(FFileName)) {
    mode = fmCreate;
  } else {
    try {
      // The probe stream is closed at the end of the try block, before the real open; failure
      // means the file cannot be written, and it is then opened read-only with sharing allowed.
      TFileStream probe(FFileName, kModeReadWriteDenyWrite);
      mode = kModeReadWriteDenyWrite;
    } catch (const EStreamError&) {
      mode = kModeReadDenyNone;
    }
  }
  OpenArchive(mode);
}

void TKXBaseArchiver::FreeArchive() {
  // The directory manager is released before the stream it points to; a caller's stream is not
  // owned, so obArchiveStream is already empty in that case.
  FReadWindow.Invalidate();
  DMHandle.reset();
  obArchiveStream.reset();
  FCompressedStream = nullptr;
  FActive = false;
}

void TKXBaseArchiver::OpenArchive(Word mode) {
  if (!FInMemory && KXExtractFileName(FFileName).empty()) throw EKXException(10, this);
  if (mode != fmCreate) {
    // A missing file is accepted only for spanning or on a removable drive, where the disk holding
    // it can still be inserted.
    if (!KXFileExists(FFileName) && FSpanningMode != smSpanning && !KXIsRemovableDrive(FFileName))
      throw EKXException(12, this, {FFileName});
    if (FInMemory) throw EKXException(28, this);
  }
  // Any open archive is closed first, and a pending update committed, before the fields below are
  // overwritten.
  CloseArchive();
  IsCustomStream = false;
  FileOpenMode = mode;
  if (mode == fmCreate || FInMemory) {
    if (FInMemory) {
      obArchiveStream = std::make_unique<TMemoryStream>();
    } else {
      try {
        obArchiveStream = std::make_unique<TFileStream>(FFileName, fmCreate);
      } catch (const EStreamError&) {
        throw EKXException(19, this, {FFileName});
      }
    }
    FCompressedStream = obArchiveStream.get();
    // A new archive starts with fresh volume numbering, and the manager is created in new-archive
    // mode.
    FVolumeNumberInfo = TKXVolumeNumberInfo();
    DMHandle = std::make_unique<TKXDirManager>(FCompressedStream, this, true);
    // The stub is written in front of the first entry, and only for a non-spanned archive; if the
    // copy fails, the half-made archive is freed before the exception goes on.
    if (!FSFXStub.empty() && FSpanningMode == smNone) {
      try {
        DMHandle->CopySFXStub(FSFXStub, -1);
      } catch (...) {
        FreeArchive();
        throw;
      }
    }
  } else {
    // An existing archive opens as non-spanned; OpenVolumeSet is called only when the end record
    // names earlier volumes.
    FSpanningMode = smNone;
    FVolumeNumberInfo = TKXVolumeNumberInfo();
    // Tolerance of damaged archives is switched off while the end record is searched for, and it
    // is put back on every path before the decision at the end.
    const bool savedCorrupted = FOpenCorruptedArchives;
    FOpenCorruptedArchives = false;
    bool found = false;
    try {
      const std::vector<UString> rawVolumes = RawSplitVolumes(FFileName);
      try {
        if (rawVolumes.empty()) {
          obArchiveStream = std::make_unique<TFileStream>(FFileName, mode);
        } else {
          obArchiveStream = std::make_unique<TKXVolumeSetStream>(rawVolumes);
        }
      } catch (const EStreamError&) {
        throw EKXException(33, this, {FFileName});
      }
      FCompressedStream = obArchiveStream.get();
      DMHandle = std::make_unique<TKXDirManager>(FCompressedStream, this, false);
      // Whether the central directory end record was found decides between opening normally,
      // trying a self-extractor's zip part, or refusing.
      found = DMHandle->HasCentralDirEnd();
      // A raw split without its end record lacks pieces: a rebuild would show a part of it.
      if (!rawVolumes.empty() && !found)
        throw EKXException(kKXCodeMissingRawVolume, this,
                           {RawSplitVolumeName(FFileName.substr(0, FFileName.size() - 4),
                                               static_cast<int>(rawVolumes.size()) + 1)});
      UString lastVolume = FFileName;
      // The test looks for ".exe" anywhere in the lower-cased extension.
      if (!found && KXLowerCase(KXExtractFileExt(FFileName)).find(u".exe") != UString::npos) {
        // A self-extractor whose zip data end in a separate ".ZIP" part.
        const UString zipPart = KXGetVolumeName(FFileName, -1, true, smSplitting, false, true);
        if (KXFileExists(zipPart)) {
          // The old manager is dropped before its stream is replaced, because it refers to that
          // stream.
          DMHandle.reset();
          obArchiveStream = std::make_unique<TFileStream>(zipPart, mode);
          FCompressedStream = obArchiveStream.get();
          DMHandle = std::make_unique<TKXDirManager>(FCompressedStream, this, false);
          found = DMHandle->HasCentralDirEnd();
          lastVolume = zipPart;
        }
      }
      // An end record that names earlier volumes: the whole split or spanned set is read.
      if (found && DMHandle->CentralDirEnd.diskNumber > 0) OpenVolumeSet(lastVolume);
    } catch (...) {
      FOpenCorruptedArchives = savedCorrupted;
      FreeArchive();
      throw;
    }
    FOpenCorruptedArchives = savedCorrupted;
    // When the end record is missing and damaged archives are allowed, the directory is still
    // loaded from what can be found.
    if (!found && !FOpenCorruptedArchives) {
      FreeArchive();
      throw EKXException(48, this);
    }
    try {
      DMHandle->LoadDir();
    } catch (...) {
      FreeArchive();
      throw;
    }
  }
  // Set only after every step has succeeded, so a failed open never leaves the archiver marked
  // active.
  FActive = true;
  AfterOpen();
}

void TKXBaseArchiver::OpenArchive(TStream& stream, bool create) {
  // A caller's stream cannot hold a split or spanned set.
  if (FSpanningMode != smNone) throw EKXException(51, this);
  CloseArchive();
  // The caller keeps ownership of the stream; IsCustomStream also makes extraction read it
  // directly instead of through the read window.
  IsCustomStream = true;
  if (create) stream.SetSize(0);
  FCompressedStream = &stream;
  FVolumeNumberInfo = TKXVolumeNumberInfo();
  try {
    DMHandle = std::make_unique<TKXDirManager>(&stream, this, create);
    if (create) {
      // A new archive gets its empty directory written immediately, so the stream is a valid zip
      // from the start.
      DMHandle->SaveDir(true);
    } else {
      DMHandle->LoadDir();
    }
  } catch (...) {
    FreeArchive();
    throw;
  }
  FActive = true;
  AfterOpen();
}

void TKXBaseArchiver::CloseArchive() {
  // A pending update is committed first; if the commit fails, the archive is still freed before
  // the exception goes on.
  if (FActive && FUpdateCount > 0) {
    try {
      Commit(false);
    } catch (...) {
      FreeArchive();
      throw;
    }
  }
  if (FActive) {
    try {
      // A pending update would be committed here; a new archive that still holds nothing
      // but its stub gets its empty directory.
      if (FCompressedStream != nullptr && DMHandle && FCompressedStream->GetSize() == DMHandle->StubSize)
        DMHandle->SaveDir(true);
    } catch (...) {
    }
  }
  FreeArchive();
}

// ---- Search ----------------------------------------------------------------------------

bool TKXBaseArchiver::MatchesMask(const UString& name, const UString& mask) const {
  // An empty mask matches nothing; "*.*" becomes "*", so names without an extension match it too.
  if (mask.empty()) return false;
  UString work = KXStringReplace(mask, u"*.*", u"*", false);
  // A mask ending in "." asks for names without an extension: "*." matches "readme" but not
  // "a.txt", since "a.txt" matches "*" but has the extension ".txt".
  const bool dotEnd = mask.back() == u'.';
  if (dotEnd && !work.empty() && work.back() == u'.') work.pop_back();
  const UString subject = (!name.empty() && name.back() == u'.') ? name.substr(0, name.size() - 1) : name;
  if (!KXMatchesMask(subject, work, true)) return false;
  if (!dotEnd) return true;
  const UString ext = KXExtractFileExt(name);
  return ext.empty() || ext == u".";
}

bool TKXBaseArchiver::FindFirst(const UString& fileMask, TKXArchiveItem& f, std::uint32_t searchAttr,
                                const UString& exclusionMask) {
  CheckActive();
  UString mask = fileMask;
  // A drive prefix such as "C:" is dropped unless paths are stored with their drive.
  if (FOptions->StorePath != spFullPathWithDrive && mask.size() >= 2 && mask[1] == u':') mask.erase(0, 2);
  // Entry names are stored with "/", so the mask is converted to match them.
  mask = BackslashToSlash(mask);
  // The search record holds at most 259 units: a longer mask is refused, never cut.
  if (mask.size() > static_cast<std::size_t>(KXMaxFindMask)) throw EKXException(61, this, {fileMask});
  f.Handle.CFindMask = mask;
  f.Handle.ExclusionMask = exclusionMask;
  f.Handle.UseProperties = false;
  // Without "*" or "?", and without Recurse, SearchStep does a direct lookup by name instead of a
  // scan.
  f.Handle.FWildCards = mask.find_first_of(u"*?") != UString::npos;
  f.Handle.FFindAttr = searchAttr;
  // The scan starts at the first entry; FindNext moves the start past the last hit.
  f.Handle.ItemNo = 0;
  return SearchStep(f);
}

bool TKXBaseArchiver::FindNext(TKXArchiveItem& f) {
  CheckActive();
  // Stops before the increment could overflow.
  if (f.Handle.ItemNo == INT32_MAX) return false;
  f.Handle.ItemNo = f.Handle.ItemNo + 1;
  return SearchStep(f);
}

bool TKXBaseArchiver::SearchStep(TKXArchiveItem& f) {
  TKXDirArray& dir = DMHandle->CDir;
  const TInternalSearchRec& h = f.Handle;
  // A negative index ends the search at once.
  if (h.ItemNo < 0) return false;
  if (h.FWildCards || FOptions->Recurse) {
    // The directory part of the mask, in lower case, is what non-recursive scans compare against.
    const UString maskPath = KXLowerCase(KXExtractFilePath(SlashToBackslash(h.CFindMask)));
    for (int i = h.ItemNo; i < dir.Count(); ++i) {
      const TDirItem* item = dir.GetItemPtr(i);
      UString name = item->Name;
      // A trailing separator on a directory entry is removed, so the entry matches by its own
      // name.
      if (!name.empty() && (name.back() == u'/' || name.back() == u'\\')) name.pop_back();
      if (!FOptions->Recurse) {
        // Without Recurse, only entries in the mask's own directory are considered, compared
        // without regard to case.
        if (KXLowerCase(KXExtractFilePath(SlashToBackslash(name))) != maskPath) continue;
      }
      // Either the whole stored path or its last part may match, so "*.txt" finds "docs/a.txt".
      const bool matches = MatchesMask(name, h.CFindMask) || MatchesMask(KXExtractFileName(name), h.CFindMask);
      if (!matches) continue;
      if (!h.ExclusionMask.empty() && MatchesMask(name, h.ExclusionMask)) continue;
      const std::uint32_t attr = item->CentralDir.externalAttr & 0x1E;
      // An entry is skipped when any of its masked attribute bits is missing from FFindAttr; with
      // FFindAttr set to 0, only entries with none of those bits pass.
      if ((attr & ~h.FFindAttr) != 0) continue;
      FillSearchRec(i, f);
      return true;
    }
    return false;
  }
  int itemNo = -1;
  // The exact name is found at most once: after a hit, FindNext raises ItemNo past it and this
  // test fails.
  if (dir.FileExists(h.CFindMask, itemNo) && itemNo >= h.ItemNo) {
    FillSearchRec(itemNo, f);
    return true;
  }
  return false;
}

void TKXBaseArchiver::FillSearchRec(int itemNo, TKXArchiveItem& f) {
  const TDirItem* item = DMHandle->CDir.GetItemPtr(itemNo);
  f.Handle.ItemNo = itemNo;
  // The stored name is split at the last separator: "docs/a.txt" gives FileName "a.txt" and
  // StoredPath "docs\", and the directory entry "docs/" gives FileName "docs" with an empty path.
  UString name = SlashToBackslash(item->Name);
  if (!name.empty() && name.back() == u'\\') name.pop_back();
  const std::size_t sep = name.rfind(u'\\');
  if (sep == UString::npos) {
    f.FileName = name;
    f.StoredPath.clear();
  } else {
    f.FileName = name.substr(sep + 1);
    f.StoredPath = name.substr(0, sep + 1);
  }
  f.CompressedSize = ClampToInt64(item->CompSize());
  f.UncompressedSize = ClampToInt64(item->UncompSize());
  if (f.UncompressedSize > 0) {
    // 250 compressed bytes of 1000 give a rate of 75; an entry that grew is shown as 0, and an
    // empty entry as 100.
    f.CompressionRate = (1.0 - static_cast<double>(f.CompressedSize) / static_cast<double>(f.UncompressedSize)) * 100.0;
    if (f.CompressionRate < 0) f.CompressionRate = 0;
  } else {
    f.CompressionRate = 100;
  }
  // Bit 0 of the general purpose flag marks an encrypted entry.
  f.Encrypted = (item->CentralDir.genPurposeFlag & 1) != 0;
  f.LastModFileDate = item->CentralDir.lastModDate;
  f.LastModFileTime = item->CentralDir.lastModTime;
  f.CRC = item->CentralDir.crc32;
  f.ExternalFileAttributes = item->CentralDir.externalAttr;
  f.Comment = item->Comment;
}

int TKXBaseArchiver::FileCount() {
  CheckActive();
  // Recurse is forced on so entries in every directory are visited; the guard restores the
  // caller's setting.
  TRecurseGuard recurse(*FOptions, true);
  int directories = 0;
  TKXArchiveItem f;
  if (FindFirst(u"*.*", f, 16, UString())) {
    do {
      if (f.ExternalFileAttributes & 0x10) ++directories;
    } while (FindNext(f));
  }
  // The result is the directory count less the entries the search reports with attribute bit 0x10.
  return DMHandle->CDir.Count() - directories;
}

// ---- Extraction ------------------------------------------------------------------------

bool TKXBaseArchiver::ExtractToStream(const UString& fileName, TStream& stream) {
  CheckActive();
  CheckNotInUpdate();
  // Progress events are sent during this extraction; ReportProgress does nothing while
  // FProgressEnabled is off.
  FProgressEnabled = true;
  TRecurseGuard recurse(*FOptions, false);
  FProcessedFileNo = 0;
  // A new extraction starts uncancelled: an old answer must not cut this entry short.
  FProgressCancel = false;
  DoOnOverallProgress(0.0, poExtract, ppStart, FProgressCancel);
  int itemNo = -1;
  // The name as stored ("/"), then as the search finds it.
  if (!DMHandle->CDir.FileExists(BackslashToSlash(fileName), itemNo) && !DMHandle->CDir.FileExists(fileName, itemNo)) {
    TKXArchiveItem f;
    // The last lookup uses the mask search, so a name that matches by mask also selects an entry.
    if (FindFirst(fileName, f, 10431, UString())) itemNo = f.Handle.ItemNo;
  }
  if (itemNo < 0) throw EKXException(15, this, {fileName});
  // One entry in all, so the overall progress follows this entry's progress.
  FProcessedFileCount = 1;
  const UString entryName = DMHandle->CDir.GetItemPtr(itemNo)->Name;
  // When the start event already asked to cancel, the entry is not read at all and counts as not
  // completed.
  const bool completed = !FProgressCancel && ExtractItemToStream(itemNo, stream);
  bool cancel = FProgressCancel;
  // The end events are sent even after a cancel, so handlers always see a closing phase.
  DoOnFileProgress(entryName, 100.0, poExtract, ppEnd, cancel);
  cancel = FProgressCancel;
  DoOnOverallProgress(100.0, poExtract, ppEnd, cancel);
  // A cancelled extraction left a truncated output: say so instead of returning normally.
  if (!completed) throw EKXException(45, this);
  // False means the entry was skipped at the password question, so nothing was written.
  return !FSkipFile;
}

void TKXBaseArchiver::ReportProgress(const UString& entryName) {
  if (!FProgressEnabled) return;
  // The overall share adds finished entries to the part done of this one: half of the only entry
  // gives (0.5 + 0) / 1 * 100 = 50. Either callback can set FProgressCancel.
  const double part = static_cast<double>(FProgress) / static_cast<double>(FProgressMax);
  DoOnFileProgress(entryName, part * 100.0, poExtract, ppProcess, FProgressCancel);
  const double overall = (part + FProcessedFileNo) / std::max(FProcessedFileCount, 1) * 100.0;
  DoOnOverallProgress(overall, poExtract, ppProcess, FProgressCancel);
}

bool TKXBaseArchiver::ExtractItemToStream(int itemNo, TStream& stream) {
  TKXDirArray& dir = DMHandle->CDir;
  if (itemNo < 0 || itemNo >= dir.Count()) throw EKXException(16, this);
  // A local copy, so the reference cd below stays valid even if the directory changes during the
  // callbacks.
  const TDirItem item = dir.GetItem(itemNo);
  const TKXZipCentralDir& cd = item.CentralDir;
  TStream& archive = *FCompressedStream;
  const bool encrypted = (cd.genPurposeFlag & 1) != 0;
  // AES-style entries are checked through their decryptor's trailer instead of by CRC.
  const bool aes = encrypted && item.KXEncryptionAlgorithm != caPkzipClassic && cd.extractVersion < KXOtherFormatVersion;
  FSkipFile = false;
  // Strong encryption is no password question: no password would open it here.
  if (encrypted && KXIsStrongEncryption(item)) throw EKXException(kKXCodeStrongEncryption, this, {item.Name});
  std::unique_ptr<TKXEntryDecryptor> decryptor;
  // The decryptor stays null for a scheme this build cannot decrypt; that case is handled below.
  if (encrypted) decryptor = KXCreateEntryDecryptor(item, *this);

  // Damage throws unless extraction of damaged files is enabled; in that case the entry counts as
  // done and whatever was written stays.
  const auto fail = [this]() {
    if (!FExtractCorruptedFiles) throw EKXException(8, this);
    return true;
  };

  // Reads of a file archive go through the window: entries one after the other cost one
  // read of the file per window, not two per entry.
  const bool windowed = !IsCustomStream && !FInMemory;
  if (!windowed) FReadWindow.Invalidate();
  const auto readAt = [&](std::int64_t pos, Byte* buffer, std::int64_t count) -> std::int64_t {
    if (windowed) return FReadWindow.ReadAt(archive, pos, buffer, count);
    // A seek that does not land on pos counts as reading nothing, which the callers treat as
    // damage.
    if (archive.Seek(pos, TSeekOrigin::soBeginning) != pos) return 0;
    return archive.Read(buffer, count);
  };

  // Local header: only the lengths of its name and extra field are used.
  const std::int64_t headerPos = ClampToInt64(item.LocalHeaderOffset());
  Byte raw[TKXZipLocalHeader::Size];
  if (readAt(headerPos, raw, TKXZipLocalHeader::Size) != TKXZipLocalHeader::Size) return fail();
  TKXZipLocalHeader lh;
  lh.Load(raw);
  // Data start after the fixed header plus the name and extra field: a header at 100 with an
  // 8-byte name and no extra field puts the data at 108 plus TKXZipLocalHeader::Size.
  const std::int64_t dataStart = headerPos + TKXZipLocalHeader::Size + lh.nameLength + lh.extraLength;
  std::int64_t compSize = ClampToInt64(item.CompSize());
  const std::int64_t uncompSize = ClampToInt64(item.UncompSize());
  // The data ends where the central directory starts, at the latest.
  compSize = std::max<std::int64_t>(0, std::min(compSize, DMHandle->CentralDirOffset - dataStart));
  FProgress = 0;
  // An empty entry still gets a nonzero maximum, so the progress share never divides by zero.
  FProgressMax = uncompSize > 0 ? uncompSize : 2;

  const std::uint16_t method = item.CompressionMethod;
  // Method 9 has its own error and is never passed to fail, so it throws even when damaged files
  // may be extracted.
  if (method == 9) throw EKXException(55, this);
  if (method != 0 && method != 8) return fail();

  std::int64_t dataPos = dataStart;
  if (encrypted) {
    if (!decryptor) {
      // No support for this scheme in this build: the only useful answer is to skip.
      DoOnPassword(item.Name, FPassword, FSkipFile);
      if (!FSkipFile) throw EKXException(8, this);
    } else {
      // The decryptor's start and end blocks are part of the compressed size, so they are taken
      // off before the data is read.
      const std::int64_t overhead = decryptor->StartBlockSize() + decryptor->EndBlockSize();
      if (compSize < overhead) throw EKXException(8, this);  // too short for its own header
      compSize -= overhead;
      for (;;) {
        bool right = false;
        // Classic encryption with an empty password is never tried; the user is asked straight
        // away.
        if (!(item.KXEncryptionAlgorithm == caPkzipClassic && FPassword.empty())) {
          // Each password check reads the start block again from the beginning.
          archive.Seek(dataStart, TSeekOrigin::soBeginning);
          right = decryptor->CheckPassword(archive, FPassword);
        }
        if (right) break;
        // A wrong password leads to the question again, until a password is right or the user
        // skips.
        DoOnPassword(item.Name, FPassword, FSkipFile);
        if (FSkipFile) break;
      }
      dataPos = dataStart + decryptor->StartBlockSize();
    }
    // A skipped entry writes nothing and still returns true; ExtractToStream then reports it
    // through FSkipFile.
    if (FSkipFile) return true;
  }

  // Data.
  std::uint32_t crc = 0xFFFFFFFFu;
  std::int64_t written = 0;
  bool overflow = false;
  bool zlibError = false;
  bool cancelled = false;

  // Hands one piece of output to the caller's stream; False stops the entry.
  const auto passOn = [&](const Byte* data, std::int64_t count) -> bool {
    if (count <= 0) return true;
    // Output is cut at the declared size: with 100 declared, 90 written and 30 offered, only 10
    // are written and the entry is marked as overflowing.
    if (count > uncompSize - written) {
      // More output than the entry declares: damaged, and the caller's stream never
      // grows beyond the declared size.
      count = uncompSize - written;
      overflow = true;
    }
    if (count > 0) {
      KXUpdateCRC(data, static_cast<std::size_t>(count), crc);
      // A short write rewinds to where it started and asks for disk space; DoOnDiskFull throws
      // when there is no handler and no spanning.
      for (;;) {
        const std::int64_t pos = stream.GetPosition();
        if (stream.Write(data, count) == count) break;
        bool cancel = false;
        DoOnDiskFull(0, item.Name, cancel);
        if (cancel) {
          FProgressCancel = true;
          cancelled = true;
          return false;
        }
        stream.Seek(pos, TSeekOrigin::soBeginning);
      }
      written += count;
    }
    return !overflow;
  };

  // The buffers stay with the archiver: 1 MB each at most, made once.
  std::vector<Byte>& in = FInBuffer;
  // The input buffer holds at least one byte and at most a chunk, and it only ever grows.
  const std::size_t inSize = static_cast<std::size_t>(std::max<std::int64_t>(1, std::min(compSize, kChunkSize)));
  if (in.size() < inSize) in.resize(inSize);
  TKXInflater* inflater = nullptr;
  std::vector<Byte>& out = FOutBuffer;
  std::size_t outSize = 0;
  if (method == 8) {
    // One inflater is made lazily and reused; Reset readies it for each new entry.
    if (!FInflater) FInflater.reset(new TKXInflater());
    inflater = FInflater.get();
    if (!inflater->Reset()) return fail();
    // 1 MB, or less for a small entry: one byte more than declared shows an overflow
    outSize = static_cast<std::size_t>(std::max<std::int64_t>(std::min(uncompSize, kChunkSize - 1) + 1, 4096));
    if (out.size() < outSize) out.resize(outSize);
  }
  std::int64_t remaining = compSize;
  std::int64_t readPos = dataPos;
  bool streamEnd = false;
  bool stop = false;
  while (remaining > 0 && !stop && !streamEnd) {
    const std::int64_t n = readAt(readPos, in.data(), std::min(remaining, kChunkSize));
    if (n <= 0) break;
    remaining -= n;
    readPos += n;
    // Decryption runs in place on each chunk before it is stored or inflated.
    if (decryptor) decryptor->DecryptBuffer(in.data(), static_cast<std::size_t>(n));
    if (method == 0) {
      for (std::int64_t off = 0; off < n && !stop; off += kStoredPiece) {
        if (!passOn(in.data() + off, std::min(kStoredPiece, n - off))) {
          stop = true;
          break;
        }
        FProgress = written;
        ReportProgress(item.Name);
        if (FProgressCancel) {
          cancelled = true;
          stop = true;
        }
      }
    } else {
      z_stream& zs = inflater->Stream();
      zs.next_in = in.data();
      zs.avail_in = static_cast<uInt>(n);
      for (;;) {
        // Progress is reported and checked for cancel before every inflate call, so a long chunk
        // can still be stopped.
        FProgress = written;
        ReportProgress(item.Name);
        if (FProgressCancel) {
          cancelled = true;
          stop = true;
          break;
        }
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(outSize);
        const int ret = inflate(&zs, Z_NO_FLUSH);
        const std::int64_t produced = static_cast<std::int64_t>(outSize - zs.avail_out);
        if (!passOn(out.data(), produced)) {
          stop = true;
          break;
        }
        if (ret == Z_STREAM_END) {
          streamEnd = true;
          break;
        }
        // No input left and no progress possible: the next chunk is needed.
        if (ret == Z_BUF_ERROR && zs.avail_in == 0) break;  // needs the next chunk
        if (ret < 0) {
          zlibError = true;
          stop = true;
          break;
        }
        // All input was used and the output buffer was not filled, so zlib holds nothing more for
        // now; a full buffer goes round again.
        if (zs.avail_in == 0 && zs.avail_out != 0) break;
      }
    }
  }
  // The input is gone but the output is still short: zlib may still hold pending output.
  if (method == 8 && !stop && !streamEnd && written < uncompSize) {
    // Input exhausted: let zlib hand out what it still holds.
    z_stream& zs = inflater->Stream();
    zs.next_in = nullptr;
    zs.avail_in = 0;
    for (;;) {
      zs.next_out = out.data();
      zs.avail_out = static_cast<uInt>(outSize);
      const int ret = inflate(&zs, Z_NO_FLUSH);
      const std::int64_t produced = static_cast<std::int64_t>(outSize - zs.avail_out);
      // Stops at the first call that gives no output, is refused by passOn, or does not return
      // Z_OK.
      if (produced == 0 || !passOn(out.data(), produced) || ret != Z_OK) break;
    }
  }
  FProgress = written;

  // Too much output throws even when damaged files may be extracted.
  if (overflow) throw EKXException(8, this);
  // A cancel returns false, and ExtractToStream then throws.
  if (cancelled || FProgressCancel) return false;
  bool failed = zlibError || written != uncompSize;
  // The CRC or trailer is checked only below KXOtherFormatVersion; other entries are judged by
  // their size alone.
  if (!failed && cd.extractVersion < KXOtherFormatVersion) {
    const std::uint32_t result = crc ^ 0xFFFFFFFFu;
    if (aes && decryptor) {
      // The trailer lies right after the data, where the end block starts.
      const std::int64_t trailer = dataPos + compSize;
      archive.Seek(trailer, TSeekOrigin::soBeginning);
      failed = decryptor->IsDirItemCorrupted(archive, result);
    } else {
      failed = result != cd.crc32;
    }
  }
  // With extraction of damaged files enabled, this still returns true and the written data stays.
  if (failed) fail();
  return true;
}

// ---- Event dispatchers -------------------------------------------------------------------

void TKXBaseArchiver::DoOnOverallProgress(double progress, TKXProcessOperation operation, TKXProgressPhase phase,
                                          bool& cancel) {
  if (OnOverallProgress) {
    OnOverallProgress(this, progress, operation, phase, cancel);
  } else {
    // With no handler, nothing can ask to cancel.
    cancel = false;
  }
}

void TKXBaseArchiver::DoOnFileProgress(const UString& fileName, double progress, TKXProcessOperation operation,
                                       TKXProgressPhase phase, bool& cancel) {
  if (OnFileProgress) {
    // Handlers see "\" separators, whatever is stored in the archive.
    OnFileProgress(this, SlashToBackslash(fileName), progress, operation, phase, cancel);
  } else {
    cancel = false;
  }
}

void TKXBaseArchiver::DoOnCopyTempFileProgress(double progress, TKXProgressPhase phase, bool& cancel) {
  if (OnCopyTempFileProgress) {
    OnCopyTempFileProgress(this, progress, phase, cancel);
  } else {
    cancel = false;
  }
}

void TKXBaseArchiver::DoOnConfirmOverwrite(const UString& sourceFileName, UString& destFileName, bool& confirm) {
  if (OnConfirmOverwrite) {
    OnConfirmOverwrite(this, sourceFileName, destFileName, confirm);
  } else if (TKXPrompts* prompts = KXPrompts()) {
    switch (prompts->ConfirmOverwrite(Format(SKXOverwriteFile, {destFileName, sourceFileName}))) {
      case kxoYes: confirm = true; break;
      case kxoYesToAll:
        confirm = true;
        // Yes to all and no to all also set OverwriteMode, besides answering this question.
        FOptions->OverwriteMode = omAlways;
        break;
      case kxoNoToAll:
        confirm = false;
        FOptions->OverwriteMode = omNever;
        break;
      default: confirm = false; break;
    }
  } else {
    confirm = false;  // no one to ask: keep the existing file
  }
}

void TKXBaseArchiver::DoOnConfirmProcessFile(const UString& fileName, TKXProcessOperation operation, bool& confirm) {
  // Processing is confirmed unless a handler says otherwise.
  confirm = true;
  if (OnConfirmProcessFile) OnConfirmProcessFile(this, fileName, operation, confirm);
}

void TKXBaseArchiver::DoOnPassword(const UString& fileName, RawBytes& newPassword, bool& skipFile) {
  if (OnPassword) {
    OnPassword(this, fileName, newPassword, skipFile);
  } else if (TKXPrompts* prompts = KXPrompts()) {
    UString typed;
    if (prompts->AskPassword(Format(SKXPasswordCaption, {fileName}), SKXPasswordLabel, typed)) {
      // The typed text becomes the password as ANSI bytes.
      newPassword = KXUnicodeToAnsi(typed);
      skipFile = false;
    } else {
      skipFile = true;
    }
  } else {
    skipFile = true;  // no one to ask: the entry is skipped
  }
}

void TKXBaseArchiver::DoOnProcessFileFailure(const UString& fileName, TKXProcessOperation operation, int nativeError,
                                             int errorCode, const UString& errorMessage, TKXAction& action) {
  // A handler starts from fxaIgnore; without a handler or prompts, or for native error 45, the
  // answer is fxaAbort.
  action = fxaIgnore;
  if (OnProcessFileFailure) {
    OnProcessFileFailure(this, fileName, operation, nativeError, errorCode, errorMessage, action);
  } else if (TKXPrompts* prompts = KXPrompts(); prompts != nullptr && nativeError != 45) {
    action = nativeError == 61 ? prompts->FileFailure(errorMessage, false)
                               : prompts->FileFailure(Format(SKXFileProcessingError, {errorMessage}), true);
  } else {
    action = fxaAbort;
  }
}

void TKXBaseArchiver::DoOnRequestBlankVolume(int volumeNumber, UString& volumeFileName, bool& cancel) {
  // A negative number is taken as 0; the handler and the prompt both receive the number counted
  // from 1.
  if (volumeNumber < 0) volumeNumber = 0;
  volumeFileName = GetVolumeName(volumeFileName, volumeNumber);
  cancel = false;
  if (OnRequestBlankVolume) {
    OnRequestBlankVolume(this, volumeNumber + 1, volumeFileName, cancel);
  } else if (FSpanningMode == smSpanning) {
    // a blank disk needs someone to insert it
    TKXPrompts* prompts = KXPrompts();
    cancel = prompts == nullptr || !prompts->ConfirmVolume(Format(SKXInsertBlankDisk, {volumeNumber + 1}));
  }
}

void TKXBaseArchiver::DoOnRequestFirstVolume(UString& volumeFileName, bool& cancel) {
  if (OnRequestFirstVolume) {
    OnRequestFirstVolume(this, volumeFileName, cancel);
  } else if (FSpanningMode == smSpanning) {
    TKXPrompts* prompts = KXPrompts();
    cancel = prompts == nullptr || !prompts->ConfirmVolume(SKXInsertFirstDisk);
    if (!cancel) volumeFileName = GetVolumeName(FFileName, 0, true);
  } else {
    // Without spanning or a handler, the request is cancelled only when the file is missing and
    // the archive is not being created.
    cancel = !KXFileExists(volumeFileName) && FileOpenMode != fmCreate;
  }
}

void TKXBaseArchiver::DoOnRequestLastVolume(UString& volumeFileName, bool& cancel) {
  if (OnRequestLastVolume) {
    OnRequestLastVolume(this, volumeFileName, cancel);
    return;
  }
  volumeFileName = GetVolumeName(volumeFileName, -1, true);
  TKXPrompts* prompts = KXPrompts();
  if (FSpanningMode != smSpanning || prompts == nullptr) {
    // Spanning with no prompts always cancels; otherwise the request is cancelled only when the
    // last volume file is missing.
    cancel = FSpanningMode == smSpanning || !KXFileExists(volumeFileName);
    return;
  }
  // The last disk, until the file is on it or the user gives up.
  cancel = !prompts->ConfirmVolume(SKXInsertLastDisk);
  while (!cancel && !KXFileExists(volumeFileName))
    cancel = !prompts->ConfirmVolume(Format(SKXFileNotFoundOnDisk, {volumeFileName}));
}

void TKXBaseArchiver::DoOnRequestMiddleVolume(int volumeNumber, UString& volumeFileName, bool& cancel) {
  // VolumeNumber counts from 1.
  if (OnRequestMiddleVolume) {
    OnRequestMiddleVolume(this, volumeNumber, volumeFileName, cancel);
  } else if (FSpanningMode == smSpanning) {
    TKXPrompts* prompts = KXPrompts();
    cancel = prompts == nullptr || !prompts->ConfirmVolume(Format(SKXInsertMiddleDisk, {volumeNumber}));
    if (!cancel) volumeFileName = GetVolumeName(FFileName, volumeNumber - 1, true);
  } else {
    cancel = !KXFileExists(volumeFileName);
  }
}

void TKXBaseArchiver::DoOnDiskFull(int volumeNumber, const UString& volumeFileName, bool& cancel) {
  // Without spanning and without a handler this throws; splitting with no handler, or with no
  // prompts, always cancels.
  cancel = false;
  if (OnDiskFull) {
    OnDiskFull(this, volumeNumber, volumeFileName, cancel);
  } else if (FSpanningMode == smNone) {
    throw EKXException(65, this);
  } else if (TKXPrompts* prompts = KXPrompts(); prompts != nullptr && FSpanningMode == smSpanning) {
    // VolumeNumber counts from 1: the limit of that volume beside the free space.
    TKXVolumeNumberInfo info;
    // The volume info counts from 0, and volume 1 or below is treated as the first volume.
    info.SetVolumeNumber(volumeNumber - 1);
    if (volumeNumber <= 1) info.SetFirstVolume(true);
    const std::int64_t limit = FSpanningOptions->GetVolumeSize(info);
    cancel = !prompts->ConfirmVolume(Format(SKXDiskFullDialog, {limit, KXDiskFreeSpace(volumeFileName)}));
  } else {
    cancel = true;
  }
}

void TKXBaseArchiver::DoOnProcessVolumeFailure(const UString& volumeFileName, TKXAction& action) {
  // With no handler, action keeps the value the caller passed in.
  if (FOnProcessVolumeFailure) FOnProcessVolumeFailure(this, volumeFileName, action);
}

void TKXBaseArchiver::DoOnStoreFile(UString& fileName, std::int32_t& fileAttr, RawBytes& comment,
                                    const UString& originalFileName) {
  if (!OnStoreFile) return;
  // The handler works on "\" names and may change the name; the result goes back to the stored "/"
  // form. With no handler, the name is left untouched.
  fileName = SlashToBackslash(fileName);
  OnStoreFile(this, fileName, fileAttr, comment, originalFileName);
  fileName = BackslashToSlash(fileName);
}

void TKXBaseArchiver::DoOnExtractFile(UString& fileName, std::uint32_t& fileAttr, const RawBytes& comment) {
  // The name is always converted to "\", even when no handler is assigned.
  fileName = SlashToBackslash(fileName);
  if (OnExtractFile) OnExtractFile(this, fileName, fileAttr, comment);
}
