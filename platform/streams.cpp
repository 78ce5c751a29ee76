/*
 * Implements the stream helpers on top of three virtual primitives, Read, Write and Seek, which
 * each concrete stream supplies. TMemoryStream keeps a byte vector whose length is the capacity;
 * size_ marks how much of it is content, and pos_ is the cursor. TFileStream wraps a POSIX file
 * descriptor. ReadBuffer and WriteBuffer turn a short transfer into an exception, and CopyFrom and
 * LoadFromStream go through them, so a truncated source raises EReadError rather than giving
 * partial data. The free functions at the end query or remove paths through stat and unlink.
 */
#include "platform/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

// The current position is read before the seek to the end, so it can be restored afterwards; the
// caller's cursor is left unchanged.
std::int64_t TStream::GetSize() {
  const std::int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  const std::int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

// Streams without a resizable store inherit this and refuse any resize.
void TStream::SetSize(std::int64_t) { throw EStreamError(u"Stream size cannot be changed"); }

// A count of zero or less never calls Read, so an empty request cannot throw.
void TStream::ReadBuffer(void* buffer, std::int64_t count) {
  if (count > 0 && Read(buffer, count) != count) throw EReadError(u"Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
  if (count > 0 && Write(buffer, count) != count) throw EWriteError(u"Stream write error");
}

// Count 0 rewinds the source and copies all of it, so the source's current position is ignored in
// that case.
std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.GetSize();
  }
  // The chunk size is min(count, 1 MiB) + 1 bytes. For example, count 3145728 moves 1048577,
  // 1048577 and then 1048574 bytes.
  std::vector<Byte> buf(static_cast<std::size_t>(std::min<std::int64_t>(count, 1 << 20)) + 1);
  std::int64_t done = 0;
  while (done < count) {
    const std::int64_t n = std::min<std::int64_t>(count - done, static_cast<std::int64_t>(buf.size()));
    source.ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    done += n;
  }
  return done;
}

// --- TMemoryStream ---------------------------------------------------------

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
  // Seek may leave pos_ past size_, and reading there yields 0. Example: size 10, pos 7, count 5
  // copies 3 bytes.
  if (count <= 0 || pos_ >= size_) return 0;
  const std::int64_t n = std::min(count, size_ - pos_);
  std::memcpy(buffer, data_.data() + pos_, static_cast<std::size_t>(n));
  pos_ += n;
  return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0 || pos_ < 0) return 0;
  const std::int64_t end = pos_ + count;
  // Example: capacity 0 growing for 1 byte gives 256; capacity 1000 growing to end 1001 gives
  // 1756.
  if (end > Capacity()) {
    // grow geometrically so that appending byte by byte stays linear
    SetCapacity(std::max<std::int64_t>(end, Capacity() + Capacity() / 2 + 256));
  }
  // The copy comes after any growth, because resizing data_ can move its storage.
  std::memcpy(data_.data() + pos_, buffer, static_cast<std::size_t>(count));
  pos_ = end;
  // Writing inside the content overwrites it but never shortens it.
  size_ = std::max(size_, end);
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  switch (origin) {
    case TSeekOrigin::soBeginning: pos_ = offset; break;
    case TSeekOrigin::soCurrent: pos_ += offset; break;
    case TSeekOrigin::soEnd: pos_ = size_ + offset; break;
  }
  // Negative targets clamp to 0; targets past the end are kept, so a later Write extends the
  // stream from there.
  if (pos_ < 0) pos_ = 0;
  return pos_;
}

void TMemoryStream::SetCapacity(std::int64_t capacity) {
  // Capacity never drops below size_, so content is never cut off; growth zero-fills through
  // vector::resize.
  if (capacity < size_) capacity = size_;
  data_.resize(static_cast<std::size_t>(capacity));
}

