// A write-behind stream: writes are collected in memory and passed on to the target in
// pieces of about 16 KB, so that many small writes (the XML writer's) reach a file as few
// large ones.
#pragma once

#include <cstdint>
#include <memory>

#include "base/qvtstreams.h"
#include "platform/streams.h"

class QVTCacheStream : public TStream {
 public:
  // The target is not owned and may be nullptr (then every operation gives 0).
  explicit QVTCacheStream(TStream* _obStream);
  // Flushes (a failure to pass the data on is swallowed here: call Flush first to see it).
  ~QVTCacheStream() override;
  QVTCacheStream(const QVTCacheStream&) = delete;
  QVTCacheStream& operator=(const QVTCacheStream&) = delete;

  // Appends to the cache and returns the cache's count; a cache of more than 16000 bytes
  // is then flushed. 0 without target.
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  // Flush, then the target's Read (0 without target).
  std::int64_t Read(void* buffer, std::int64_t count) override;
  // Flush, then the target's Seek (0 without target).
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

  // Hands the whole cache to the target at its position and empties the cache (also
  // without target). Raises the target's EWriteError when it takes less.
  void Flush();

  // Bytes written since the last flush.
  std::int64_t CachedSize() const { return obStreamCache->GetSize(); }

 private:
  TStream* obStream;                               // not owned
  std::unique_ptr<QVTMemoryStream> obStreamCache;  // owned
};
