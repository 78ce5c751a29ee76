// What the benchmarks extract into when only the amount counts, and their size arguments.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/streams.h"

// Discards what is written; keeps the position, the size (the furthest position written)
// and the total of all bytes written.
class TDiscardStream : public TStream {
 public:
  std::int64_t Read(void*, std::int64_t) override { return 0; }
  std::int64_t Write(const void*, std::int64_t count) override {
    pos_ += count;
    size_ = std::max(size_, pos_);
    total_ += count;
    return count;
  }
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
    pos_ = origin == TSeekOrigin::soBeginning ? offset : origin == TSeekOrigin::soCurrent ? pos_ + offset : size_ + offset;
    return pos_;
  }
  std::int64_t GetSize() override { return size_; }
  std::int64_t Total() const { return total_; }

 private:
  std::int64_t pos_ = 0;
  std::int64_t size_ = 0;
  std::int64_t total_ = 0;
};

// "300M", "2G", "64k", "1000": bytes, with the 1024-based suffixes K, M and G.
inline std::int64_t ParseSize(const char* s) {
  std::int64_t v = 0;
  const char* p = s;
  while (*p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
  if (*p == 'K' || *p == 'k') v <<= 10;
  if (*p == 'M' || *p == 'm') v <<= 20;
  if (*p == 'G' || *p == 'g') v <<= 30;
  return v;
}
