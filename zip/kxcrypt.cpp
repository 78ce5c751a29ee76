/*
 * Implements the two entry encryptions. The traditional scheme keeps three 32-bit keys seeded from
 * the password and advanced by every plaintext byte, behind an encrypted header whose last byte
 * checks the password. TAESCryptoTransform uses PBKDF2 to derive an AES key, an HMAC-SHA1 key and
 * a two-byte verifier from password and salt. It runs Rijndael in counter mode and authenticates
 * the ciphertext; its start block is salt plus verifier, and its end block is the cut HMAC.
 * KXCreateCryptDecryptor picks a decryptor whose calls must follow the stream: CheckPassword on
 * the start block, DecryptBuffer on the data, then IsDirItemCorrupted on the end block.
 */
#include "zip/kxcrypt.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Builds at compile time the byte-wise table of the reflected CRC-32 used by zip: entry i is byte
// i pushed through eight shift-and-xor steps.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

// One table-driven CRC step without the initial and final inversion, which the key schedule does
// not apply.
inline std::uint32_t CrcStep(std::uint32_t k, Byte c) { return kCrcTable[(k ^ c) & 0xFF] ^ (k >> 8); }

// Reads up to count bytes; what the stream lacks stays zero.
void ReadPadded(TStream& stream, Byte* buffer, std::size_t count) {
  // Zeroing first means a stream that ends early leaves trailing zeros rather than stale bytes;
  // the count read is not passed back.
  std::memset(buffer, 0, count);
  const std::int64_t n = stream.Read(buffer, static_cast<std::int64_t>(count));
  (void)n;
}

void Wipe(std::vector<Byte>& v) {
  // Contents are overwritten before clear(), because clear() keeps the storage and key material
  // would otherwise stay in it.
  std::fill(v.begin(), v.end(), Byte{0});
  v.clear();
}

}  // namespace

// ---- Traditional PKWARE encryption ---------------------------------------------------------

void TradCryptInitKeys(const RawBytes& password, TTradCryptKeys& keys) {
  keys.Key0 = 0x12345678u;
  keys.Key1 = 0x23456789u;
  keys.Key2 = 0x34567890u;
  for (char c : password) TradCryptUpdateKeys(static_cast<Byte>(c), keys);
}

void TradCryptUpdateKeys(Byte b, TTradCryptKeys& keys) {
  // Key0 takes a CRC step over the byte, Key1 adds Key0's low byte and takes a linear congruential
  // step modulo 2^32, and Key2 takes a CRC step over Key1's top byte.
  keys.Key0 = CrcStep(keys.Key0, b);
  keys.Key1 = (keys.Key1 + (keys.Key0 & 0xFF)) * 134775813u + 1u;
  keys.Key2 = CrcStep(keys.Key2, static_cast<Byte>(keys.Key1 >> 24));
}

Byte TradCryptStreamByte(const TTradCryptKeys& keys) {
  // Setting bit 1 and keeping 16 bits makes t at least 2; the stream byte is bits 8..15 of
  // t*(t^1), and that product fits in 32 bits.
  const std::uint32_t t = (keys.Key2 | 2u) & 0xFFFFu;
  return static_cast<Byte>((t * (t ^ 1u)) >> 8);
}

void TradCryptEncodeByte(Byte& b, TTradCryptKeys& keys) {
  const Byte p = b;
  // The keys advance with the plaintext byte p, as in decoding, so writer and reader stay in step.
  b = static_cast<Byte>(p ^ TradCryptStreamByte(keys));
  TradCryptUpdateKeys(p, keys);
}

void TradCryptEncodeRange(std::size_t count, std::size_t offset, Byte* buffer, TTradCryptKeys& keys) {
  for (std::size_t i = offset; i < offset + count; ++i) TradCryptEncodeByte(buffer[i], keys);
}

void TradCryptDecodeBuffer(Byte* buffer, std::size_t count, TTradCryptKeys& keys) {
  for (std::size_t i = 0; i < count; ++i) {
    const Byte p = static_cast<Byte>(buffer[i] ^ TradCryptStreamByte(keys));
    buffer[i] = p;
    TradCryptUpdateKeys(p, keys);
  }
}

