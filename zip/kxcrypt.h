// Encryption of one archive entry: PKWARE's traditional scheme (a key record of three
// 32-bit words) and WinZip AES (AE-1/AE-2) through TAESCryptoTransform, plus the
// decryptors that extraction drives (see zip/kxentrydecryptor.h).
//
// Entry data of an encrypted entry:
//   traditional: 12-byte encrypted header, then the encrypted compressed bytes;
//   AES (key of n = 16, 24 or 32 bytes): salt (n/2 bytes) and 2-byte password verifier in
//   plain, the compressed bytes in AES counter mode, then a 10-byte authentication code
//   (HMAC-SHA1 over the ciphertext, cut to 10 bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/classes.h"
#include "platform/streams.h"
#include "platform/ustring.h"
#include "zip/kxcipher.h"
#include "zip/kxdirmanager.h"
#include "zip/kxentrydecryptor.h"
#include "zip/kxhash.h"

// ---- Traditional PKWARE encryption ---------------------------------------------------------

struct TTradCryptKeys {
  std::uint32_t Key0 = 0;
  std::uint32_t Key1 = 0;
  std::uint32_t Key2 = 0;
};

constexpr int KXTradCryptHeaderSize = 12;

// The initial keys 0x12345678, 0x23456789, 0x34567890 updated with every password byte.
void TradCryptInitKeys(const RawBytes& password, TTradCryptKeys& keys);
void TradCryptUpdateKeys(Byte b, TTradCryptKeys& keys);
Byte TradCryptStreamByte(const TTradCryptKeys& keys);
void TradCryptEncodeByte(Byte& b, TTradCryptKeys& keys);
// Encrypts Count bytes of Buffer from Offset on, in place.
void TradCryptEncodeRange(std::size_t count, std::size_t offset, Byte* buffer, TTradCryptKeys& keys);
// Decrypts the first Count bytes of Buffer in place.
void TradCryptDecodeBuffer(Byte* buffer, std::size_t count, TTradCryptKeys& keys);
// Initialises the keys from the password and decrypts the 12 header bytes in place; the
// keys are then ready for the data.
void TradCryptDecodeHeader(const RawBytes& password, TTradCryptKeys& keys, Byte* header);
// Writer side: initialises the keys from the password and makes the encrypted 12-byte
// header of an entry with this CRC-32 (ten random bytes, then bits 16-23 and 24-31 of the
// CRC); the keys are then ready for the data.
void TradCryptEncodeHeader(const RawBytes& password, std::uint32_t crc32, TTradCryptKeys& keys, Byte* header);

// ---- Crypto transforms ---------------------------------------------------------------------------

enum class TCryptoTransformMode { Encryption, Decryption };

class TKXCryptoTransform : public TObject {
 public:
  virtual void GenerateKey(const RawBytes& password) = 0;
  virtual bool CheckPassword(const RawBytes& password, const TDirItem& item) = 0;
  virtual std::vector<Byte> GetKey() = 0;
  virtual RawBytes GetPassword() = 0;
  virtual void Initialize(TCryptoTransformMode mode, const TDirItem& item) { FTransformMode = mode; }
  virtual void Reset() = 0;
  virtual std::int32_t DecryptBuffer(const Byte* inputBuffer, std::int32_t inputOffset, std::int32_t inputCount,
                                     Byte* outputBuffer, std::int32_t outputOffset) = 0;
  virtual std::int32_t EncryptBuffer(const Byte* inputBuffer, std::int32_t inputOffset, std::int32_t inputCount,
                                     Byte* outputBuffer, std::int32_t outputOffset) = 0;
  virtual std::vector<Byte> GetFileStorageStartBlock() = 0;
  virtual void LoadFileStorageStartBlock(TStream& stream, std::int64_t offset) = 0;
  virtual std::int32_t GetFileStorageStartBlockSize() = 0;
  // Empty when the scheme has no end block.
  virtual std::vector<Byte> GetFileStorageEndBlock() = 0;
  virtual void LoadFileStorageEndBlock(TStream& stream, std::int64_t offset) = 0;
  virtual std::int32_t GetFileStorageEndBlockSize() = 0;
  virtual bool IsDirItemCorrupted(const TDirItem& item, std::uint32_t crc32) = 0;
  virtual TKXExtraFieldDataBlock GetExtraFieldData() = 0;

  TCryptoTransformMode GetTransformMode() const { return FTransformMode; }

 protected:
  TCryptoTransformMode FTransformMode = TCryptoTransformMode::Encryption;
};

