/*
 * Buffers writes in a QVTMemoryStream and passes them to an unowned target stream in one
 * WriteBuffer call per flush. Write flushes once the cache passes 16000 bytes, and Read and Seek
 * flush before they reach the target. The target's position and contents therefore include every
 * earlier write.
 */
#include "base/qvtcachestream.h"

namespace {
constexpr std::int64_t kCacheCapacity = 16384;
// Checked only after each write, so a single large write can leave the cache above this until it
// is flushed.
constexpr std::int64_t kFlushThreshold = 16000;
}  // namespace

QVTCacheStream::QVTCacheStream(TStream* _obStream)
    : obStream(_obStream), obStreamCache(std::make_unique<QVTMemoryStream>()) {
  obStreamCache->SetCapacity(kCacheCapacity);
}

QVTCacheStream::~QVTCacheStream() {
  // Any error from the final flush is dropped, since a destructor must not throw.
  if (!obStreamCache) return;
  try {
    Flush();
  } catch (...) {
  }
}

void QVTCacheStream::Flush() {
  const std::int64_t cached = obStreamCache->GetSize();
  const auto empty = [this]() {
    obStreamCache->SetSize(0);
    obStreamCache->Seek(0, TSeekOrigin::soBeginning);
  };
  if (obStream != nullptr && cached > 0) {
    try {
      obStream->WriteBuffer(obStreamCache->Memory(), cached);
    } catch (...) {
      // Emptied all the same: a later flush must not write the same bytes a second time.
      empty();
      throw;
    }
  }
  empty();
}

std::int64_t QVTCacheStream::Write(const void* buffer, std::int64_t count) {
  if (obStream == nullptr) return 0;
  const std::int64_t written = obStreamCache->Write(buffer, count);
  if (obStreamCache->GetSize() > kFlushThreshold) Flush();
  return written;
}

std::int64_t QVTCacheStream::Read(void* buffer, std::int64_t count) {
  Flush();
  return obStream != nullptr ? obStream->Read(buffer, count) : 0;
}

std::int64_t QVTCacheStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  Flush();
  return obStream != nullptr ? obStream->Seek(offset, origin) : 0;
}
