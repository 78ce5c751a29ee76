/*
 * Exposes the archiver's extraction state and events to an entry test, tags the entries a search
 * finds, and runs each tagged entry through the normal extraction into a stream that discards
 * everything, so only decryption, decompression and the CRC check decide success. TestFiles
 * validates the archiver's state, clears old tags, tags the matches through FindFirst/FindNext and
 * hands over to TestTaggedFiles, which drives the progress, confirm and failure events itself.
 * IsValidArchiveFile probes a closed archive file with its own directory manager first, and only
 * when that finds entries opens the archive and runs TestFiles over every entry, restoring the two
 * settings it changed.
 */
#include "zip/kxarchivetest.h"

#include <memory>

#include "zip/kxexcept.h"
#include "zip/kxutils.h"

// The archiver state that a run over tagged entries shares with the extraction (a friend
// of the archiver).
struct TKXArchiverTestAccess {
  // Each accessor returns a reference, so the test run writes the very counters and flags that the
  // extraction's own progress reporting reads.
  static std::int32_t& UpdateCount(TKXBaseArchiver& a) { return a.FUpdateCount; }
  static std::int32_t& ProcessedFileNo(TKXBaseArchiver& a) { return a.FProcessedFileNo; }
  static std::int32_t& ProcessedFileCount(TKXBaseArchiver& a) { return a.FProcessedFileCount; }
  static std::int64_t& ProcessedFilesTotalSize(TKXBaseArchiver& a) { return a.FProcessedFilesTotalSize; }
  static std::int64_t& ProcessedFilesSize(TKXBaseArchiver& a) { return a.FProcessedFilesSize; }
  static bool& ProgressCancel(TKXBaseArchiver& a) { return a.FProgressCancel; }
  static bool& ProgressEnabled(TKXBaseArchiver& a) { return a.FProgressEnabled; }

  // False means the extraction was cancelled through a progress or disk-full answer, not that the
  // data was bad; bad data raises instead.
  static bool ExtractItem(TKXBaseArchiver& a, int itemNo, TStream& stream) { return a.ExtractItemToStream(itemNo, stream); }
  static bool SkippedFile(const TKXBaseArchiver& a) { return a.FSkipFile; }
  // The forwarders fix the operation to poTest, so handlers can tell a test run from a real
  // extraction.
  static void OverallProgress(TKXBaseArchiver& a, double progress, TKXProgressPhase phase, bool& cancel) {
    a.DoOnOverallProgress(progress, poTest, phase, cancel);
  }
  static void FileProgress(TKXBaseArchiver& a, const UString& name, double progress, TKXProgressPhase phase,
                           bool& cancel) {
    a.DoOnFileProgress(name, progress, poTest, phase, cancel);
  }
  static void ConfirmProcessFile(TKXBaseArchiver& a, const UString& name, bool& confirm) {
    a.DoOnConfirmProcessFile(name, poTest, confirm);
  }
  static void ProcessFileFailure(TKXBaseArchiver& a, const UString& name, const EKXException& e,
                                 TKXAction& action) {
    a.DoOnProcessFileFailure(name, poTest, e.NativeError, e.ErrorCode, e.Message(), action);
  }
};

namespace {

constexpr Word kModeReadDenyNone = fmOpenRead | fmShareDenyNone;  // 0x40

using A = TKXArchiverTestAccess;

// A cancelled run leaves no update open.
void UpdateNestingReset(TKXBaseArchiver& arc) {
  // Only a positive nesting count is cleared; a zero count stays as it is.
  std::int32_t& updates = A::UpdateCount(arc);
  if (updates > 0) updates = 0;
}

// The test run over every tagged entry of the open archive.
void TestTaggedFiles(TKXBaseArchiver& arc) {
  TKXDirArray& dir = arc.GetDirManager()->CDir;
  int count = 0;
  std::int64_t total = 0;
  // First pass: counts the tagged entries and sums their uncompressed sizes for the progress
  // total; a size above half of INT64_MAX is counted as 0.
  for (int i = 0; i < dir.Count(); ++i) {
    const TDirItem* item = dir.GetItemPtr(i);
    if (!item->Tagged) continue;
    ++count;
    total += static_cast<std::int64_t>(item->UncompSize() > static_cast<std::uint64_t>(INT64_MAX / 2)
                                           ? 0
                                           : item->UncompSize());
  }
  // The counters are set before the start event so that a handler already sees the entry count and
  // total size.
  A::ProcessedFileNo(arc) = 0;
  A::ProcessedFileCount(arc) = count;
  A::ProcessedFilesTotalSize(arc) = total;
  A::ProcessedFilesSize(arc) = 0;
  A::ProgressEnabled(arc) = true;
  // The reference binds to the archiver's own flag, so a cancel answered inside the extraction's
  // file progress also stops this loop.
  bool& cancel = A::ProgressCancel(arc);
  cancel = false;

  A::OverallProgress(arc, 0.0, ppStart, cancel);
  for (int i = 0; i < dir.Count() && !cancel; ++i) {
    const TDirItem* item = dir.GetItemPtr(i);
    if (!item->Tagged) continue;
    const UString name = item->Name;
    const bool isDirectory = item->IsDirectory();
    const std::uint64_t size = item->UncompSize();
    bool confirm = true;
    // An entry the handler declines is not tested, but it is still counted and its size added at
    // the end of the iteration.
    A::ConfirmProcessFile(arc, name, confirm);
    if (confirm) {
      A::FileProgress(arc, name, 0.0, ppStart, cancel);
      if (cancel) break;
      // A directory entry gets only its start and end progress events, with no extraction.
      if (!isDirectory) {
        for (;;) {
          try {
            TNullStream sink;
            // A false result is a cancel, which skips the password check below and ends the loop
            // after the retry loop is left.
            if (!A::ExtractItem(arc, i, sink)) cancel = true;
            // Skipped for want of the right password: not tested, so never reported as good.
            if (!cancel && A::SkippedFile(arc)) throw EKXException(67, &arc);
            break;
          } catch (const EKXException& e) {
            // Without a handler the answer stays Abort, so the exception is raised again and ends
            // the whole run; Retry runs the entry again with a fresh sink.
            TKXAction action = fxaAbort;
            A::ProcessFileFailure(arc, name, e, action);
            if (action == fxaRetry) continue;
            if (action == fxaIgnore) break;
            throw;
          }
        }
      }
      if (cancel) break;
      A::FileProgress(arc, name, 100.0, ppEnd, cancel);
    }
    // Counted for every tagged entry, confirmed or not, so the byte progress reaches the total
    // whenever the run is not cancelled.
    ++A::ProcessedFileNo(arc);
    A::ProcessedFilesSize(arc) += static_cast<std::int64_t>(size > static_cast<std::uint64_t>(INT64_MAX / 2) ? 0 : size);
  }
  if (!cancel) A::OverallProgress(arc, 100.0, ppEnd, cancel);
  // A cancelled run gets no end event and leaves no update open.
  if (cancel) UpdateNestingReset(arc);
}

}  // namespace