// WinZip AES for one entry: PBKDF2-HMAC-SHA1 (1000 iterations) derives the AES key, the
// HMAC key and the password verifier from the password and the salt; the data runs
// through AES in counter mode and HMAC-SHA1 over the ciphertext.
class TAESCryptoTransform : public TKXCryptoTransform {
 public:
  static constexpr std::int32_t KeyIterations = 1000;

  // strength: key bits (128, 192 or 256); cryptVersion: the AE vendor version.
  TAESCryptoTransform(std::int32_t strength, std::uint16_t cryptVersion, std::uint16_t actualCompMethod);
  ~TAESCryptoTransform() override;
  TAESCryptoTransform(const TAESCryptoTransform&) = delete;
  TAESCryptoTransform& operator=(const TAESCryptoTransform&) = delete;

  // Writing: a fresh random salt and the keys. Reading: the keys from the loaded salt, or
  // only the password while no salt is loaded yet (LoadFileStorageStartBlock derives then).
  void GenerateKey(const RawBytes& password) override;
  // Whether the password and the current salt derive the stored verifier; the keys of the
  // transform stay as they are.
  bool CheckPassword(const RawBytes& password, const TDirItem& item) override;
  std::vector<Byte> GetKey() override { return FEncryptionKey; }
  RawBytes GetPassword() override { return FPassword; }
  void Reset() override;
  std::int32_t DecryptBuffer(const Byte* inputBuffer, std::int32_t inputOffset, std::int32_t inputCount,
                             Byte* outputBuffer, std::int32_t outputOffset) override;
  std::int32_t EncryptBuffer(const Byte* inputBuffer, std::int32_t inputOffset, std::int32_t inputCount,
                             Byte* outputBuffer, std::int32_t outputOffset) override;
  // Salt, then verifier.
  std::vector<Byte> GetFileStorageStartBlock() override;
  // Reads the salt, derives the keys from the password and that salt, then reads the
  // stored verifier.
  void LoadFileStorageStartBlock(TStream& stream, std::int64_t offset) override;
  std::int32_t GetFileStorageStartBlockSize() override { return FKeyLengthBytes / 2 + 2; }
  std::vector<Byte> GetFileStorageEndBlock() override;
  void LoadFileStorageEndBlock(TStream& stream, std::int64_t offset) override;
  std::int32_t GetFileStorageEndBlockSize() override { return FVersion == 1 ? 0 : FAuthenticationCodeSize; }
  // Vendor version 1: the CRC decides; otherwise the authentication code.
  bool IsDirItemCorrupted(const TDirItem& item, std::uint32_t crc32) override;
  // The 0x9901 block: vendor version, "AE", strength, actual compression method.
  TKXExtraFieldDataBlock GetExtraFieldData() override;

  std::uint16_t GetKeyLengthBytes() const { return FKeyLengthBytes; }
  const std::vector<Byte>& GetSaltValue() const { return FSaltValue; }
  const std::vector<Byte>& GetPasswordVerificationValue() const { return FPasswordVerificationValue; }

 private:
  void DeriveKeys();
  bool Keyed() const { return FCryptor != nullptr; }
  // The keys in use were derived from this password and salt.
  bool DerivedFor(const RawBytes& password, const std::vector<Byte>& salt) const;

  std::unique_ptr<TPBKDF2> FKeyGenerator;
  THMAC_Context FHMAC_Context{};
  bool FHmacFinished = false;
  Byte FMac[64] = {};
  PHashDesc FPHash;
  std::unique_ptr<TCipher_Rijndael> FCryptor;
  std::uint16_t FKeyLengthBytes;
  std::vector<Byte> FHashKey;
  std::vector<Byte> FEncryptionKey;
  std::vector<Byte> FPasswordVerificationValue;  // writing: derived; reading: as stored
  std::vector<Byte> FDerivedVerifier;
  std::vector<Byte> FDerivedSalt;
  RawBytes FDerivedPassword;
  std::vector<Byte> FSaltValue;
  std::vector<Byte> FAuthenticationCode;
  RawBytes FPassword;
  std::uint16_t FVersion;
  std::uint16_t FActualCompressionMethod;
  std::int32_t FAuthenticationCodeSize = 10;
};

// The decryptor that extraction uses for an encrypted entry: WinZip AES when the entry
// carries an AES strength (and is not of the component's other format), else the
// traditional scheme.
std::unique_ptr<TKXEntryDecryptor> KXCreateCryptDecryptor(const TDirItem& item);
