// A filter stream that scrambles what is written through it and descrambles what is read
// through it with CryptByte. Help-file entries are extracted through it into a memory
// stream, which then holds the plain entry.
#pragma once

#include <cstdint>

#include "platform/streams.h"

class TFileStreamCrypt : public TStream {
 public:
  // The target stays the caller's.
  explicit TFileStreamCrypt(TStream* _obStream) : obStream(_obStream) {}

  // Reads up to count bytes from the target and descrambles them; the number read.
  std::int64_t Read(void* buffer, std::int64_t count) override;
  // Writes a scrambled copy of the bytes (the caller's buffer stays unchanged); the
  // target's count.
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  // The target's Seek.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

 private:
  TStream* obStream;  // not owned
};