// Called before tagging, so tags left by an earlier search never take part in the next run.
void ClearTags(TKXDirArray& dir) {
  for (int i = 0; i < dir.Count(); ++i) dir.GetItemPtr(i)->Tagged = false;
}

void TestFiles(TKXBaseArchiver& arc, const UString& FileMask, std::uint32_t SearchAttr,
               const UString& ExclusionMask) {
  arc.CheckActive();
  arc.CheckNotInUpdate();
  TKXDirArray& dir = arc.GetDirManager()->CDir;
  ClearTags(dir);
  TKXArchiveItem f;
  // The search leaves the entry's directory index in Handle.ItemNo, which is used here to tag it
  // in place.
  if (arc.FindFirst(FileMask, f, SearchAttr, ExclusionMask)) {
    do {
      dir.GetItemPtr(f.Handle.ItemNo)->Tagged = true;
    } while (arc.FindNext(f));
  }
  TestTaggedFiles(arc);
}

bool IsValidArchiveFile(TKXBaseArchiver& arc) {
  // An open archive counts as valid without any check.
  if (arc.GetActive()) return true;
  const UString fileName = arc.GetFileName();
  if (fileName.empty() || !KXFileExists(fileName)) return false;

  const bool savedCorrupted = arc.GetOpenCorruptedArchives();
  const TKXSpanningMode savedSpanning = arc.GetSpanningMode();
  bool result = false;
  try {
    // The probe opens the file read-only and denies nobody, so a file that others hold open can
    // still be checked.
    auto file = std::make_unique<TFileStream>(fileName, kModeReadDenyNone);
    auto dirManager = std::make_unique<TKXDirManager>(file.get(), &arc, false);
    // The end-record test must be a real one.
    arc.SetOpenCorruptedArchives(false);
    // An end-of-central-directory record is enough; the entries are not tested in that case.
    if (dirManager->HasCentralDirEnd()) {
      result = true;
    } else {
      bool good = false;
      // The directory is first read as a split set; when that raises it is read again without
      // spanning, and then only a directory with at least one entry counts.
      arc.SetSpanningMode(smSplitting);
      try {
        dirManager->LoadDir();
        good = true;
      } catch (...) {
        arc.SetSpanningMode(smNone);
        try {
          dirManager->LoadDir();
          good = dirManager->CDir.Count() > 0;
        } catch (...) {
          good = false;
        }
      }
      if (good) {
        // The probe's directory manager is dropped before the archiver opens the same file itself.
        dirManager.reset();
        // Damaged archives must be allowed to open here, since this path is reached only when the
        // end record is missing.
        arc.SetOpenCorruptedArchives(true);
        arc.OpenArchive(kModeReadDenyNone);
        try {
          TestFiles(arc, u"*.*", 10431, UString());
        } catch (...) {
          // The archive is closed before the error goes on, and the outer handler turns the error
          // into False.
          arc.CloseArchive();
          throw;
        }
        arc.CloseArchive();
        result = true;
      }
    }
  } catch (...) {
    result = false;
  }
  // The close runs on every path, and its errors are swallowed so the function never raises.
  try {
    arc.CloseArchive();
  } catch (...) {
  }
  arc.SetOpenCorruptedArchives(savedCorrupted);
  try {
    // Setting the spanning mode back may raise; that is swallowed as well.
    arc.SetSpanningMode(savedSpanning);
  } catch (...) {
  }
  return result;
}
