// Small streams of the base library: streams over a caller's text variable, a first-in
// first-out byte queue, a contiguous memory stream with 64-bit positions and its variant
// that descrambles every byte it reads.
#pragma once

#include <cstdint>

#include "platform/classes.h"
#include "platform/streams.h"
#include "platform/ustring.h"

// A stream over a text variable that belongs to the caller (who keeps it alive while the
// stream exists). Writing cuts the text after the written part. Without a variable
// (nullptr) every operation does nothing and returns 0.
class QVTStringStreamBase : public TStream {
 public:
  explicit QVTStringStreamBase(RawBytes* _psString) : psString(_psString) {}

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  // The result is limited to 0..length; from the end the offset counts back.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t GetSize() override;
  void SetSize(std::int64_t newSize) override;

 protected:
  RawBytes* psString;
  std::int64_t liPosition = 0;
};

// Over UTF-8 text.
class QVTUTF8StringStream : public QVTStringStreamBase {
 public:
  using QVTStringStreamBase::QVTStringStreamBase;
};

// Over ANSI (Windows-1252) text.
class QVTAnsiStringStream : public QVTStringStreamBase {
 public:
  using QVTStringStreamBase::QVTStringStreamBase;
};

// One block of the queue: its own copy of the bytes written in one call.
class QVTMemStreamItem : public TObject {
 public:
  QVTMemStreamItem* obNext = nullptr;
  Byte* psBuffer = nullptr;
  std::int64_t liCount = 0;
  ~QVTMemStreamItem() override;
};

// A first-in first-out byte queue: Write appends a block, Read consumes from the front and
// frees every block it empties. Seek ignores its arguments and gives the number of bytes
// ever written; the size cannot be set.
class QVTMemStream : public TStream {
 public:
  QVTMemStream() = default;
  ~QVTMemStream() override;
  QVTMemStream(const QVTMemStream&) = delete;
  QVTMemStream& operator=(const QVTMemStream&) = delete;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  void SetSize(std::int64_t newSize) override {}

 private:
  std::int64_t liPos = 0;     // bytes ever written
  std::int64_t liOffset = 0;  // bytes already consumed from the first block
  QVTMemStreamItem* obFirst = nullptr;
  QVTMemStreamItem* obLast = nullptr;
};

// A contiguous memory stream with 64-bit capacity, size and position. The capacity grows
// in steps of 8192 bytes. Seek does not limit the position; reading or writing at a
// negative position does nothing.
class QVTMemoryStream : public TStream {
 public:
  QVTMemoryStream() = default;
  ~QVTMemoryStream() override;
  QVTMemoryStream(const QVTMemoryStream&) = delete;
  QVTMemoryStream& operator=(const QVTMemoryStream&) = delete;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t GetSize() override { return FSize; }
  // Grows the capacity when needed (never shrinks it); a position beyond the new end
  // moves back to it.
  void SetSize(std::int64_t newSize) override;

  std::int64_t Capacity() const { return FCapacity; }
  // 0 frees the memory; another value that differs from the size is rounded up to a
  // multiple of 8192. Raises EStreamError when the memory cannot be had; nothing changes then.
  void SetCapacity(std::int64_t newCapacity);
  Byte* Memory() { return FMemory; }
  const Byte* Memory() const { return FMemory; }

 protected:
  Byte* FMemory = nullptr;
  std::int64_t FCapacity = 0;
  std::int64_t FSize = 0;
  std::int64_t FPosition = 0;
};

// A memory stream whose reads deliver every byte through CryptByte, so that a scrambled
// package written into it reads back as plain text. Writing is not transformed.
class TQVTMemoryStreamCryptReader : public QVTMemoryStream {
 public:
  std::int64_t Read(void* buffer, std::int64_t count) override;
};

// Exchanges bits 0/5, 1/3, 2/6 and 4/7 of a byte; its own inverse.
constexpr Byte CryptByte(Byte b) {
  constexpr int kPairs[4][2] = {{0, 5}, {1, 3}, {2, 6}, {4, 7}};
  Byte r = 0;
  for (const auto& p : kPairs) {
    r = static_cast<Byte>(r | (((b >> p[0]) & 1) << p[1]) | (((b >> p[1]) & 1) << p[0]));
  }
  return r;
}

// True when the file name's extension, lower-cased, is ".beo".
bool IsCryptFile(const UString& FileName);
