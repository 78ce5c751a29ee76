// The help viewer's additions to the archiver: a stream that keeps nothing, the test of
// entries (extraction into that stream, so decryption, decompression and CRC are checked)
// and the check that a file is a usable archive before it is opened.
//
// They work on any TKXBaseArchiver (whose friend reaches its extraction state) and are called
// with the archiver as first argument.
#pragma once

#include <cstdint>

#include "platform/streams.h"
#include "platform/ustring.h"
#include "zip/karpex.h"
#include "zip/kxdirmanager.h"

// A stream that keeps nothing: writing and reading report the full count, seeking gives 0
// and the size cannot change. Read leaves the caller's buffer untouched.
class TNullStream : public TStream {
 public:
  std::int64_t Read(void* buffer, std::int64_t count) override { return count; }
  std::int64_t Write(const void* buffer, std::int64_t count) override { return count; }
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override { return 0; }
  void SetSize(std::int64_t newSize) override {}
};

// Clears the tagged flag of every item of the directory.
void ClearTags(TKXDirArray& dir);

// Tests the entries of the open archive that match FileMask and SearchAttr and not
// ExclusionMask: each is tagged, then every tagged entry that is no directory is extracted
// into a TNullStream. The progress events report the run and each entry (poTest); the
// confirm-process event may skip an entry; an encrypted entry skipped at the password
// question fails with native code 67 (not tested); an EKXException of one entry goes to the
// process-failure event, whose answer retries the entry, ignores the failure or (the
// default without a handler) ends the run by raising it again. A cancel through the
// progress events ends the run and cancels a pending update.
// Raises EKXException 13 when the archive is not open and 26 inside an update.
void TestFiles(TKXBaseArchiver& arc, const UString& FileMask, std::uint32_t SearchAttr,
               const UString& ExclusionMask);

// True when the archiver's FileName is a usable archive: always when the archive is open;
// never when the file is missing; at once when an end-of-central-directory record is found;
// otherwise when the directory can be rebuilt from the local headers and every entry tests
// without error. Never raises; leaves the archive closed (unless it was open) and the
// archiver's OpenCorruptedArchives and SpanningMode as they were.
bool IsValidArchiveFile(TKXBaseArchiver& arc);
