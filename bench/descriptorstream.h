// A stream that writes to a file descriptor (standard output), for benchmarks whose own
// extraction runs as a process writing its output like the peer tools do.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "platform/streams.h"

class TDescriptorStream : public TStream {
 public:
  explicit TDescriptorStream(int fd) : fd_(fd) {}
  std::int64_t Read(void*, std::int64_t) override { return 0; }
  std::int64_t Write(const void* buffer, std::int64_t count) override {
    const char* p = static_cast<const char*>(buffer);
    std::int64_t left = count;
    while (left > 0) {
      const ssize_t n = ::write(fd_, p, static_cast<std::size_t>(left));
      if (n <= 0) return count - left;
      p += n;
      left -= n;
    }
    pos_ += count;
    size_ = std::max(size_, pos_);
    return count;
  }
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
    pos_ = origin == TSeekOrigin::soBeginning ? offset : origin == TSeekOrigin::soCurrent ? pos_ + offset : size_ + offset;
    return pos_;
  }
  std::int64_t GetSize() override { return size_; }
  std::int64_t Written() const { return pos_; }

 private:
  int fd_;
  std::int64_t pos_ = 0;
  std::int64_t size_ = 0;
};