void TradCryptDecodeHeader(const RawBytes& password, TTradCryptKeys& keys, Byte* header) {
  TradCryptInitKeys(password, keys);
  // Leaves the keys positioned after the header, ready for the entry data that follows.
  TradCryptDecodeBuffer(header, KXTradCryptHeaderSize, keys);
}

void TradCryptEncodeHeader(const RawBytes& password, std::uint32_t crc32, TTradCryptKeys& keys, Byte* header) {
  TradCryptInitKeys(password, keys);
  // Ten random bytes, then the two high CRC bytes: a crc32 of 0xAABBCCDD gives header[10] = 0xBB
  // and header[11] = 0xAA, the byte a reader compares.
  KXRandomBytes(header, 10);
  header[10] = static_cast<Byte>(crc32 >> 16);
  header[11] = static_cast<Byte>(crc32 >> 24);
  TradCryptEncodeRange(KXTradCryptHeaderSize, 0, header, keys);
}

// ---- TAESCryptoTransform ------------------------------------------------------------------------

TAESCryptoTransform::TAESCryptoTransform(std::int32_t strength, std::uint16_t cryptVersion,
                                         std::uint16_t actualCompMethod)
    : FPHash(FindHashDescriptorByName("SHA1")),
      FKeyLengthBytes(static_cast<std::uint16_t>(strength / 8)),
      FVersion(cryptVersion),
      FActualCompressionMethod(actualCompMethod) {}

TAESCryptoTransform::~TAESCryptoTransform() { Reset(); }

void TAESCryptoTransform::Reset() {
  // FKeyLengthBytes returns to 0, so CheckPassword refuses every password afterwards.
  std::fill(FPassword.begin(), FPassword.end(), '\0');
  FPassword.clear();
  FKeyLengthBytes = 0;
  Wipe(FHashKey);
  Wipe(FEncryptionKey);
  Wipe(FPasswordVerificationValue);
  Wipe(FDerivedVerifier);
  Wipe(FDerivedSalt);
  std::fill(FDerivedPassword.begin(), FDerivedPassword.end(), '\0');
  FDerivedPassword.clear();
  Wipe(FSaltValue);
  Wipe(FAuthenticationCode);
  FKeyGenerator.reset();
  FCryptor.reset();
  // The raw HMAC state and MAC are zeroed, and FHmacFinished is cleared so that a later end block
  // finalizes afresh.
  std::memset(&FHMAC_Context, 0, sizeof FHMAC_Context);
  std::memset(FMac, 0, sizeof FMac);
  FHmacFinished = false;
}

void TAESCryptoTransform::DeriveKeys() {
  // n is the key length in bytes (strength / 8: 16, 24 or 32), and the salt is n / 2 bytes long.
  const std::size_t n = FKeyLengthBytes;
  FKeyGenerator = std::make_unique<TPBKDF2>(FPassword, FSaltValue.data(), static_cast<std::int32_t>(n / 2),
                                            KeyIterations);
  // 2n + 2 bytes are split in three: for n = 32, bytes 0..31 are the AES key, 32..63 the HMAC key
  // and 64..65 the verifier.
  std::vector<Byte> derived = FKeyGenerator->GetKeyBytes(static_cast<std::int32_t>(2 * n + 2));
  FEncryptionKey.assign(derived.begin(), derived.begin() + static_cast<std::ptrdiff_t>(n));
  FHashKey.assign(derived.begin() + static_cast<std::ptrdiff_t>(n), derived.begin() + static_cast<std::ptrdiff_t>(2 * n));
  FDerivedVerifier.assign(derived.begin() + static_cast<std::ptrdiff_t>(2 * n), derived.end());
  // The pair is remembered so that DerivedFor can skip a second PBKDF2 run for the same password
  // and salt.
  FDerivedSalt = FSaltValue;
  FDerivedPassword = FPassword;
  // Reading keeps the verifier loaded from the entry; writing stores the derived one.
  if (FTransformMode == TCryptoTransformMode::Encryption) FPasswordVerificationValue = FDerivedVerifier;
  // The HMAC restarts with each derivation, so authentication covers only the data coded after it.
  HmacInit(FHMAC_Context, FPHash, FHashKey.data(), static_cast<std::uint16_t>(n));
  FHmacFinished = false;
  // The cipher is keyed with the n encryption-key bytes, then switched to counter mode, in which
  // encoding and decoding apply the same key stream.
  FCryptor = std::make_unique<TCipher_Rijndael>(&FEncryptionKey, static_cast<std::uint16_t>(n));
  FCryptor->SetMode(cmCTR);
  Wipe(derived);
}

