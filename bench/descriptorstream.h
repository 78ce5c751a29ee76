// A stream that writes to a file descriptor (standard output), for benchmarks whose own
// extraction runs as a process writing its output like the peer tools do.
#pragma once

#include <unistd.h>

#include <cstdint>

#include "bench/discardstream.h"

class TDescriptorStream : public TDiscardStream {
 public:
  explicit TDescriptorStream(int fd) : fd_(fd) {}
  // Writes everything or, when the descriptor refuses, what it took.
  std::int64_t Write(const void* buffer, std::int64_t count) override {
    const char* p = static_cast<const char*>(buffer);
    std::int64_t left = count;
    while (left > 0) {
      const ssize_t n = ::write(fd_, p, static_cast<std::size_t>(left));
      if (n <= 0) break;
      p += n;
      left -= n;
    }
    return TDiscardStream::Write(buffer, count - left);
  }

 private:
  int fd_;
};
