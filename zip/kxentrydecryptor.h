// Where an encrypted entry's data is decrypted during extraction. The archiver asks
// KXCreateEntryDecryptor for one object per encrypted entry and drives it:
//
//   1. StartBlockSize()/EndBlockSize(): the bytes of the encryption header in front of the
//      data and of the trailer behind it (the archiver takes them off the compressed size).
//   2. CheckPassword(stream, password), with the stream at the first byte of the header,
//      once per attempt: reads the header and tells whether the password opens the entry.
//      After a True answer the object is ready to decrypt the data that follows.
//   3. DecryptBuffer(data, count) for every chunk of data, in order.
//   4. For AES entries only, IsDirItemCorrupted(stream, crc) with the stream at the first
//      byte of the trailer: reads it and tells whether the entry failed its check (the
//      archiver compares the CRC itself for the traditional scheme).
//
// Without support for an entry's scheme the factory returns nullptr; the archiver then
// offers the entry to OnPassword, which can only skip it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/streams.h"
#include "platform/ustring.h"

struct TDirItem;
class TKXBaseArchiver;

class TKXEntryDecryptor {
 public:
  virtual ~TKXEntryDecryptor() = default;
  virtual std::int64_t StartBlockSize() const = 0;
  virtual std::int64_t EndBlockSize() const = 0;
  virtual bool CheckPassword(TStream& stream, const RawBytes& password) = 0;
  virtual void DecryptBuffer(Byte* data, std::size_t count) = 0;
  virtual bool IsDirItemCorrupted(TStream& stream, std::uint32_t crc) = 0;
};

// The decryptor for an encrypted entry (flag bit 0), or nullptr when its scheme is not
// supported. The archiver passes itself for the compression method and other settings.
std::unique_ptr<TKXEntryDecryptor> KXCreateEntryDecryptor(const TDirItem& item, TKXBaseArchiver& archiver);
