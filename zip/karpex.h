// The archiver component: TKXBaseArchiver with its settings, opening from a file or a
// caller's stream, the entry search by mask and attributes, extraction into a caller's
// stream and the events with their default answers; TKarpex is its zip-format class.
//
// Without a handler an event asks the prompts of the process (zip/kxprompts.h: the modal
// dialogs of zip/dialogs/ once a program installs them); without those it is answered
// without a user interface: progress goes on, passwords skip the entry, overwrites are
// declined, failures abort, volume requests are cancelled.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "platform/classes.h"
#include "platform/streams.h"
#include "platform/ustring.h"
#include "zip/kxdirmanager.h"
#include "zip/kxexcept.h"
#include "zip/kxspan.h"
#include "zip/kxtypes.h"
#include "zip/kxutils.h"

struct TKXOptions {
  bool Recurse = true;
  TKXStorePathMode StorePath = spRelativePath;
  TKXFileShareMode ShareMode = smShareDenyNone;
  TKXOverwriteMode OverwriteMode = omAlways;
  bool CreateDirs = true;
  bool ReplaceReadOnly = true;
  bool SetAttributes = true;
  std::uint32_t SearchAttr = 10431;
  bool FlushBuffers = true;
  bool OEMFileNames = true;
  void Assign(const TKXOptions& other) { *this = other; }
};

// The search state inside a search record.
struct TInternalSearchRec {
  std::int32_t ItemNo = 0;
  UString CFindMask;  // at most 259 units
  bool FWildCards = false;
  std::uint32_t FFindAttr = 0;
  UString ExclusionMask;
  bool UseProperties = false;
};

struct TKXArchiveItem {
  UString FileName;    // last component of the entry name
  UString StoredPath;  // path part with "\\" separators and a trailing "\\"
  std::int64_t CompressedSize = 0;
  std::int64_t UncompressedSize = 0;
  double CompressionRate = 0;
  bool Encrypted = false;
  std::uint16_t LastModFileDate = 0;
  std::uint16_t LastModFileTime = 0;
  std::uint32_t CRC = 0;
  std::uint32_t ExternalFileAttributes = 0;
  RawBytes Comment;
  TInternalSearchRec Handle;
};

constexpr int KXMaxFindMask = 259;

// Piece Number (1-based) of a raw split "stem.001", "stem.002", ...
UString RawSplitVolumeName(const UString& stem, int number);

using TKXProgressEvent = std::function<void(TObject* sender, double progress, TKXProcessOperation operation,
                                            TKXProgressPhase phase, bool& cancel)>;
using TKXFileProgressEvent = std::function<void(TObject* sender, const UString& fileName, double progress,
                                                TKXProcessOperation operation, TKXProgressPhase phase, bool& cancel)>;
using TKXCopyTempFileProgressEvent =
    std::function<void(TObject* sender, double progress, TKXProgressPhase phase, bool& cancel)>;
using TKXConfirmOverwriteEvent =
    std::function<void(TObject* sender, const UString& sourceFileName, UString& destFileName, bool& confirm)>;
using TKXConfirmProcessFileEvent =
    std::function<void(TObject* sender, const UString& fileName, TKXProcessOperation operation, bool& confirm)>;
using TKXOnPasswordEvent =
    std::function<void(TObject* sender, const UString& fileName, RawBytes& newPassword, bool& skipFile)>;
using TKXProcessFileFailureEvent =
    std::function<void(TObject* sender, const UString& fileName, TKXProcessOperation operation, int nativeError,
                       int errorCode, const UString& errorMessage, TKXAction& action)>;
using TKXOnRequestBlankVolumeEvent =
    std::function<void(TObject* sender, int volumeNumber, UString& volumeFileName, bool& cancel)>;
using TKXOnRequestFirstVolumeEvent = std::function<void(TObject* sender, UString& volumeFileName, bool& cancel)>;
using TKXOnRequestLastVolumeEvent = std::function<void(TObject* sender, UString& volumeFileName, bool& cancel)>;
using TKXOnRequestMiddleVolumeEvent =
    std::function<void(TObject* sender, int volumeNumber, UString& volumeFileName, bool& cancel)>;
