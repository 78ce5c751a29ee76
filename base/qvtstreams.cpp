/*
 * Implements the streams declared beside it. The text stream reads and writes a caller's byte text
 * at one position that Read, Write and Seek share. The queue hands bytes out in the order they
 * were written and frees each block once it is read. The contiguous buffer grows in whole steps
 * and keeps position <= size <= capacity. Its variant maps every byte it reads through CryptByte,
 * and IsCryptFile picks the file names that need it.
 */
#include "base/qvtstreams.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>


// ---- string streams ------------------------------------------------------------------

std::int64_t QVTStringStreamBase::Read(void* buffer, std::int64_t count) {
  // A null text, a count of zero or less, or a position at or past the end reads nothing and
  // leaves the position as it is.
  if (psString == nullptr || count <= 0) return 0;
  const auto len = static_cast<std::int64_t>(psString->size());
  if (liPosition < 0 || liPosition >= len) return 0;
  // Reads stop at the end of the text: with 10 bytes, position 7 and count 5, n = 3 and the
  // position becomes 10.
  const std::int64_t n = std::min(count, len - liPosition);
  std::memcpy(buffer, psString->data() + liPosition, static_cast<std::size_t>(n));
  liPosition += n;
  return n;
}

std::int64_t QVTStringStreamBase::Write(const void* buffer, std::int64_t count) {
  if (psString == nullptr || count <= 0 || liPosition < 0) return 0;
  // Resizing to position + count grows the text and also drops what followed: a 10-byte text
  // written with 2 bytes at position 3 ends up 5 bytes long.
  psString->resize(static_cast<std::size_t>(liPosition + count));
  std::memcpy(psString->data() + liPosition, buffer, static_cast<std::size_t>(count));
  liPosition += count;
  return count;
}

std::int64_t QVTStringStreamBase::Seek(std::int64_t offset, TSeekOrigin origin) {
  if (psString == nullptr) return 0;
  const auto len = static_cast<std::int64_t>(psString->size());
  switch (origin) {
    case TSeekOrigin::soBeginning: liPosition = offset; break;
    case TSeekOrigin::soCurrent: liPosition += offset; break;
    case TSeekOrigin::soEnd: liPosition = len - offset; break;
  }
  // A seek from the end by more than the length lands at 0, and a negative offset from the end
  // lands at the end.
  liPosition = std::clamp<std::int64_t>(liPosition, 0, len);
  return liPosition;
}

std::int64_t QVTStringStreamBase::GetSize() {
  return psString == nullptr ? 0 : static_cast<std::int64_t>(psString->size());
}

void QVTStringStreamBase::SetSize(std::int64_t newSize) {
  if (psString == nullptr || newSize < 0) return;
  psString->resize(static_cast<std::size_t>(newSize));
  if (liPosition > newSize) liPosition = newSize;
}

// ---- QVTMemStream --------------------------------------------------------------------

QVTMemStreamItem::~QVTMemStreamItem() { std::free(psBuffer); }

QVTMemStream::~QVTMemStream() {
  while (obFirst != nullptr) {
    QVTMemStreamItem* next = obFirst->obNext;
    delete obFirst;
    obFirst = next;
  }
}

std::int64_t QVTMemStream::Read(void* buffer, std::int64_t count) {
  auto* out = static_cast<Byte*>(buffer);
  std::int64_t done = 0;
  while (done < count && obFirst != nullptr) {
    const std::int64_t rest = obFirst->liCount - liOffset;
    const std::int64_t wanted = count - done;
    // When the front block holds more than is still wanted, only part of it is copied and liOffset
    // moves on. Otherwise the block is copied whole and freed. Blocks of 3 and 5 bytes read with
    // count 4: the first gives 3 and is freed, the second gives 1 and leaves liOffset at 1.
    if (rest > wanted) {
      std::memcpy(out + done, obFirst->psBuffer + liOffset, static_cast<std::size_t>(wanted));
      liOffset += wanted;
      done += wanted;
    } else {
      if (rest > 0) std::memcpy(out + done, obFirst->psBuffer + liOffset, static_cast<std::size_t>(rest));
      done += rest;
      QVTMemStreamItem* used = obFirst;
      obFirst = used->obNext;
      // An emptied queue clears obLast too, so the next Write starts a new chain at obFirst.
      if (obFirst == nullptr) obLast = nullptr;
      delete used;
      liOffset = 0;
    }
  }
  return done;
}

std::int64_t QVTMemStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  auto* item = new QVTMemStreamItem;
  item->psBuffer = static_cast<Byte*>(std::malloc(static_cast<std::size_t>(count)));
  if (item->psBuffer == nullptr) {
    // The item is deleted before the throw so that the failed block is not left behind.
    delete item;
    throw EOutOfMemory(u"Out of memory");
  }
  std::memcpy(item->psBuffer, buffer, static_cast<std::size_t>(count));
  item->liCount = count;
  if (obLast != nullptr) {
    obLast->obNext = item;
  } else {
    obFirst = item;
  }
  obLast = item;
  // liPos only grows; reads never lower it, so Seek reports the total written, not what is left.
  liPos += count;
  return count;
}