void TAESCryptoTransform::GenerateKey(const RawBytes& password) {
  FPassword = password;
  FKeyGenerator.reset();
  const std::size_t saltLength = FKeyLengthBytes / 2u;
  if (FTransformMode == TCryptoTransformMode::Decryption) {
    // Reading derives from the entry's salt: before it is loaded there is nothing to derive.
    if (FSaltValue.size() != saltLength || saltLength == 0) return;
    if (!DerivedFor(password, FSaltValue)) DeriveKeys();
    return;
  }
  TPBKDF2 generator(password, static_cast<std::int32_t>(saltLength), KeyIterations);
  // For writing, the generator supplies a new salt of n / 2 bytes, and the keys are derived at
  // once.
  FSaltValue = generator.GetSaltValue();
  DeriveKeys();
}

bool TAESCryptoTransform::DerivedFor(const RawBytes& password, const std::vector<Byte>& salt) const {
  // The keys count as current only for the same password and salt, and only when a full two-byte
  // verifier came out of the derivation.
  return Keyed() && FDerivedPassword == password && FDerivedSalt == salt && FDerivedVerifier.size() == 2;
}

bool TAESCryptoTransform::CheckPassword(const RawBytes& password, const TDirItem& item) {
  const std::size_t n = FKeyLengthBytes;
  if (n == 0 || FPasswordVerificationValue.size() != 2) return false;
  // The keys of this password and salt are derived already: their verifier answers.
  if (DerivedFor(password, FSaltValue)) return FDerivedVerifier == FPasswordVerificationValue;
  // A separate derivation decides, comparing derived bytes 2n and 2n+1 with the stored verifier
  // without touching the transform's keys.
  TPBKDF2 generator(password, FSaltValue.data(), static_cast<std::int32_t>(std::min(FSaltValue.size(), n / 2)),
                    KeyIterations);
  std::vector<Byte> derived = generator.GetKeyBytes(static_cast<std::int32_t>(2 * n + 2));
  const bool right = derived[2 * n] == FPasswordVerificationValue[0] && derived[2 * n + 1] == FPasswordVerificationValue[1];
  Wipe(derived);
  return right;
}

std::int32_t TAESCryptoTransform::EncryptBuffer(const Byte* inputBuffer, std::int32_t inputOffset,
                                                std::int32_t inputCount, Byte* outputBuffer,
                                                std::int32_t outputOffset) {
  if (inputCount <= 0) return 0;
  Byte* out = outputBuffer + outputOffset;
  // Counter mode runs on across calls, so consecutive buffers form one key stream; the HMAC is fed
  // the ciphertext just written.
  FCryptor->EncodeBuffer(inputBuffer + inputOffset, out, static_cast<std::size_t>(inputCount));
  HmacUpdate(FHMAC_Context, out, inputCount);
  return inputCount;
}

std::int32_t TAESCryptoTransform::DecryptBuffer(const Byte* inputBuffer, std::int32_t inputOffset,
                                                std::int32_t inputCount, Byte* outputBuffer,
                                                std::int32_t outputOffset) {
  if (inputCount <= 0) return 0;
  // The HMAC reads the ciphertext before decoding, because input and output may be one buffer (as
  // in TKXAesEntryDecryptor) that holds plaintext afterwards.
  HmacUpdate(FHMAC_Context, inputBuffer + inputOffset, inputCount);
  FCryptor->DecodeBuffer(inputBuffer + inputOffset, outputBuffer + outputOffset, static_cast<std::size_t>(inputCount));
  return inputCount;
}

std::vector<Byte> TAESCryptoTransform::GetFileStorageStartBlock() {
  // Salt, then the two verifier bytes: 18 bytes for a 256-bit key.
  std::vector<Byte> block(FSaltValue);
  block.insert(block.end(), FPasswordVerificationValue.begin(), FPasswordVerificationValue.end());
  return block;
}