using TKXOnDiskFullEvent =
    std::function<void(TObject* sender, int volumeNumber, const UString& volumeFileName, bool& cancel)>;
using TKXProcessVolumeFailureEvent =
    std::function<void(TObject* sender, const UString& volumeFileName, TKXAction& action)>;
using TKXOnStoreFileEvent = std::function<void(TObject* sender, UString& fileName, std::int32_t& fileAttr,
                                               RawBytes& comment, const UString& originalFileName)>;
using TKXOnExtractFileEvent =
    std::function<void(TObject* sender, UString& fileName, std::uint32_t& fileAttr, const RawBytes& comment)>;

class TKXCryptoTransform;
class TKXInflater;
struct TKXInflaterDeleter {
  void operator()(TKXInflater* inflater) const;
};

struct TKXArchiverTestAccess;

class TKXBaseArchiver : public TKXComponent {
  // The archive test of the help viewer shares the extraction's state and events.
  friend struct TKXArchiverTestAccess;

 public:
  explicit TKXBaseArchiver(TKXComponent* owner = nullptr);
  ~TKXBaseArchiver() override;
  TKXBaseArchiver(const TKXBaseArchiver&) = delete;
  TKXBaseArchiver& operator=(const TKXBaseArchiver&) = delete;

  // Opens FileName: read-write with deny-write sharing when possible, else read-only;
  // creates it when it does not exist.
  void OpenArchive();
  // Opens FileName with a file-open mode (64 read-only, 34 read-write, 0xFF00 create).
  void OpenArchive(Word mode);
  // Opens the archive held in a caller's stream (never freed here); Create empties it
  // and writes an empty directory.
  void OpenArchive(TStream& stream, bool create);
  void CloseArchive();

  // ---- Updates (zip/kxwrite.cpp) ----
  // Changes are collected between BeginUpdate and the outermost EndUpdate, which commits
  // them; a change made outside an update is committed at once. CloseArchive commits a
  // pending update. Names use "/" or "\\" as separator. A failure answered with Abort (the
  // default answer) restores the archive and raises the error again; a cancel in a progress
  // event restores it without an error. An update of a split or spanned set writes a new set
  // beside the old one and puts it in place at the end; a failure leaves the old set.
  void BeginUpdate();
  void EndUpdate();
  // Drops the pending changes.
  void CancelUpdate();
  // Adds entry Name (or replaces the entry of that name) with the bytes of Stream from its
  // current position to its end; the stream must live until the commit and is never freed
  // here unless OwnStream.
  void AddFromStream(const UString& name, TStream& stream, bool ownStream = false);
  // Adds the file FileName as entry StoredName (its own name when empty); Move deletes the
  // file after a successful commit.
  void AddFromFile(const UString& fileName, const UString& storedName = UString(), bool move = false);
  // Adds a folder entry ("name/").
  void AddDirectory(const UString& name);
  // Removes the entries matching Mask (KXMatchesMask rule); returns how many.
  int DeleteFiles(const UString& mask);
  void RenameFile(const UString& oldName, const UString& newName);
  TKXSpanningOptions& GetSpanningOptions() { return *FSpanningOptions; }
  void SetSpanningOptions(const TKXSpanningOptions& value) { FSpanningOptions->Assign(value); }
  // File name of volume Index of this archive (-1: the last volume).
  UString GetVolumeName(const UString& name, int index, bool checkExists = false) const;

  bool FindFirst(const UString& fileMask, TKXArchiveItem& f, std::uint32_t searchAttr,
                 const UString& exclusionMask = UString());
  bool FindNext(TKXArchiveItem& f);
  // Writes the data of the entry FileName ("/" or "\\" separators) to Stream at its
  // current position. False when the entry was skipped (OnPassword answered SkipFile, or
  // no one was there to give a password): Stream then holds nothing of it.
  bool ExtractToStream(const UString& fileName, TStream& stream);

  // The archiver's own mask rule on top of KXMatchesMask (case ignored, "*.*" for every
  // name, a mask ending with "." for names without extension).
  bool MatchesMask(const UString& name, const UString& mask) const;

  void CheckActive() const;       // native code 13
  void CheckNotInUpdate() const;  // native code 26