std::int64_t QVTMemStream::Seek(std::int64_t, TSeekOrigin) { return liPos; }

// ---- QVTMemoryStream -----------------------------------------------------------------

QVTMemoryStream::~QVTMemoryStream() { std::free(FMemory); }

void QVTMemoryStream::SetCapacity(std::int64_t newCapacity) {
  if (newCapacity < 0) newCapacity = 0;
  constexpr std::int64_t kStep = 8192;
  if (newCapacity > 0 && newCapacity != FSize) {
    // Rounds up to whole steps unless the request equals the size, which asks for an exact fit:
    // 10000 becomes 16384.
    newCapacity = (newCapacity + kStep - 1) / kStep * kStep;
  }
  if (newCapacity == FCapacity) return;
  if (newCapacity == 0) {
    std::free(FMemory);
    FMemory = nullptr;
  } else {
    // realloc keeps the old block on failure, so the throw leaves memory, size and position
    // unchanged.
    void* grown = std::realloc(FMemory, static_cast<std::size_t>(newCapacity));
    if (grown == nullptr) {
      throw EStreamError(U8("Expandieren des Speicher-Stream wegen Speichermangel nicht möglich"));
    }
    FMemory = static_cast<Byte*>(grown);
  }
  FCapacity = newCapacity;
  if (FSize > FCapacity) FSize = FCapacity;
  if (FPosition > FSize) FPosition = FSize;
}

void QVTMemoryStream::SetSize(std::int64_t newSize) {
  if (newSize < 0) return;
  const std::int64_t oldSize = FSize;
  // SetCapacity runs before the zero fill because it may move the buffer.
  if (newSize > FCapacity) SetCapacity(newSize);
  // bytes that become part of the content without being written read as zero
  if (newSize > oldSize) std::memset(FMemory + oldSize, 0, static_cast<std::size_t>(newSize - oldSize));
  FSize = newSize;
  if (FPosition > FSize) FPosition = FSize;
}

std::int64_t QVTMemoryStream::Read(void* buffer, std::int64_t count) {
  if (FPosition < 0 || count < 0) return 0;
  const std::int64_t n = std::min(count, FSize - FPosition);
  if (n <= 0) return 0;
  std::memcpy(buffer, FMemory + FPosition, static_cast<std::size_t>(n));
  FPosition += n;
  return n;
}

std::int64_t QVTMemoryStream::Write(const void* buffer, std::int64_t count) {
  if (FPosition < 0 || count < 0) return 0;
  if (count == 0) return 0;
  const std::int64_t end = FPosition + count;
  if (end > FSize) {
    if (end > FCapacity) SetCapacity(end);
    // After a Seek past the end, the gap from the old size to the position is zero-filled before
    // the write.
    if (FPosition > FSize) std::memset(FMemory + FSize, 0, static_cast<std::size_t>(FPosition - FSize));
    FSize = end;
  }
  std::memcpy(FMemory + FPosition, buffer, static_cast<std::size_t>(count));
  FPosition = end;
  return count;
}

std::int64_t QVTMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  switch (origin) {
    case TSeekOrigin::soBeginning: FPosition = offset; break;
    case TSeekOrigin::soCurrent: FPosition += offset; break;
    case TSeekOrigin::soEnd: FPosition = FSize - offset; break;
  }
  // Any position is kept, even a negative one or one past the size; Read and Write check it.
  return FPosition;
}

// ---- descrambling reader -------------------------------------------------------------

namespace {
// Builds a table of CryptByte for every byte value at compile time, so that Read maps each byte
// with one lookup.
constexpr std::array<Byte, 256> MakeCryptTable() {
  std::array<Byte, 256> t{};
  for (int i = 0; i < 256; ++i) t[static_cast<std::size_t>(i)] = CryptByte(static_cast<Byte>(i));
  return t;
}
constexpr std::array<Byte, 256> kCryptTable = MakeCryptTable();
}  // namespace

std::int64_t TQVTMemoryStreamCryptReader::Read(void* buffer, std::int64_t count) {
  const std::int64_t n = QVTMemoryStream::Read(buffer, count);
  auto* p = static_cast<Byte*>(buffer);
  // Only the n bytes actually read are mapped, in the caller's buffer.
  for (std::int64_t i = 0; i < n; ++i) p[i] = kCryptTable[p[i]];
  return n;
}

bool IsCryptFile(const UString& FileName) {
  const std::size_t dot = FileName.find_last_of(u".\\/:");
  // The last dot, backslash, slash or colon is found; if it is not a dot, the last part of the
  // name has no extension, so a.b\c does not match.
  if (dot == UString::npos || FileName[dot] != u'.') return false;
  UString ext = FileName.substr(dot);
  for (char16_t& c : ext) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return ext == u".beo";
}