void TMemoryStream::SetSize(std::int64_t newSize) {
  if (newSize < 0) newSize = 0;
  if (newSize > Capacity()) SetCapacity(newSize);
  // Only the bytes between the old and new size are zeroed, because bytes left from earlier,
  // larger content stay in data_.
  if (newSize > size_) std::memset(data_.data() + size_, 0, static_cast<std::size_t>(newSize - size_));
  size_ = newSize;
  if (pos_ > size_) pos_ = size_;
}

void TMemoryStream::Clear() {
  data_.clear();
  data_.shrink_to_fit();
  size_ = 0;
  pos_ = 0;
}

// Loads the whole source from its start, whatever its current position; a short read throws
// through ReadBuffer.
void TMemoryStream::LoadFromStream(TStream& stream) {
  stream.SetPosition(0);
  const std::int64_t n = stream.GetSize();
  SetSize(n);
  if (n > 0) stream.ReadBuffer(data_.data(), n);
  pos_ = 0;
}

// Writes only the first size_ bytes, not the spare capacity.
void TMemoryStream::SaveToStream(TStream& stream) { stream.WriteBuffer(data_.data(), size_); }

void TMemoryStream::LoadFromFile(const UString& fileName) {
  TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(f);
}

void TMemoryStream::SaveToFile(const UString& fileName) {
  TFileStream f(fileName, fmCreate);
  SaveToStream(f);
}

// --- TFileStream -----------------------------------------------------------

std::string FileNameToNative(const UString& fileName) { return UStringToUtf8(fileName); }

TFileStream::TFileStream(const UString& fileName, Word mode) : fileName_(fileName) {
  const std::string native = FileNameToNative(fileName);
  // A high byte equal to fmCreate selects create-or-truncate. Otherwise only the low two bits pick
  // the access mode and the share bits are ignored. Example: fmOpenRead | fmShareDenyWrite is
  // 0x0020, which opens O_RDONLY.
  if ((mode & 0xFF00) == fmCreate) {
    fd_ = ::open(native.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0)
      throw EFCreateError(u"Cannot create file \"" + fileName + u"\". " + Utf8ToUString(std::strerror(errno)));
    return;
  }
  int flags = O_RDONLY;
  if ((mode & 3) == fmOpenWrite) flags = O_WRONLY;
  if ((mode & 3) == fmOpenReadWrite) flags = O_RDWR;
  fd_ = ::open(native.c_str(), flags | O_CLOEXEC);
  if (fd_ < 0) throw EFOpenError(u"Cannot open file \"" + fileName + u"\". " + Utf8ToUString(std::strerror(errno)));
  struct stat st {};
  // open succeeds on a directory opened read-only, so fstat rejects it here. The descriptor is
  // closed before the throw, because the destructor does not run for a constructor that throws.
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw EFOpenError(u"Cannot open file \"" + fileName + u"\". Is a directory");
  }
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
  std::int64_t done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < count) {
    // Each call moves at most 1 GiB. An interrupted call is retried, and end of file or an error
    // stops the loop, so the returned count may fall short.
    const ssize_t n = ::read(fd_, p + done, static_cast<std::size_t>(std::min<std::int64_t>(count - done, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
  std::int64_t done = 0;
  auto* p = static_cast<const char*>(buffer);
  while (done < count) {
    const ssize_t n = ::write(fd_, p + done, static_cast<std::size_t>(std::min<std::int64_t>(count - done, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
  const off_t r = ::lseek(fd_, offset, whence);
  // Any lseek failure is reported as -1.
  return r < 0 ? -1 : r;
}

void TFileStream::SetSize(std::int64_t newSize) {
  if (::ftruncate(fd_, newSize) != 0) throw EStreamError(u"Cannot set the size of \"" + fileName_ + u"\"");
  // ftruncate does not move the file offset, so a cursor past the new end is pulled back.
  if (GetPosition() > newSize) SetPosition(newSize);
}

bool FileExists(const UString& fileName) {
  struct stat st {};
  return ::stat(FileNameToNative(fileName).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const UString& dirName) {
  struct stat st {};
  return ::stat(FileNameToNative(dirName).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(const UString& fileName) { return ::unlink(FileNameToNative(fileName).c_str()) == 0; }