  RawBytes GetComment() const;
  void SetComment(const RawBytes& value);
  bool GetActive() const { return FActive; }
  void SetActive(bool value);
  bool Exists() const;
  std::int64_t Size() const;
  int FileCount();
  bool InUpdate() const { return FUpdateCount > 0; }
  bool GetOpenCorruptedArchives() const { return FOpenCorruptedArchives; }
  void SetOpenCorruptedArchives(bool value) { FOpenCorruptedArchives = value; }
  const TKXVolumeNumberInfo& VolumeNumberInfo() const { return FVolumeNumberInfo; }

  // Settings.
  bool GetExtractCorruptedFiles() const { return FExtractCorruptedFiles; }
  void SetExtractCorruptedFiles(bool value) { FExtractCorruptedFiles = value; }
  TKXCompressionLevel GetCompressionLevel() const { return FCompressionLevel; }
  void SetCompressionLevel(TKXCompressionLevel value);
  int GetCompressionMode() const { return FCompressionMode; }
  void SetCompressionMode(int value);  // native code 5 above 9
  UString GetCurrentVersion() const { return u"6.91 "; }
  void SetCurrentVersion(const UString&) {}
  const RawBytes& GetPassword() const { return FPassword; }
  void SetPasswordProperty(const RawBytes& value) { SetPassword(value); }
  const UString& GetFileName() const { return FFileName; }
  void SetFileName(const UString& value) { FFileName = value; }
  const UString& GetBaseDir() const { return FBaseDir; }
  void SetBaseDir(const UString& value) { FBaseDir = value; }
  const UString& GetTempDir() const { return FTempDir; }
  void SetTempDir(const UString& value) { FTempDir = value; }
  TKXSpanningMode GetSpanningMode() const { return FSpanningMode; }
  void SetSpanningMode(TKXSpanningMode value);
  const UString& GetSFXStub() const { return FSFXStub; }
  void SetSFXStub(const UString& value) { FSFXStub = value; }
  TKXOptions& GetOptions() { return *FOptions; }
  const TKXOptions& GetOptions() const { return *FOptions; }
  void SetOptions(const TKXOptions& value) { FOptions->Assign(value); }
  TStringList& GetFileMasks() { return *FFileMasks; }
  void SetFileMasks(const TStringList& value) { CopyList(*FFileMasks, value); }
  TStringList& GetExclusionMasks() { return *FExclusionMasks; }
  void SetExclusionMasks(const TStringList& value) { CopyList(*FExclusionMasks, value); }
  TStringList& GetNoCompressionMasks() { return *FNoCompressionMasks; }
  void SetNoCompressionMasks(const TStringList& value) { CopyList(*FNoCompressionMasks, value); }
  bool GetInMemory() const { return FInMemory; }
  void SetInMemory(bool value);
  TZip64Mode GetZip64Mode() const { return FZip64Mode; }
  void SetZip64Mode(TZip64Mode value) { FZip64Mode = value; }
  TKXCryptoAlgorithm GetEncryptionMethod() const { return FKXCryptoAlgorithm; }
  void SetEncryptionMethod(TKXCryptoAlgorithm value) { FKXCryptoAlgorithm = value; }
  std::uint16_t GetCompressionMethod() const { return FCompressionMethod; }

  TStream* GetCompressedStream() const { return FCompressedStream; }
  TKXDirManager* GetDirManager() const { return DMHandle.get(); }
  void SetCompressedStream(TStream* stream) { FCompressedStream = stream; }

  // Events.
  TKXProgressEvent OnOverallProgress;
  TKXFileProgressEvent OnFileProgress;
  TKXCopyTempFileProgressEvent OnCopyTempFileProgress;
  TKXConfirmOverwriteEvent OnConfirmOverwrite;
  TKXConfirmProcessFileEvent OnConfirmProcessFile;
  TKXOnPasswordEvent OnPassword;
  TKXProcessFileFailureEvent OnProcessFileFailure;
  TKXOnRequestBlankVolumeEvent OnRequestBlankVolume;
  TKXOnRequestFirstVolumeEvent OnRequestFirstVolume;
  TKXOnRequestLastVolumeEvent OnRequestLastVolume;
  TKXOnRequestMiddleVolumeEvent OnRequestMiddleVolume;
  TKXOnDiskFullEvent OnDiskFull;
  TKXOnStoreFileEvent OnStoreFile;
  TKXOnExtractFileEvent OnExtractFile;

