/*
 * A pass-through stream that applies CryptByte to every byte. Reads transform the caller's buffer
 * in place, while writes transform a copy. Seek reaches the target unchanged.
 */
#include "helpviewer/streamcrypter.h"

#include <vector>

#include "base/qvtstreams.h"

std::int64_t TFileStreamCrypt::Read(void* buffer, std::int64_t count) {
  const std::int64_t n = obStream->Read(buffer, count);
  auto* p = static_cast<Byte*>(buffer);
  for (std::int64_t i = 0; i < n; ++i) p[i] = CryptByte(p[i]);
  // A negative count from the target is reported as 0.
  return n > 0 ? n : 0;
}

std::int64_t TFileStreamCrypt::Write(const void* buffer, std::int64_t count) {
  if (count <= 0) return obStream->Write(buffer, 0);
  const auto* p = static_cast<const Byte*>(buffer);
  std::vector<Byte> copy(p, p + count);
  for (auto& b : copy) b = CryptByte(b);
  return obStream->Write(copy.data(), count);
}

std::int64_t TFileStreamCrypt::Seek(std::int64_t offset, TSeekOrigin origin) { return obStream->Seek(offset, origin); }
