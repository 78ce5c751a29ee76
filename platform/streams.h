// Byte streams of the run-time: the abstract TStream with its memory and file streams.
// Positions and sizes are 64-bit. Read/Write move at most Count bytes and return how
// many moved; ReadBuffer/WriteBuffer raise EReadError/EWriteError when fewer moved.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/exceptions.h"
#include "platform/ustring.h"

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;

  virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
  virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

  std::int64_t GetPosition() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(std::int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }
  virtual std::int64_t GetSize();
  virtual void SetSize(std::int64_t newSize);

  void ReadBuffer(void* buffer, std::int64_t count);
  void WriteBuffer(const void* buffer, std::int64_t count);
  // Copies count bytes from source (count 0: the whole source from its start).
  std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

// A stream over a growable block of memory.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t GetSize() override { return size_; }
  void SetSize(std::int64_t newSize) override;

  void Clear();
  Byte* Memory() { return data_.data(); }
  const Byte* Memory() const { return data_.data(); }
  std::int64_t Capacity() const { return static_cast<std::int64_t>(data_.size()); }
  void SetCapacity(std::int64_t capacity);

  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream);
  void LoadFromFile(const UString& fileName);
  void SaveToFile(const UString& fileName);

 private:
  std::vector<Byte> data_;  // capacity; the first size_ bytes are the content
  std::int64_t size_ = 0;
  std::int64_t pos_ = 0;
};

// File open modes as the run-time numbers them: an access mode plus a share mode.
constexpr Word fmCreate = 0xFF00;
constexpr Word fmOpenRead = 0x0000;
constexpr Word fmOpenWrite = 0x0001;
constexpr Word fmOpenReadWrite = 0x0002;
constexpr Word fmShareCompat = 0x0000;
constexpr Word fmShareExclusive = 0x0010;
constexpr Word fmShareDenyWrite = 0x0020;
constexpr Word fmShareDenyRead = 0x0030;
constexpr Word fmShareDenyNone = 0x0040;

// A stream over a file. fmCreate creates or truncates; the share bits are accepted and
// not enforced (the platform has no mandatory file locks).
class TFileStream : public TStream {
 public:
  TFileStream(const UString& fileName, Word mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  void SetSize(std::int64_t newSize) override;
  const UString& FileName() const { return fileName_; }

 private:
  int fd_ = -1;
  UString fileName_;
};

// File system helpers on UTF-16 names.
std::string FileNameToNative(const UString& fileName);
bool FileExists(const UString& fileName);
bool DirectoryExists(const UString& dirName);
bool DeleteFile(const UString& fileName);