 protected:
  virtual void SetPassword(const RawBytes& value) { FPassword = value; }
  virtual void UpdateCompressionMethod() { FCompressionMethod = 0xFFFF; }
  virtual void DoOnOverallProgress(double progress, TKXProcessOperation operation, TKXProgressPhase phase, bool& cancel);
  virtual void DoOnFileProgress(const UString& fileName, double progress, TKXProcessOperation operation,
                                TKXProgressPhase phase, bool& cancel);
  virtual void DoOnCopyTempFileProgress(double progress, TKXProgressPhase phase, bool& cancel);
  virtual void DoOnConfirmOverwrite(const UString& sourceFileName, UString& destFileName, bool& confirm);
  virtual void DoOnConfirmProcessFile(const UString& fileName, TKXProcessOperation operation, bool& confirm);
  virtual void DoOnPassword(const UString& fileName, RawBytes& newPassword, bool& skipFile);
  virtual void DoOnProcessFileFailure(const UString& fileName, TKXProcessOperation operation, int nativeError,
                                      int errorCode, const UString& errorMessage, TKXAction& action);
  virtual void DoOnRequestBlankVolume(int volumeNumber, UString& volumeFileName, bool& cancel);
  virtual void DoOnRequestFirstVolume(UString& volumeFileName, bool& cancel);
  virtual void DoOnRequestLastVolume(UString& volumeFileName, bool& cancel);
  virtual void DoOnRequestMiddleVolume(int volumeNumber, UString& volumeFileName, bool& cancel);
  virtual void DoOnDiskFull(int volumeNumber, const UString& volumeFileName, bool& cancel);
  virtual void DoOnProcessVolumeFailure(const UString& volumeFileName, TKXAction& action);
  virtual void DoOnStoreFile(UString& fileName, std::int32_t& fileAttr, RawBytes& comment,
                             const UString& originalFileName);
  virtual void DoOnExtractFile(UString& fileName, std::uint32_t& fileAttr, const RawBytes& comment);
  virtual void AfterOpen() {}

  // ---- Writing (zip/kxwrite.cpp) ----
  // Runs the pending update; Reopen: a new split set is opened for reading afterwards.
  void Commit(bool reopen = true);
  // Writes entry Index anew from its source into Out at its current position.
  bool StoreItem(int index, TStream& out, TKXAction& action);
  void CopyItem(int index, TStream& tempStream, std::int64_t base);
  // Compresses and encrypts Size bytes of Source into Out; False when cancelled.
  bool CompressItem(TDirItem& item, TStream& source, std::int64_t size, TStream& out, TKXCryptoTransform* aes);
  // The retrying writer: a short write asks OnDiskFull; False when cancelled.
  bool WriteOutput(TStream& out, const void* data, std::int64_t count, const UString& name);
  // Flags entry Name (a new one, or the one of that name) for storing; returns its index.
  int PrepareEntry(const UString& name, TKXProcessOperation operation);

  // ---- Volumes (zip/kxspan.cpp) ----
  // Makes volume Info current for writing a new set (native code 45 when cancelled).
  void OpenVolume(const TKXVolumeNumberInfo& info);
  // Writes across volume borders; KeepTogether: bytes that must follow on the same volume
  // (-1: any split). Returns the bytes written.
  std::int64_t WriteToVolumes(const void* data, std::int64_t count, std::int64_t keepTogether);
  // Copies Count bytes of Source (from its position; -1 the rest) into the volumes.
  bool CopyToVolumes(TStream& source, bool withEvents, std::int64_t keepTogether, std::int64_t count);
  void WriteVolumeBuffer(const void* data, std::int64_t count);  // native code 46
  void CommitVolumes();
  // Replaces the freshly opened last volume (file LastVolume) by the whole set when its end
  // record names earlier volumes; False when it is not a set.
  bool OpenVolumeSet(const UString& lastVolume);
  std::int64_t VolumeRoom();
  void NextVolume();
  // Updating an existing set: its naming and, unless set, its volume size.
  void AdoptVolumeLayout(const TKXVolumeSetStream& oldSet);
  // Renames the written volumes into place (the last to Target) and removes volumes of the
  // old set that the new one no longer has. When a rename fails, the old set is put back
  // whole and native code 46 raised.
  void PlaceWrittenVolumes(const UString& target, const std::vector<UString>& oldVolumes);
  UString FVolumeWriteSuffix;  // appended to volume files while an update writes them
  std::unique_ptr<TKXSpanningOptions> FSpanningOptions;
  std::unique_ptr<TFileStream> obVolumeStream;  // the volume being written
  std::vector<UString> FWrittenVolumes;
  std::exception_ptr FLastStoreError;  // the failure that ended the commit with Abort