void TAESCryptoTransform::LoadFileStorageStartBlock(TStream& stream, std::int64_t offset) {
  if (offset != 0) stream.Seek(offset, TSeekOrigin::soCurrent);
  FSaltValue.assign(FKeyLengthBytes / 2u, 0);
  // The salt is read before derivation because derivation needs it.
  ReadPadded(stream, FSaltValue.data(), FSaltValue.size());
  if (!DerivedFor(FPassword, FSaltValue)) DeriveKeys();
  FPasswordVerificationValue.assign(2, 0);
  // In decryption mode DeriveKeys leaves the verifier alone, so it holds the stored bytes read
  // here.
  ReadPadded(stream, FPasswordVerificationValue.data(), 2);
}

std::vector<Byte> TAESCryptoTransform::GetFileStorageEndBlock() {
  if (FVersion == 1) return {};
  // Finalizing once and caching the MAC lets this method and IsDirItemCorrupted both use it, in
  // either order.
  if (!FHmacFinished) {
    HmacFinal(FHMAC_Context, FMac);
    FHmacFinished = true;
  }
  FAuthenticationCode.assign(FMac, FMac + FAuthenticationCodeSize);
  return FAuthenticationCode;
}

void TAESCryptoTransform::LoadFileStorageEndBlock(TStream& stream, std::int64_t offset) {
  if (FVersion == 1) return;
  if (offset != 0) stream.Seek(offset, TSeekOrigin::soCurrent);
  FAuthenticationCode.assign(static_cast<std::size_t>(FAuthenticationCodeSize), 0);
  const std::int64_t n = stream.Read(FAuthenticationCode.data(), FAuthenticationCodeSize);
  // A code cut short by the end of the archive cannot match.
  if (n != FAuthenticationCodeSize) FAuthenticationCode.clear();
}

bool TAESCryptoTransform::IsDirItemCorrupted(const TDirItem& item, std::uint32_t crc32) {
  if (FVersion == 1) return item.CentralDir.crc32 != crc32;
  // Without keys no MAC was computed, so the entry counts as corrupted.
  if (!Keyed()) return true;
  if (!FHmacFinished) {
    HmacFinal(FHMAC_Context, FMac);
    FHmacFinished = true;
  }
  // A stored code that is missing or short (cleared on a short read) fails outright rather than
  // being compared in part.
  if (FAuthenticationCode.size() != static_cast<std::size_t>(FAuthenticationCodeSize)) return true;
  return std::memcmp(FMac, FAuthenticationCode.data(), FAuthenticationCode.size()) != 0;
}

TKXExtraFieldDataBlock TAESCryptoTransform::GetExtraFieldData() {
  TKXExtraFieldDataBlock block;
  block.headerID = KXAesExtraID;
  block.dataSize = 7;
  // Strength codes 1, 2 and 3 stand for 16, 24 and 32 key bytes; any other length also yields 3.
  const Byte strength = FKeyLengthBytes == 16 ? 1 : FKeyLengthBytes == 24 ? 2 : 3;
  // Version 2, method 8 and 256 bits give 02 00 41 45 03 08 00: the version and the method are
  // little-endian, with two fixed vendor bytes between them.
  block.pData = {static_cast<Byte>(FVersion & 0xFF), static_cast<Byte>(FVersion >> 8), 0x41, 0x45, strength,
                 static_cast<Byte>(FActualCompressionMethod & 0xFF), static_cast<Byte>(FActualCompressionMethod >> 8)};
  return block;
}

// ---- Decryptors of extraction ----------------------------------------------------------------

namespace {

class TKXTradEntryDecryptor : public TKXEntryDecryptor {
 public:
  explicit TKXTradEntryDecryptor(const TDirItem& item) {
    const auto& cd = item.CentralDir;
    // With a data descriptor the writer knew no CRC yet: the header checks the time.
    FCheck = (cd.genPurposeFlag & 8) ? static_cast<Byte>(cd.lastModTime >> 8) : static_cast<Byte>(cd.crc32 >> 24);
    FCrc = cd.crc32;
  }
  std::int64_t StartBlockSize() const override { return KXTradCryptHeaderSize; }
  std::int64_t EndBlockSize() const override { return 0; }
  bool CheckPassword(TStream& stream, const RawBytes& password) override {
    Byte header[KXTradCryptHeaderSize];
    if (stream.Read(header, KXTradCryptHeaderSize) != KXTradCryptHeaderSize) return false;
    TradCryptDecodeHeader(password, FKeys, header);
    // Only the last decoded header byte is compared; the keys now stand after the header, ready
    // for the data.
    return header[11] == FCheck;
  }
  void DecryptBuffer(Byte* data, std::size_t count) override { TradCryptDecodeBuffer(data, count, FKeys); }
  bool IsDirItemCorrupted(TStream&, std::uint32_t crc) override { return crc != FCrc; }