  // Writes entry itemNo into stream. Returns False when the user cancelled through a
  // progress or disk-full answer; raises on damaged data.
  bool ExtractItemToStream(int itemNo, TStream& stream);
  // Reading entries one after the other: a window over the archive file and the buffers of
  // the compressed and the inflated bytes, kept between entries.
  TKXReadWindow FReadWindow;
  std::unique_ptr<TKXInflater, TKXInflaterDeleter> FInflater;
  std::vector<Byte> FInBuffer;
  std::vector<Byte> FOutBuffer;

  TKXProcessVolumeFailureEvent FOnProcessVolumeFailure;

  std::int32_t FUpdateCount = 0;
  bool FActive = false;
  bool isZIPFormat = false;
  bool IsCustomStream = false;
  UString FFileName;
  UString VolumeFileName;
  TKXVolumeNumberInfo FVolumeNumberInfo;
  Word FileOpenMode = 0;
  UString FTempDir;
  UString FBaseDir;
  UString FSFXStub;
  std::unique_ptr<TKXOptions> FOptions;
  std::unique_ptr<TStringList> FFileMasks;
  std::unique_ptr<TStringList> FExclusionMasks;
  std::unique_ptr<TStringList> FNoCompressionMasks;
  bool FInMemory = false;
  std::int32_t FProcessedFileNo = 0;
  std::int32_t FProcessedFileCount = 0;
  std::int64_t FProcessedFilesTotalSize = 0;
  std::int64_t FProcessedFilesSize = 0;
  bool FProgressCancel = false;
  bool FProgressEnabled = false;
  bool FSkipFile = false;
  TKXSpanningMode FSpanningMode = smNone;
  bool FExtractCorruptedFiles = false;
  bool FOpenCorruptedArchives = true;
  bool FUnicodeFilenames = false;
  std::int64_t FProgress = 0;
  std::int64_t FProgressMax = 0;
  std::unique_ptr<TKXDirManager> DMHandle;
  std::uint16_t FCompressionMethod = 0xFFFF;
  TKXCompressionAlgorithm FCompressionAlgorithm = caZLIB;
  TKXCryptoAlgorithm FKXCryptoAlgorithm = caPkzipClassic;
  std::uint8_t FCompressionMode = 1;
  TKXCompressionLevel FCompressionLevel = clFastest;
  RawBytes FPassword;
  TStream* FCompressedStream = nullptr;  // obArchiveStream, the memory archive or the caller's
  std::unique_ptr<TStream> obArchiveStream;
  TZip64Mode FZip64Mode = zmAuto;

 private:
  static void CopyList(TStringList& target, const TStringList& source);
  bool SearchStep(TKXArchiveItem& f);
  void FillSearchRec(int itemNo, TKXArchiveItem& f);
  void FreeArchive();
  void ReportProgress(const UString& entryName);
};

class TKarpex : public TKXBaseArchiver {
 public:
  explicit TKarpex(TKXComponent* owner = nullptr);
  bool GetUnicodeFilenames() const { return FUnicodeFilenames; }
  void SetUnicodeFilenames(bool value) { FUnicodeFilenames = value; }

 protected:
  void UpdateCompressionMethod() override { FCompressionMethod = FCompressionMode > 0 ? 8 : 0; }
};