 private:
  TTradCryptKeys FKeys;
  Byte FCheck = 0;
  std::uint32_t FCrc = 0;
};

// The AE vendor version in the entry's 0x9901 block; 2 when the block has none.
std::uint16_t AesVendorVersion(const TDirItem& item) {
  // The first AES extra block with at least two data bytes gives the version, read little-endian.
  for (const TKXExtraFieldDataBlock& b : item.ExtraFields)
    if (b.headerID == KXAesExtraID && b.pData.size() >= 2)
      return static_cast<std::uint16_t>(b.pData[0] | b.pData[1] << 8);
  return 2;
}

// Entries of both vendor versions carry the authentication code behind the data, so the
// transform always reads as version 2. An AE-1 entry also stores the CRC-32 of its content,
// which is checked as well; AE-2 writers may leave it 0, so there the code alone decides.
class TKXAesEntryDecryptor : public TKXEntryDecryptor {
 public:
  TKXAesEntryDecryptor(const TDirItem& item, std::int32_t bits)
      : FItem(item), FTransform(bits, 2, item.CompressionMethod), FCheckCrc(AesVendorVersion(item) == 1) {
    FTransform.Initialize(TCryptoTransformMode::Decryption, FItem);
  }
  std::int64_t StartBlockSize() const override {
    return FTransform.GetFileStorageStartBlockSize();
  }
  std::int64_t EndBlockSize() const override {
    return FTransform.GetFileStorageEndBlockSize();
  }
  // One key derivation per password: from the salt that the start block holds.
  bool CheckPassword(TStream& stream, const RawBytes& password) override {
    // GenerateKey runs only for the first password or a changed one; in decryption mode it derives
    // only when a salt is already loaded.
    if (!FKeyed || password != FTransform.GetPassword()) {
      FTransform.GenerateKey(password);
      FKeyed = true;
    }
    // Reads the salt and the verifier, deriving here when GenerateKey could not, so the stream
    // must stand at the start block on every call.
    FTransform.LoadFileStorageStartBlock(stream, 0);
    return FTransform.CheckPassword(password, FItem);
  }
  void DecryptBuffer(Byte* data, std::size_t count) override {
    // The archiver's chunks are far below 2 GiB; split anyway to keep the counts exact.
    constexpr std::size_t kMax = 1u << 30;
    while (count > 0) {
      // For example, 3 GiB goes through three calls, and the counter-mode position carries across
      // them.
      const std::size_t n = std::min(count, kMax);
      FTransform.DecryptBuffer(data, 0, static_cast<std::int32_t>(n), data, 0);
      data += n;
      count -= n;
    }
  }
  bool IsDirItemCorrupted(TStream& stream, std::uint32_t crc) override {
    // The end block is read at the current position, so this call must come after the data has
    // been read through.
    FTransform.LoadFileStorageEndBlock(stream, 0);
    const bool codeFails = FTransform.IsDirItemCorrupted(FItem, crc);
    // The MAC must match; for AE-1 the content's CRC must also equal the stored CRC.
    return codeFails || (FCheckCrc && crc != FItem.CentralDir.crc32);
  }

 private:
  TDirItem FItem;
  mutable TAESCryptoTransform FTransform;  // the size queries are not const
  bool FCheckCrc;
  bool FKeyed = false;
};

}  // namespace

std::unique_ptr<TKXEntryDecryptor> KXCreateCryptDecryptor(const TDirItem& item) {
  // Only entries below KXOtherFormatVersion with one of the three AES algorithms get the AES
  // decryptor; all others fall back to the traditional one.
  if (item.CentralDir.extractVersion < KXOtherFormatVersion) {
    switch (item.KXEncryptionAlgorithm) {
      case caAES_128: return std::make_unique<TKXAesEntryDecryptor>(item, 128);
      case caAES_192: return std::make_unique<TKXAesEntryDecryptor>(item, 192);
      case caAES_256: return std::make_unique<TKXAesEntryDecryptor>(item, 256);
      default: break;
    }
  }
  return std::make_unique<TKXTradEntryDecryptor>(item);
}
