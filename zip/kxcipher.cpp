/*
 * Encodes, decodes, hashes and scrambles bytes through chained protection objects, with MD4 and
 * RipeMD256 digests and Rijndael in several feedback modes. TProtection holds an optional inner
 * protection that each StartCoding, CodeChunk and FinishCoding also runs: on encoding the inner
 * one goes first, on decoding it goes last, so layers come off in reverse. CodeBuffer, CodeStream,
 * CodeFile and CodeString drive those three steps in order and always finish a started run, even
 * on failure. TCipher builds the modes on EncodeBlock and DecodeBlock; TCipher_Rijndael supplies
 * them from tables computed at start-up or from the processor's AES instructions. Process-wide
 * registries map cipher classes to "name=description" texts and format numbers to string formats.
 */
#include "zip/kxcipher.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

#include "platform/rtl.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Compiled in only on x86 targets; whether the instructions are really used is decided at run time
// by kAesNi and RijndaelUseHardware.
#define KX_AES_HARDWARE 1
#endif

TProtectionProgressEvent ProtectionProgress;
// When set, a Rijndael key longer than 32 bytes raises an error instead of being cut to 32 bytes.
bool StrictKeySize = false;
// Checked on every block call, so switching it takes effect at once, even for a cipher already
// keyed; both paths use round keys built by the same Init.
bool RijndaelUseHardware = true;

namespace {

[[noreturn]] void NotImplemented(const char16_t* text) { throw Exception(text); }

// The global handler gets the protection both as sender and as the object; CodeStream calls it
// with (0, size) at the start, after each chunk and with (0, 0) at the end.
void ReportProgress(TProtection* protection, std::int64_t current, std::int64_t maximum) {
  if (ProtectionProgress) ProtectionProgress(protection, protection, current, maximum);
}

// The shift count must lie between 1 and 31; the digests here use counts from 3 to 19.
inline std::uint32_t Rol(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline std::uint32_t LoadLE32(const Byte* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void StoreLE32(Byte* p, std::uint32_t v) {
  p[0] = static_cast<Byte>(v);
  p[1] = static_cast<Byte>(v >> 8);
  p[2] = static_cast<Byte>(v >> 16);
  p[3] = static_cast<Byte>(v >> 24);
}

// AES words are loaded big-endian, so byte 0 of a block is the high byte of its first word, as the
// T-tables expect.
inline std::uint32_t LoadBE32(const Byte* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

inline void StoreBE32(Byte* p, std::uint32_t v) {
  p[0] = static_cast<Byte>(v >> 24);
  p[1] = static_cast<Byte>(v >> 16);
  p[2] = static_cast<Byte>(v >> 8);
  p[3] = static_cast<Byte>(v);
}

// ---- AES tables (computed at compile time) -----------------------------------------------

constexpr Byte GMul(Byte a, Byte b) {
  Byte r = 0;
  while (b != 0) {
    if (b & 1) r ^= a;
    a = static_cast<Byte>((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
    b >>= 1;
  }
  return r;
}

struct TAesTables {
  Byte S[256] = {};
  Byte Si[256] = {};
  std::uint32_t Te[4][256] = {};
  std::uint32_t Td[4][256] = {};
};

constexpr std::uint32_t Ror(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Builds the forward and inverse S-boxes from field inverses plus an affine step, then the four
// rotated encryption and decryption T-tables from them.
constexpr TAesTables MakeAesTables() {
  TAesTables t;
  // Powers and logarithms of the generator 3 give the multiplicative inverses.
  Byte exp[256] = {};
  Byte log[256] = {};
  Byte p = 1;
  for (int i = 0; i < 255; ++i) {
    exp[i] = p;
    log[p] = static_cast<Byte>(i);
    // Multiplies p by 3 (p xor 2p), so exp walks through every non-zero byte exactly once over the
    // 255 steps.
    p = static_cast<Byte>(p ^ ((p << 1) ^ ((p & 0x80) ? 0x1B : 0)));
  }
  for (int x = 0; x < 256; ++x) {
    // Field inverse through the logarithms: exp[255 - log x] times x gives exp[255 mod 255], which
    // is 1; zero has no inverse and maps to 0.
    const Byte inv = x == 0 ? 0 : exp[(255 - log[x]) % 255];
    Byte s = inv;
    Byte r = inv;
    // Affine step: four left rotations of the inverse are xored in, then the constant; for x = 0
    // this gives 0x63, and for x = 1 it gives 1^2^4^8^0x10^0x63 = 0x7C.
    for (int i = 0; i < 4; ++i) {
      r = static_cast<Byte>((r << 1) | (r >> 7));
      s ^= r;
    }
    s ^= 0x63;
    t.S[x] = s;
    t.Si[s] = static_cast<Byte>(x);
  }
  for (int x = 0; x < 256; ++x) {
    const Byte s = t.S[x];
    // Encryption column for S-box value s, high byte first: 2s, s, s, 3s, which is one MixColumns
    // column already applied to the substituted byte.
    const std::uint32_t e = (static_cast<std::uint32_t>(GMul(s, 2)) << 24) | (static_cast<std::uint32_t>(s) << 16) |
                            (static_cast<std::uint32_t>(s) << 8) | GMul(s, 3);
    const Byte si = t.Si[x];
    // Decryption column for the inverse S-box value, with the InvMixColumns factors 14, 9, 13, 11
    // from high byte to low.
    const std::uint32_t d = (static_cast<std::uint32_t>(GMul(si, 14)) << 24) |
                            (static_cast<std::uint32_t>(GMul(si, 9)) << 16) |
                            (static_cast<std::uint32_t>(GMul(si, 13)) << 8) | GMul(si, 11);
    for (int k = 0; k < 4; ++k) {
      // Table k is table 0 rotated right by 8k bits, so each input byte position of a round finds
      // its column in its own table.
      t.Te[k][x] = k == 0 ? e : Ror(e, 8 * k);
      t.Td[k][x] = k == 0 ? d : Ror(d, 8 * k);
    }
  }
  return t;
}

// Built once at start-up (too much work for every compiler's constant evaluation).
const TAesTables kAes = MakeAesTables();

// ---- AES instructions of the processor ------------------------------------------------------

#ifdef KX_AES_HARDWARE
// rk: the round keys as bytes in FIPS-197 order, rounds + 1 blocks of 16.
__attribute__((target("aes,sse2"))) void AesNiEncrypt(const Byte* rk, int rounds, Byte* block) {
  // Round key r starts at byte 16r of rk; unaligned loads make any alignment of the key area
  // acceptable.
  const auto key = [rk](int r) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(rk + 16 * r)); };
  __m128i s = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block)), key(0));
  // Rounds 1 to rounds-1 include MixColumns; the last round uses aesenclast, which leaves it out,
  // as the cipher requires.
  for (int r = 1; r < rounds; ++r) s = _mm_aesenc_si128(s, key(r));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(block), _mm_aesenclast_si128(s, key(rounds)));
}

// rk: the round keys of the equivalent inverse cipher, in the order they are used.
__attribute__((target("aes,sse2"))) void AesNiDecrypt(const Byte* rk, int rounds, Byte* block) {
  const auto key = [rk](int r) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(rk + 16 * r)); };
  __m128i s = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block)), key(0));
  // aesdec expects round keys already passed through InvMixColumns, which is why the key area
  // after byte 240 holds the equivalent inverse keys.
  for (int r = 1; r < rounds; ++r) s = _mm_aesdec_si128(s, key(r));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(block), _mm_aesdeclast_si128(s, key(rounds)));
}

// Eight blocks at a time: the rounds of independent blocks overlap in the pipeline.
__attribute__((target("aes,sse2"))) void AesNiEncryptBlocks(const Byte* rk, int rounds, Byte* blocks, std::size_t n) {
  const auto key = [rk](int r) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(rk + 16 * r)); };
  auto* p = reinterpret_cast<__m128i*>(blocks);
  while (n >= 8) {
    const __m128i k0 = key(0);
    __m128i s0 = _mm_xor_si128(_mm_loadu_si128(p + 0), k0);
    __m128i s1 = _mm_xor_si128(_mm_loadu_si128(p + 1), k0);
    __m128i s2 = _mm_xor_si128(_mm_loadu_si128(p + 2), k0);
    __m128i s3 = _mm_xor_si128(_mm_loadu_si128(p + 3), k0);
    __m128i s4 = _mm_xor_si128(_mm_loadu_si128(p + 4), k0);
    __m128i s5 = _mm_xor_si128(_mm_loadu_si128(p + 5), k0);
    __m128i s6 = _mm_xor_si128(_mm_loadu_si128(p + 6), k0);
    __m128i s7 = _mm_xor_si128(_mm_loadu_si128(p + 7), k0);
    for (int r = 1; r < rounds; ++r) {
      const __m128i k = key(r);
      s0 = _mm_aesenc_si128(s0, k);
      s1 = _mm_aesenc_si128(s1, k);
      s2 = _mm_aesenc_si128(s2, k);
      s3 = _mm_aesenc_si128(s3, k);
      s4 = _mm_aesenc_si128(s4, k);
      s5 = _mm_aesenc_si128(s5, k);
      s6 = _mm_aesenc_si128(s6, k);
      s7 = _mm_aesenc_si128(s7, k);
    }
    const __m128i kl = key(rounds);
    _mm_storeu_si128(p + 0, _mm_aesenclast_si128(s0, kl));
    _mm_storeu_si128(p + 1, _mm_aesenclast_si128(s1, kl));
    _mm_storeu_si128(p + 2, _mm_aesenclast_si128(s2, kl));
    _mm_storeu_si128(p + 3, _mm_aesenclast_si128(s3, kl));
    _mm_storeu_si128(p + 4, _mm_aesenclast_si128(s4, kl));
    _mm_storeu_si128(p + 5, _mm_aesenclast_si128(s5, kl));
    _mm_storeu_si128(p + 6, _mm_aesenclast_si128(s6, kl));
    _mm_storeu_si128(p + 7, _mm_aesenclast_si128(s7, kl));
    p += 8;
    n -= 8;
  }
  // Blocks left over after the groups of eight go one at a time; for example, 11 blocks give one
  // group of eight and three single calls.
  for (; n > 0; --n, ++p) AesNiEncrypt(rk, rounds, reinterpret_cast<Byte*>(p));
}

// Evaluated once during static initialisation; on other targets it is a constant false and the
// table code is always used.
const bool kAesNi = __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse2");
#else
const bool kAesNi = false;
#endif

// ---- Class records -----------------------------------------------------------------------

std::unique_ptr<THash> CreateMD4() { return std::make_unique<THash_MD4>(); }
std::unique_ptr<THash> CreateRipeMD256() { return std::make_unique<THash_RipeMD256>(); }
const THashClassRec kMD4Class = {u"THash_MD4", &CreateMD4};
const THashClassRec kRipeMD256Class = {u"THash_RipeMD256", &CreateRipeMD256};

std::unique_ptr<TCipher> CreateRijndael(std::vector<Byte>* key, std::uint16_t keyLength) {
  return std::make_unique<TCipher_Rijndael>(key, keyLength);
}
const TCipherClassRec kRijndaelClass = {u"TCipher_Rijndael", &CreateRijndael};

}  // namespace

// ---- TProtection ---------------------------------------------------------------------------

TProtection::TProtection(std::shared_ptr<TProtection> aProtection) {
  // Every action starts enabled; the checks in the CodeChunk overrides use FActions to skip
  // disabled ones.
  FActions = AllPActions();
  SetProtection(std::move(aProtection));
}

TProtection::~TProtection() = default;

void TProtection::SetProtection(std::shared_ptr<TProtection> value) {
  // Walks the proposed chain through each inner protection; finding this object anywhere in it
  // would make coding recurse without end, so the change is refused and the old chain kept.
  if (value == FProtection) return;
  for (const TProtection* p = value.get(); p != nullptr; p = p->FProtection.get()) {
    if (p == this) throw EProtection(u"Circular Protection detected, Protection Object is invalid.");
  }
  FProtection = std::move(value);
}

void TProtection::StartCoding(TPAction action) {
  if (FProtection) FProtection->StartCoding(action);
}

void TProtection::FinishCoding(TPAction action) {
  if (FProtection) FProtection->FinishCoding(action);
}

void TProtection::CodeChunk(void* buffer, std::int32_t size, TPAction action) {
  if (FProtection) FProtection->CodeChunk(buffer, size, action);
}

// FinishCoding runs on failure too, so a cipher's feedback and a hash's state are reset before the
// exception goes on.
std::int32_t TProtection::CodeBuffer(void* buffer, std::int32_t bufferSize, TPAction action) {
  StartCoding(action);
  try {
    CodeChunk(buffer, bufferSize, action);
  } catch (...) {
    FinishCoding(action);
    throw;
  }
  FinishCoding(action);
  return bufferSize;
}

// A null destination codes the source in place; a negative size means the whole stream from
// position 0, otherwise coding starts at the current positions.
void TProtection::CodeStream(TStream* source, TStream* dest, std::int64_t dataSize, TPAction action) {
  if (source == nullptr) return;
  if (dest == nullptr) dest = source;
  if (dataSize < 0) {
    dataSize = source->GetSize();
    source->SetPosition(0);
  }
  StartCoding(action);
  ReportProgress(this, 0, dataSize);
  constexpr std::int64_t kBufSize = 4096;
  std::vector<Byte> buf(kBufSize);
  const auto finish = [&]() {
    ReportProgress(this, 0, 0);
    buf.clear();
    buf.shrink_to_fit();
    FinishCoding(action);
  };
  try {
    std::int64_t left = dataSize;
    // A digest only reads, so no positions are saved and nothing is written back.
    if (action == paCalc) {
      while (left > 0) {
        const std::int64_t n = source->Read(buf.data(), std::min(left, kBufSize));
        if (n <= 0) break;
        CodeChunk(buf.data(), static_cast<std::int32_t>(n), action);
        left -= n;
        ReportProgress(this, dataSize - left, dataSize);
      }
    } else {
      // Both positions are kept and restored around each chunk, because source and destination may
      // be the same stream; in place over 10000 bytes, chunks of 4096, 4096 and 1808 bytes are
      // each read and written back at the offset they came from.
      std::int64_t srcPos = source->GetPosition();
      std::int64_t dstPos = dest->GetPosition();
      while (left > 0) {
        source->SetPosition(srcPos);
        const std::int64_t n = source->Read(buf.data(), std::min(left, kBufSize));
        if (n <= 0) break;
        srcPos = source->GetPosition();
        CodeChunk(buf.data(), static_cast<std::int32_t>(n), action);
        dest->SetPosition(dstPos);
        dest->WriteBuffer(buf.data(), n);
        dstPos = dest->GetPosition();
        left -= n;
        ReportProgress(this, dataSize - left, dataSize);
      }
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void TProtection::CodeFile(const UString& source, const UString& dest, TPAction action) {
  // Separate files are used when the destination is non-blank and differs from the source ignoring
  // case, and always for a digest, which only reads and never opens the destination.
  const bool separate = (!SameText(source, dest) && !Trim(dest).empty()) || action == paCalc;
  if (separate) {
    TFileStream src(source, fmOpenRead | fmShareDenyNone);
    if (action == paCalc) {
      CodeStream(&src, &src, -1, action);
      return;
    }
    TFileStream dst(dest, fmCreate);
    CodeStream(&src, &dst, -1, action);
    // Cuts the destination to the bytes written, so an existing longer file keeps no old tail.
    dst.SetSize(dst.GetPosition());
  } else {
    TFileStream src(source, fmOpenReadWrite);
    CodeStream(&src, &src, -1, action);
  }
}

// Decoding first turns the formatted text back into bytes and then decodes them; encoding codes a
// copy of the source and then formats the result. An empty source gives an empty result without
// any coding.
RawBytes TProtection::CodeString(const RawBytes& source, TPAction action, std::int32_t format) {
  if (source.empty()) return RawBytes();
  if (action == paDecode) {
    RawBytes data = DecodeFromFormat(source.data(), static_cast<std::int32_t>(source.size()), format);
    if (!data.empty()) CodeBuffer(data.data(), static_cast<std::int32_t>(data.size()), action);
    return data;
  }
  RawBytes data = source;
  CodeBuffer(data.data(), static_cast<std::int32_t>(data.size()), action);
  return EncodeToFormat(data.data(), static_cast<std::int32_t>(data.size()), format);
}

// ---- THash -----------------------------------------------------------------------------------

THash::~THash() = default;

void THash::ReferenceData() { NotImplemented(u"Not implemented 14"); }

const Byte* THash::DigestKey() { NotImplemented(u"Not implemented 14"); }

// Every run starts from a fresh digest state, whatever the action.
void THash::StartCoding(TPAction action) {
  Init();
  if (action == paWipe) NotImplemented(u"Not implemented 12");
  TProtection::StartCoding(action);
}

// After a digest run the finished digest is left for DigestKey; after any other action the state
// is reset, so nothing of the coded data stays in it.
void THash::FinishCoding(TPAction action) {
  TProtection::FinishCoding(action);
  if (action == paCalc) Done();
  else Init();
}

// The inner protection runs before this hash on encoding and after it on decoding, so stacked
// layers undo in reverse order.
void THash::CodeChunk(void* buffer, std::int32_t size, TPAction action) {
  if (action != paDecode) TProtection::CodeChunk(buffer, size, action);
  if (FActions.test(action) && buffer != nullptr && size > 0) {
    Byte* p = static_cast<Byte*>(buffer);
    const std::int32_t c = DigestKeySize();
    switch (action) {
      case paCalc:
        Calc(p, size);
        break;
      case paScramble:
      case paWipe:
        if (c <= 0) break;
        // Scrambling replaces each piece of DigestKeySize bytes (the last may be shorter) with the
        // start of the digest obtained after feeding that piece into the running state.
        for (std::int32_t off = 0; off < size; off += c) {
          const std::int32_t n = std::min(c, size - off);
          Calc(p + off, n);
          Done();
          std::memcpy(p + off, DigestKey(), static_cast<std::size_t>(n));
        }
        break;
      case paEncode:
      case paDecode:
        if (c <= 0) break;
        // Key stream: for each piece the current digest is fed back into the hash and finalised,
        // and its bytes are xored onto the data. The stream never depends on the data, so encoding
        // and decoding are the same operation.
        for (std::int32_t off = 0; off < size; off += c) {
          const std::int32_t n = std::min(c, size - off);
          Byte digest[64];
          std::memcpy(digest, DigestKey(), static_cast<std::size_t>(c));
          Calc(digest, c);
          Done();
          const Byte* d = DigestKey();
          for (std::int32_t i = 0; i < n; ++i) p[off + i] ^= d[i];
        }
        break;
    }
  }
  if (action == paDecode) TProtection::CodeChunk(buffer, size, action);
}

// ---- THash_MD4 -------------------------------------------------------------------------------

THash_MD4::THash_MD4() { Init(); }

THash_MD4::~THash_MD4() { ClearDigest(); }

THashClass THash_MD4::Class() { return &kMD4Class; }

void THash_MD4::ClearDigest() {
  std::memset(FDigest, 0, sizeof FDigest);
  std::memset(FDigestBytes, 0, sizeof FDigestBytes);
}

void THash_MD4::ReferenceData() { NotImplemented(u"Not implemented 28"); }

// Resets the partial block and the byte count along with the chaining values.
void THash_MD4::Init() {
  std::memset(FBuffer, 0, sizeof FBuffer);
  static constexpr std::uint32_t kInit[10] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u,
                                              0x76543210u, 0xFEDCBA98u, 0x89ABCDEFu, 0x01234567u, 0x3C2D1E0Fu};
  std::memcpy(FDigest, kInit, sizeof FDigest);
  FCount = 0;
}

// FCount counts every byte fed in, and its low 6 bits give the fill level of the pending block;
// for example, with 60 bytes pending, 10 more bytes complete the block with 4, transform it and
// leave 6 pending.
void THash_MD4::Calc(const void* data, std::int32_t dataSize) {
  if (data == nullptr || dataSize <= 0) return;
  const Byte* p = static_cast<const Byte*>(data);
  std::size_t index = FCount & 63;
  FCount += static_cast<std::uint32_t>(dataSize);
  std::size_t left = static_cast<std::size_t>(dataSize);
  while (left > 0) {
    const std::size_t take = std::min(left, 64 - index);
    std::memcpy(FBuffer + index, p, take);
    index += take;
    p += take;
    left -= take;
    if (index == 64) {
      TransformBlock(FBuffer);
      index = 0;
    }
  }
}

// Pads with 0x80 and zeros, then puts the bit length little-endian in the last 8 bytes of the
// block.
void THash_MD4::Done() {
  std::size_t index = FCount & 63;
  FBuffer[index++] = 0x80;
  std::memset(FBuffer + index, 0, 64 - index);
  // With more than 56 bytes used after the 0x80 there is no room for the length, so this block is
  // transformed and the length goes into a further, zeroed block; 60 pending bytes, for example,
  // take two transforms here.
  if (index > 56) {
    TransformBlock(FBuffer);
    std::memset(FBuffer, 0, sizeof FBuffer);
  }
  // The byte count is widened before multiplying by 8, so the high length word receives the top
  // three bits of the count.
  const std::uint64_t bits = static_cast<std::uint64_t>(FCount) * 8u;
  StoreLE32(FBuffer + 56, static_cast<std::uint32_t>(bits));
  StoreLE32(FBuffer + 60, static_cast<std::uint32_t>(bits >> 32));
  TransformBlock(FBuffer);
  std::memset(FBuffer, 0, sizeof FBuffer);
}

const Byte* THash_MD4::DigestKey() {
  // Serialises the chaining words little-endian into the byte digest that DigestKey returns.
  for (int i = 0; i < 10; ++i) StoreLE32(FDigestBytes + 4 * i, FDigest[i]);
  return FDigestBytes;
}

void THash_MD4::TransformBlock(const Byte* block) {
  std::uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLE32(block + 4 * i);
  std::uint32_t a = FDigest[0], b = FDigest[1], c = FDigest[2], d = FDigest[3];
  const auto f = [](std::uint32_t x1, std::uint32_t y, std::uint32_t z) { return (x1 & y) | (~x1 & z); };
  const auto g = [](std::uint32_t x1, std::uint32_t y, std::uint32_t z) { return (x1 & y) | (x1 & z) | (y & z); };
  const auto h = [](std::uint32_t x1, std::uint32_t y, std::uint32_t z) { return x1 ^ y ^ z; };
  static constexpr int s1[4] = {3, 7, 11, 19};
  static constexpr int s2[4] = {3, 5, 9, 13};
  static constexpr int s3[4] = {3, 9, 11, 15};
  static constexpr int k2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
  static constexpr int k3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  std::uint32_t* v[4] = {&a, &b, &c, &d};
  for (int i = 0; i < 16; ++i) {
    // The index arithmetic rotates the roles of the four registers: step 0 updates a from b, c, d;
    // step 1 updates d from a, b, c; step 2 c; step 3 b, and so on.
    std::uint32_t& t = *v[(4 - i % 4) % 4];
    t = Rol(t + f(*v[(5 - i % 4) % 4], *v[(6 - i % 4) % 4], *v[(7 - i % 4) % 4]) + x[i], s1[i % 4]);
  }
  for (int i = 0; i < 16; ++i) {
    std::uint32_t& t = *v[(4 - i % 4) % 4];
    // The second round reads the message words down the columns of a 4×4 layout; the third takes
    // them in the order given by k3.
    t = Rol(t + g(*v[(5 - i % 4) % 4], *v[(6 - i % 4) % 4], *v[(7 - i % 4) % 4]) + x[k2[i]] + 0x5A827999u, s2[i % 4]);
  }
  for (int i = 0; i < 16; ++i) {
    std::uint32_t& t = *v[(4 - i % 4) % 4];
    t = Rol(t + h(*v[(5 - i % 4) % 4], *v[(6 - i % 4) % 4], *v[(7 - i % 4) % 4]) + x[k3[i]] + 0x6ED9EBA1u, s3[i % 4]);
  }
  // Only the first four chaining words take part in MD4's compression.
  FDigest[0] += a;
  FDigest[1] += b;
  FDigest[2] += c;
  FDigest[3] += d;
}

// ---- THash_RipeMD256 ---------------------------------------------------------------------------

THashClass THash_RipeMD256::Class() { return &kRipeMD256Class; }

void THash_RipeMD256::ReferenceData() { NotImplemented(u"Not implemented 31"); }

void THash_RipeMD256::Init() {
  // The base Init clears the buffer and count; this one then loads the eight starting words of the
  // two parallel lines.
  THash_MD4::Init();
  static constexpr std::uint32_t kInit[8] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u,
                                             0x76543210u, 0xFEDCBA98u, 0x89ABCDEFu, 0x01234567u};
  std::memcpy(FDigest, kInit, sizeof kInit);
}

void THash_RipeMD256::TransformBlock(const Byte* block) {
  static constexpr int r[64] = {0,  1,  2,  3, 4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                7,  4,  13, 1, 10, 6,  15, 3,  12, 0,  9,  5,  2,  14, 11, 8,
                                3,  10, 14, 4, 9,  15, 8,  1,  2,  7,  0,  6,  13, 11, 5,  12,
                                1,  9,  11, 10, 0, 8,  12, 4,  13, 3,  7,  15, 14, 5,  6,  2};
  static constexpr int rr[64] = {5,  14, 7,  0,  9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12,
                                 6,  11, 3,  7,  0, 13, 5,  10, 14, 15, 8,  12, 4,  9,  1,  2,
                                 15, 5,  1,  3,  7, 14, 6,  9,  11, 8,  12, 2,  10, 0,  4,  13,
                                 8,  6,  4,  1,  3, 11, 15, 0,  5,  12, 2,  13, 9,  7,  10, 14};
  static constexpr int s[64] = {11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,
                                7,  6,  8,  13, 11, 9,  7,  15, 7,  12, 15, 9,  11, 7,  13, 12,
                                11, 13, 6,  7,  14, 9,  13, 15, 14, 8,  13, 6,  5,  12, 7,  5,
                                11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,  8,  6,  5,  12};
  static constexpr int ss[64] = {8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,
                                 9,  13, 15, 7,  12, 8,  9,  11, 7,  7,  12, 7,  6,  15, 13, 11,
                                 9,  7,  15, 11, 8,  6,  6,  14, 12, 13, 5,  14, 13, 13, 7,  5,
                                 15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,  12, 5,  15, 8};
  static constexpr std::uint32_t kl[4] = {0x00000000u, 0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu};
  static constexpr std::uint32_t kr[4] = {0x50A28BE6u, 0x5C4DD124u, 0x6D703EF3u, 0x00000000u};
  // The four boolean functions are selected by index; the left line uses them in order 0 to 3 and
  // the right line in order 3 to 0.
  const auto fn = [](int j, std::uint32_t x, std::uint32_t y, std::uint32_t z) -> std::uint32_t {
    switch (j) {
      case 0: return x ^ y ^ z;
      case 1: return (x & y) | (~x & z);
      case 2: return (x | ~y) ^ z;
      default: return (x & z) | (y & ~z);
    }
  };
  std::uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLE32(block + 4 * i);
  std::uint32_t a = FDigest[0], b = FDigest[1], c = FDigest[2], d = FDigest[3];
  std::uint32_t a2 = FDigest[4], b2 = FDigest[5], c2 = FDigest[6], d2 = FDigest[7];
  // Two independent lines run over the same block with different message orders, shifts and
  // constants; after each of the four rounds one register is exchanged between them: a after the
  // first, b after the second, c after the third, d after the last.
  for (int round = 0; round < 4; ++round) {
    for (int i = 16 * round; i < 16 * (round + 1); ++i) {
      std::uint32_t t = Rol(a + fn(round, b, c, d) + x[r[i]] + kl[round], s[i]);
      a = d;
      d = c;
      c = b;
      b = t;
      t = Rol(a2 + fn(3 - round, b2, c2, d2) + x[rr[i]] + kr[round], ss[i]);
      a2 = d2;
      d2 = c2;
      c2 = b2;
      b2 = t;
    }
    switch (round) {
      case 0: std::swap(a, a2); break;
      case 1: std::swap(b, b2); break;
      case 2: std::swap(c, c2); break;
      default: std::swap(d, d2); break;
    }
  }
  // Each line adds into its own four chaining words; the two halves are not combined, which gives
  // the 256-bit digest.
  FDigest[0] += a;
  FDigest[1] += b;
  FDigest[2] += c;
  FDigest[3] += d;
  FDigest[4] += a2;
  FDigest[5] += b2;
  FDigest[6] += c2;
  FDigest[7] += d2;
}

// ---- TCipher -----------------------------------------------------------------------------------

TCipher::TCipher(std::int32_t bufSize, std::int32_t keySize, std::int32_t userSize)
    : FKeySize(keySize), FBufSize(bufSize), FUserSize(userSize) {
  const auto b = static_cast<std::size_t>(bufSize);
  FBuffer.resize(b);
  FVector.resize(b);
  FFeedback.resize(b);
  FUser.resize(static_cast<std::size_t>(userSize));
  ctrMode_EncryptionBlock.resize(b);
  ctrMode_Nonce.resize(b);
  // Protect is called by name: the class's own version while the object is built.
  TCipher::Protect();
  // A position of one full block makes the first counter-mode byte generate a new key-stream
  // block.
  ctrMode_Position = bufSize;
}

TCipher::~TCipher() { TCipher::Protect(); }

THash* TCipher::GetHash() {
  // The hash object is created on first use from the hash class, which defaults to RipeMD256 when
  // none is set.
  if (!FHash) FHash = GetHashClass()->Create();
  return FHash.get();
}

THashClass TCipher::GetHashClass() const { return FHashClass != nullptr ? FHashClass : THash_RipeMD256::Class(); }

void TCipher::SetHashClass(THashClass value) {
  // A null class means the default; changing the class drops the current hash object, so the next
  // GetHash creates one of the new class.
  if (value == nullptr) value = THash_RipeMD256::Class();
  if (value == GetHashClass()) return;
  FHash.reset();
  FHashClass = value;
}

void TCipher::SetFlag(int index, bool value) {
  const std::uint32_t bit = 1u << index;
  if (value) FFlags |= bit;
  else FFlags &= ~bit;
}

void TCipher::SetVector(const Byte* iVector) {
  // Without an explicit vector the current vector is encrypted in place; right after Protect that
  // vector is all 0xFF bytes. The feedback always restarts from the new vector.
  if (iVector != nullptr) std::memcpy(FVector.data(), iVector, FVector.size());
  else EncodeBlock(FVector.data());
  FFeedback = FVector;
  SetFlag(1, true);
}

void TCipher::ReferenceData() { NotImplemented(u"Not implemented 14"); }

void TCipher::Done() {
  // Puts the last feedback into FBuffer and restarts the chain from the vector, so the next run
  // begins where a freshly keyed cipher would.
  if (FFeedback != FVector) {
    FBuffer = FFeedback;
    FFeedback = FVector;
  }
}

void TCipher::Protect() {
  // Clears flags 0 and 1; InitKey sets flag 0 and SetVector flag 1.
  SetFlag(0, false);
  SetFlag(1, false);
  // Each buffer is overwritten with several patterns; the vector and feedback end as 0xFF bytes,
  // the buffer and key area as zeros, and the counter as zeros.
  for (Byte fill : {Byte{0xAA}, Byte{0x55}, Byte{0xFF}}) {
    std::fill(FVector.begin(), FVector.end(), fill);
    std::fill(FFeedback.begin(), FFeedback.end(), fill);
  }
  for (Byte fill : {Byte{0xAA}, Byte{0x55}, Byte{0x00}}) {
    std::fill(FBuffer.begin(), FBuffer.end(), fill);
    std::fill(FUser.begin(), FUser.end(), fill);
  }
  std::fill(ctrMode_Nonce.begin(), ctrMode_Nonce.end(), Byte{0});
}

void TCipher::InitKey(std::vector<Byte>& key, std::uint16_t keyLength, const Byte* iVector) {
  // Uses at most the first keyLength bytes of the vector, and at most FKeySize of those as key
  // material.
  const std::size_t length = std::min<std::size_t>(keyLength, key.size());
  Init(key.data(), std::min<std::int32_t>(static_cast<std::int32_t>(length), FKeySize), iVector);
  std::vector<Byte> encoded(length);
  // The freshly keyed cipher encrypts the key bytes themselves; the caller's vector is zeroed and
  // then replaced by that ciphertext, which has the shortened length when keyLength is below the
  // vector's size.
  EncodeBuffer(key.data(), encoded.data(), length);
  std::fill(key.begin(), key.end(), Byte{0});
  key = std::move(encoded);
  // Restarts the feedback from the vector, so the encryption of the key leaves no trace in the
  // chain.
  Done();
  SetFlag(0, true);
}

void TCipher::CheckInitialized() const {
  if (!Initialized())
    throw ECipherException(errNotInitialized,
                           Format(u"%s is not initialized call Init() or InitKey() before.", {ClassName()}));
}

// Encrypts the feedback into FBuffer, which the byte-wise modes and the tail steps use as key
// stream.
void TCipher::EncryptedFeedback() {
  std::memcpy(FBuffer.data(), FFeedback.data(), FBuffer.size());
  EncodeBlock(FBuffer.data());
}

// The default encrypts block after block; Rijndael overrides it to run eight blocks at once on the
// AES instructions.
void TCipher::EncodeBlocks(Byte* blocks, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) EncodeBlock(blocks + i * static_cast<std::size_t>(FBufSize));
}

void TCipher::CtrCode(const Byte* src, Byte* dst, std::size_t count) {
  const auto b = static_cast<std::size_t>(FBufSize);
  // Whole blocks from a block border on: the key stream of several counters in one call.
  constexpr std::size_t kBatch = 8;
  // The batch path is taken only at a block border with at least one whole block left, and the key
  // stream does not depend on the data, so batching gives the same bytes as the loop below.
  if (b == 16 && static_cast<std::size_t>(ctrMode_Position) >= b && count >= b) {
    alignas(16) Byte stream[kBatch * 16];
    while (count >= b) {
      const std::size_t n = std::min(kBatch, count / b);
      for (std::size_t k = 0; k < n; ++k) {
        // Same counter step as the loop below; with a 16-byte block the first 8 bytes always
        // exist.
        for (std::size_t i = 0; i < 8; ++i) {
          if (++ctrMode_Nonce[i] != 0) break;
        }
        std::memcpy(stream + k * b, ctrMode_Nonce.data(), b);
      }
      EncodeBlocks(stream, n);
      for (std::size_t i = 0; i < n * b; ++i) dst[i] = static_cast<Byte>(src[i] ^ stream[i]);
      // Keeps the last key-stream block while the position stays at one full block, so the byte
      // loop starts a new block next.
      std::memcpy(ctrMode_EncryptionBlock.data(), stream + (n - 1) * b, b);
      src += n * b;
      dst += n * b;
      count -= n * b;
    }
    std::memset(stream, 0, sizeof stream);
  }
  // For example, 40 bytes at a border with 16-byte blocks: the batch handles 2 blocks (32 bytes);
  // here the counter steps once more, a new block is encrypted, 8 bytes are used and the position
  // is left at 8 for the next call.
  while (count > 0) {
    if (static_cast<std::size_t>(ctrMode_Position) >= b) {
      // The counter block counts little-endian over its first 8 bytes.
      for (std::size_t i = 0; i < std::min<std::size_t>(8, b); ++i) {
        if (++ctrMode_Nonce[i] != 0) break;
      }
      std::memcpy(ctrMode_EncryptionBlock.data(), ctrMode_Nonce.data(), b);
      EncodeBlock(ctrMode_EncryptionBlock.data());
      ctrMode_Position = 0;
    }
    const std::size_t pos = static_cast<std::size_t>(ctrMode_Position);
    const std::size_t n = std::min(count, b - pos);
    const Byte* k = ctrMode_EncryptionBlock.data() + pos;
    for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<Byte>(src[i] ^ k[i]);
    ctrMode_Position += static_cast<std::int32_t>(n);
    src += n;
    dst += n;
    count -= n;
  }
}

void TCipher::EncodeBuffer(const void* source, void* dest, std::size_t dataSize) {
  CheckInitialized();
  const Byte* s = static_cast<const Byte*>(source);
  Byte* d = static_cast<Byte*>(dest);
  const auto b = static_cast<std::size_t>(FBufSize);
  Byte* f = FFeedback.data();
  Byte* k = FBuffer.data();
  const std::size_t whole = dataSize - dataSize % b;
  const std::size_t tail = dataSize % b;

  // The tail of the CTS, CBC and their MAC modes: K = E(F), F = F xor K (and C = P xor K).
  const auto codeTail = [&](const Byte* in, Byte* out) {
    EncryptedFeedback();
    if (out != nullptr) {
      for (std::size_t i = 0; i < tail; ++i) out[i] = static_cast<Byte>(in[i] ^ k[i]);
    }
    for (std::size_t i = 0; i < b; ++i) f[i] ^= k[i];
  };

  // Modes are chosen by FMode; only CTR and the byte-wise modes accept any length, and ECB raises
  // unless the data is a whole number of blocks.
  switch (FMode) {
    case cmCTS:
    case cmCBC:
    case cmCTSMAC:
    case cmCBCMAC: {
      const bool mac = FMode == cmCTSMAC || FMode == cmCBCMAC;
      const bool cts = FMode == cmCTS || FMode == cmCTSMAC;
      // Each block: K = E(P xor F). CBC then chains F = K; CTS xors K into F, so the feedback
      // keeps every earlier ciphertext block. MAC modes write no output and only build up the
      // feedback.
      for (std::size_t off = 0; off < whole; off += b) {
        for (std::size_t i = 0; i < b; ++i) k[i] = static_cast<Byte>(s[off + i] ^ f[i]);
        EncodeBlock(k);
        if (!mac) std::memcpy(d + off, k, b);
        if (cts) {
          for (std::size_t i = 0; i < b; ++i) f[i] ^= k[i];
        } else {
          std::memcpy(f, k, b);
        }
      }
      // A partial last block is coded as a stream from E(F); the MAC modes pass null, so only the
      // feedback changes.
      if (tail > 0) codeTail(s + whole, mac ? nullptr : d + whole);
      break;
    }
    case cmCFB:
    case cmOFB:
    case cmCFBMAC:
      // One whole-block encryption per byte: only k[0] is used, and the feedback shifts left by a
      // byte, taking in the ciphertext byte (CFB and CFB-MAC) or the key-stream byte (OFB).
      for (std::size_t i = 0; i < dataSize; ++i) {
        EncryptedFeedback();
        const Byte p = s[i];
        const Byte c = static_cast<Byte>(p ^ k[0]);
        std::memmove(f, f + 1, b - 1);
        f[b - 1] = FMode == cmOFB ? k[0] : c;
        if (FMode != cmCFBMAC) d[i] = c;
      }
      break;
    case cmCTR:
      CtrCode(s, d, dataSize);
      break;
    case cmECB:
      if (tail != 0)
        throw ECipherException(errBadDataSize, Format(u"%s in ECB mode codes whole blocks of %d bytes only",
                                                      {ClassName(), static_cast<int>(b)}));
      for (std::size_t off = 0; off < whole; off += b) {
        std::memmove(d + off, s + off, b);
        EncodeBlock(d + off);
      }
      break;
  }
}

void TCipher::DecodeBuffer(const void* source, void* dest, std::size_t dataSize) {
  // MAC modes compute the same feedback in both directions, so decoding just runs the encoder.
  if (FMode == cmCTSMAC || FMode == cmCBCMAC || FMode == cmCFBMAC) {
    EncodeBuffer(source, dest, dataSize);
    return;
  }
  CheckInitialized();
  const Byte* s = static_cast<const Byte*>(source);
  Byte* d = static_cast<Byte*>(dest);
  const auto b = static_cast<std::size_t>(FBufSize);
  Byte* f = FFeedback.data();
  Byte* k = FBuffer.data();
  const std::size_t whole = dataSize - dataSize % b;
  const std::size_t tail = dataSize % b;
  // The ciphertext block is copied first because source and destination may be the same buffer,
  // and the feedback still needs the ciphertext after the output is written.
  std::vector<Byte> c(b);

  switch (FMode) {
    case cmCTS:
    case cmCBC:
      for (std::size_t off = 0; off < whole; off += b) {
        std::memcpy(c.data(), s + off, b);
        std::memcpy(k, c.data(), b);
        DecodeBlock(k);
        for (std::size_t i = 0; i < b; ++i) d[off + i] = static_cast<Byte>(k[i] ^ f[i]);
        if (FMode == cmCTS) {
          for (std::size_t i = 0; i < b; ++i) f[i] ^= c[i];
        } else {
          std::memcpy(f, c.data(), b);
        }
      }
      // Mirrors the encoder's tail: the same key stream from E(F), xored onto the ciphertext.
      if (tail > 0) {
        EncryptedFeedback();
        for (std::size_t i = 0; i < tail; ++i) d[whole + i] = static_cast<Byte>(s[whole + i] ^ k[i]);
        for (std::size_t i = 0; i < b; ++i) f[i] ^= k[i];
      }
      break;
    // CFB feeds back the ciphertext byte read from the source, which matches what the encoder
    // appended.
    case cmCFB:
      for (std::size_t i = 0; i < dataSize; ++i) {
        EncryptedFeedback();
        const Byte cb = s[i];
        std::memmove(f, f + 1, b - 1);
        f[b - 1] = cb;
        d[i] = static_cast<Byte>(cb ^ k[0]);
      }
      break;
    case cmOFB:
      for (std::size_t i = 0; i < dataSize; ++i) {
        EncryptedFeedback();
        std::memmove(f, f + 1, b - 1);
        f[b - 1] = k[0];
        d[i] = static_cast<Byte>(s[i] ^ k[0]);
      }
      break;
    case cmCTR:
      CtrCode(s, d, dataSize);
      break;
    case cmECB:
      if (tail != 0)
        throw ECipherException(errBadDataSize, Format(u"%s in ECB mode codes whole blocks of %d bytes only",
                                                      {ClassName(), static_cast<int>(b)}));
      for (std::size_t off = 0; off < whole; off += b) {
        std::memmove(d + off, s + off, b);
        DecodeBlock(d + off);
      }
      break;
    default:
      break;
  }
}

void TCipher::StartCoding(TPAction action) {
  // A cipher that has not been keyed raises before any data is touched; every action other than a
  // digest restarts the chain from the vector.
  CheckInitialized();
  if (action == paWipe) NotImplemented(u"Not implemented 12");
  if (action != paCalc) Done();
  TProtection::StartCoding(action);
}

void TCipher::FinishCoding(TPAction action) {
  TProtection::FinishCoding(action);
  if (action == paWipe) NotImplemented(u"Not implemented 12");
  if (action != paCalc) Done();
}

void TCipher::CodeChunk(void* buffer, std::int32_t size, TPAction action) {
  // Decoding undoes this cipher first and then the inner protection; encoding runs the inner one
  // first, so chained layers come off in reverse order. Disabled actions still pass through the
  // chain.
  if (action == paDecode) {
    if (FActions.test(paDecode) && size > 0) DecodeBuffer(buffer, buffer, static_cast<std::size_t>(size));
    TProtection::CodeChunk(buffer, size, action);
  } else {
    TProtection::CodeChunk(buffer, size, action);
    if (FActions.test(action) && size > 0) EncodeBuffer(buffer, buffer, static_cast<std::size_t>(size));
  }
}

// ---- TCipher_Rijndael ----------------------------------------------------------------------------

TCipher_Rijndael::TCipher_Rijndael(std::vector<Byte>* key, std::uint16_t keyLength) : TCipher(16, 32, 480) {
  // A 16-byte block, a key of up to 32 bytes, and a 480-byte key area holding the encryption round
  // keys in bytes 0 to 239 and the decryption ones in bytes 240 to 479.
  if (key != nullptr) InitKey(*key, keyLength, nullptr);
}

TCipher_Rijndael::~TCipher_Rijndael() {
  std::memset(FEncKeys, 0, sizeof FEncKeys);
  std::memset(FDecKeys, 0, sizeof FDecKeys);
}

// Also wipes both word forms of the round keys, which the base Protect does not know about.
void TCipher_Rijndael::Protect() {
  TCipher::Protect();
  std::memset(FEncKeys, 0, sizeof FEncKeys);
  std::memset(FDecKeys, 0, sizeof FDecKeys);
}

void TCipher_Rijndael::GetContextSizes(std::int32_t& bufSize, std::int32_t& keySize, std::int32_t& userSize) {
  bufSize = 16;
  keySize = 32;
  userSize = 480;
}

void TCipher_Rijndael::ReferenceData() { NotImplemented(u"Not implemented 20"); }

void TCipher_Rijndael::Init(const Byte* key, std::int32_t size, const Byte* iVector) {
  // Keying clears flag 1 and wipes all previous key and feedback material before the new schedule
  // is built.
  SetFlag(1, false);
  Protect();
  if (size < 0) size = 0;
  if (size > FKeySize) {
    if (StrictKeySize)
      throw ECipherException(errInvalidKeySize,
                             Format(u"Length from Encryptionkey is invalid.\r\nKeysize for %s must be to %d-%d bytes",
                                    {ClassName(), 0, static_cast<int>(FKeySize)}));
    size = FKeySize;
  }
  // Key words and rounds from the byte count: up to 16 bytes gives 4 words and 10 rounds, up to 24
  // gives 6 and 12, more gives 8 and 14; a 20-byte key, for example, is zero-padded to 24 bytes
  // and yields 52 round-key words.
  const int nk = size <= 16 ? 4 : size <= 24 ? 6 : 8;
  FRounds = nk + 6;
  Byte block[32] = {};
  if (key != nullptr && size > 0) std::memcpy(block, key, static_cast<std::size_t>(size));

  const int total = 4 * (FRounds + 1);
  std::uint32_t* w = FEncKeys;
  for (int i = 0; i < nk; ++i) w[i] = LoadBE32(block + 4 * i);
  std::uint32_t rcon = 0x01;
  for (int i = nk; i < total; ++i) {
    std::uint32_t t = w[i - 1];
    // At every nk-th word the previous word is rotated one byte, substituted through the S-box and
    // combined with the round constant, which doubles in the field each time.
    if (i % nk == 0) {
      t = (t << 8) | (t >> 24);
      t = (static_cast<std::uint32_t>(kAes.S[t >> 24]) << 24) | (static_cast<std::uint32_t>(kAes.S[(t >> 16) & 0xFF]) << 16) |
          (static_cast<std::uint32_t>(kAes.S[(t >> 8) & 0xFF]) << 8) | kAes.S[t & 0xFF];
      t ^= rcon << 24;
      rcon = GMul(static_cast<Byte>(rcon), 2);
    } else if (nk > 6 && i % nk == 4) {
      t = (static_cast<std::uint32_t>(kAes.S[t >> 24]) << 24) | (static_cast<std::uint32_t>(kAes.S[(t >> 16) & 0xFF]) << 16) |
          (static_cast<std::uint32_t>(kAes.S[(t >> 8) & 0xFF]) << 8) | kAes.S[t & 0xFF];
    }
    w[i] = w[i - nk] ^ t;
  }
  // Equivalent inverse cipher: the rounds in reverse order, inner ones through InvMixColumns.
  for (int r = 0; r <= FRounds; ++r) {
    for (int j = 0; j < 4; ++j) {
      std::uint32_t v = FEncKeys[4 * (FRounds - r) + j];
      if (r > 0 && r < FRounds) {
        // Td of S[b] gives InvMixColumns of b, because the inverse S-box inside Td undoes the
        // S-box; the first and last decryption keys stay untransformed.
        v = kAes.Td[0][kAes.S[v >> 24]] ^ kAes.Td[1][kAes.S[(v >> 16) & 0xFF]] ^ kAes.Td[2][kAes.S[(v >> 8) & 0xFF]] ^
            kAes.Td[3][kAes.S[v & 0xFF]];
      }
      FDecKeys[4 * r + j] = v;
    }
  }
  // The key-schedule area holds the round keys as bytes in FIPS-197 order.
  for (int i = 0; i < 60; ++i) {
    // All 60 words are written whatever the round count; the words past the schedule are zero
    // after Protect.
    StoreBE32(FUser.data() + 4 * i, FEncKeys[i]);
    StoreBE32(FUser.data() + 240 + 4 * i, FDecKeys[i]);
  }
  std::memset(block, 0, sizeof block);
  // Sets the vector last, so a null vector is encrypted with the new key.
  SetVector(iVector);
}

bool RijndaelHardwareAvailable() { return kAesNi; }

namespace {
// One output word of the last round: the S-box bytes of the four state words' bytes 3..0.
std::uint32_t LastRoundWord(const Byte* S, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return (static_cast<std::uint32_t>(S[a >> 24]) << 24) | (static_cast<std::uint32_t>(S[(b >> 16) & 0xFF]) << 16) |
         (static_cast<std::uint32_t>(S[(c >> 8) & 0xFF]) << 8) | S[d & 0xFF];
}
}  // namespace

void TCipher_Rijndael::EncodeBlocks(Byte* blocks, std::size_t n) {
#ifdef KX_AES_HARDWARE
  if (kAesNi && RijndaelUseHardware) {
    // The hardware path reads the byte round keys from the key area, which Init keeps in step with
    // the word tables.
    AesNiEncryptBlocks(FUser.data(), FRounds, blocks, n);
    return;
  }
#endif
  TCipher::EncodeBlocks(blocks, n);
}

void TCipher_Rijndael::EncodeBlock(Byte* block) {
#ifdef KX_AES_HARDWARE
  if (kAesNi && RijndaelUseHardware) {
    AesNiEncrypt(FUser.data(), FRounds, block);
    return;
  }
#endif
  const std::uint32_t* rk = FEncKeys;
  std::uint32_t s0 = LoadBE32(block) ^ rk[0];
  std::uint32_t s1 = LoadBE32(block + 4) ^ rk[1];
  std::uint32_t s2 = LoadBE32(block + 8) ^ rk[2];
  std::uint32_t s3 = LoadBE32(block + 12) ^ rk[3];
  const auto& T = kAes.Te;
  // Each table round takes byte 3 of word i, byte 2 of word i+1, byte 1 of word i+2 and byte 0 of
  // word i+3, which joins ShiftRows, SubBytes and MixColumns in four lookups.
  for (int r = 1; r < FRounds; ++r) {
    rk += 4;
    const std::uint32_t t0 = T[0][s0 >> 24] ^ T[1][(s1 >> 16) & 0xFF] ^ T[2][(s2 >> 8) & 0xFF] ^ T[3][s3 & 0xFF] ^ rk[0];
    const std::uint32_t t1 = T[0][s1 >> 24] ^ T[1][(s2 >> 16) & 0xFF] ^ T[2][(s3 >> 8) & 0xFF] ^ T[3][s0 & 0xFF] ^ rk[1];
    const std::uint32_t t2 = T[0][s2 >> 24] ^ T[1][(s3 >> 16) & 0xFF] ^ T[2][(s0 >> 8) & 0xFF] ^ T[3][s1 & 0xFF] ^ rk[2];
    const std::uint32_t t3 = T[0][s3 >> 24] ^ T[1][(s0 >> 16) & 0xFF] ^ T[2][(s1 >> 8) & 0xFF] ^ T[3][s2 & 0xFF] ^ rk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk += 4;
  const Byte* S = kAes.S;
  const auto last = [S](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return LastRoundWord(S, a, b, c, d);
  };
  // The last round has no MixColumns, so the bytes go through the S-box alone, picked in the same
  // shifted pattern.
  StoreBE32(block, last(s0, s1, s2, s3) ^ rk[0]);
  StoreBE32(block + 4, last(s1, s2, s3, s0) ^ rk[1]);
  StoreBE32(block + 8, last(s2, s3, s0, s1) ^ rk[2]);
  StoreBE32(block + 12, last(s3, s0, s1, s2) ^ rk[3]);
}

void TCipher_Rijndael::DecodeBlock(Byte* block) {
#ifdef KX_AES_HARDWARE
  if (kAesNi && RijndaelUseHardware) {
    AesNiDecrypt(FUser.data() + 240, FRounds, block);
    return;
  }
#endif
  const std::uint32_t* rk = FDecKeys;
  std::uint32_t s0 = LoadBE32(block) ^ rk[0];
  std::uint32_t s1 = LoadBE32(block + 4) ^ rk[1];
  std::uint32_t s2 = LoadBE32(block + 8) ^ rk[2];
  std::uint32_t s3 = LoadBE32(block + 12) ^ rk[3];
  const auto& T = kAes.Td;
  for (int r = 1; r < FRounds; ++r) {
    rk += 4;
    // Decryption reads the columns shifted the other way (word i, i+3, i+2, i+1), which undoes
    // ShiftRows, and uses the equivalent inverse keys.
    const std::uint32_t t0 = T[0][s0 >> 24] ^ T[1][(s3 >> 16) & 0xFF] ^ T[2][(s2 >> 8) & 0xFF] ^ T[3][s1 & 0xFF] ^ rk[0];
    const std::uint32_t t1 = T[0][s1 >> 24] ^ T[1][(s0 >> 16) & 0xFF] ^ T[2][(s3 >> 8) & 0xFF] ^ T[3][s2 & 0xFF] ^ rk[1];
    const std::uint32_t t2 = T[0][s2 >> 24] ^ T[1][(s1 >> 16) & 0xFF] ^ T[2][(s0 >> 8) & 0xFF] ^ T[3][s3 & 0xFF] ^ rk[2];
    const std::uint32_t t3 = T[0][s3 >> 24] ^ T[1][(s2 >> 16) & 0xFF] ^ T[2][(s1 >> 8) & 0xFF] ^ T[3][s0 & 0xFF] ^ rk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk += 4;
  const Byte* S = kAes.Si;
  const auto last = [S](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return LastRoundWord(S, a, b, c, d);
  };
  // The last decryption round goes through the inverse S-box with the same reversed pattern.
  StoreBE32(block, last(s0, s3, s2, s1) ^ rk[0]);
  StoreBE32(block + 4, last(s1, s0, s3, s2) ^ rk[1]);
  StoreBE32(block + 8, last(s2, s1, s0, s3) ^ rk[2]);
  StoreBE32(block + 12, last(s3, s2, s1, s0) ^ rk[3]);
}

// ---- Cipher-class registry --------------------------------------------------------------------

TCipherClass CipherRijndaelClass() { return &kRijndaelClass; }

namespace {

std::vector<TCipherClassEntry>& CipherList() {
  // The list is built on first use and starts with the Rijndael entry, whose description part is
  // empty.
  static std::vector<TCipherClassEntry> list = [] {
    std::vector<TCipherClassEntry> l;
    l.push_back({u"Rijndael=", &kRijndaelClass});
    return l;
  }();
  return list;
}

}  // namespace

void RegisterCipherClass(TCipherClass cls, const UString& name, const UString& description) {
  if (cls == nullptr) return;
  UString n = name;
  // Without a name, one is taken from the class name: a leading "T" is dropped, then everything up
  // to and including the first "_"; "TCipher_Rijndael" becomes "Rijndael".
  if (n.empty()) {
    n = cls->ClassName != nullptr ? UString(cls->ClassName) : UString();
    if (!n.empty() && n[0] == u'T') n.erase(0, 1);
    const auto bar = n.find(u'_');
    if (bar != UString::npos) n.erase(0, bar + 1);
  }
  const UString text = n + u"=" + description;
  auto& list = CipherList();
  // Registering a class that is already listed replaces its text instead of adding a second entry;
  // a null class is ignored.
  for (auto& e : list) {
    if (e.Class == cls) {
      e.Text = text;
      return;
    }
  }
  list.push_back({text, cls});
}

const std::vector<TCipherClassEntry>& CipherClassList() { return CipherList(); }

// ---- String formats ------------------------------------------------------------------------------

RawBytes TStringFormat::ToStr(const char* value, std::int32_t len) const {
  return value != nullptr && len > 0 ? RawBytes(value, static_cast<std::size_t>(len)) : RawBytes();
}

RawBytes TStringFormat::StrTo(const char* value, std::int32_t len) const { return ToStr(value, len); }

RawBytes TStringFormat_HEX::ToStr(const char* value, std::int32_t len) const {
  if (value == nullptr || len <= 0) return RawBytes();
  CharTable();
  return RawBytes();
}

RawBytes TStringFormat_HEX::StrTo(const char* value, std::int32_t len) const { return ToStr(value, len); }

bool TStringFormat_HEX::IsValid(const char* value, std::int32_t len, bool toStr) const {
  if (!toStr) return true;
  CharTable();
  return true;
}

const char* TStringFormat_HEX::CharTable() const { NotImplemented(u"Not Implemented 2"); }
const char* TStringFormat_HEXL::CharTable() const { NotImplemented(u"Not implemented 3"); }
const char* TStringFormat_MIME64::CharTable() const { NotImplemented(u"Not Implemented 4"); }

RawBytes TStringFormat_UU::ToStr(const char* value, std::int32_t len) const {
  if (value == nullptr || len <= 0) return RawBytes();
  CharTable();
  return RawBytes();
}

RawBytes TStringFormat_UU::StrTo(const char* value, std::int32_t len) const { return ToStr(value, len); }

bool TStringFormat_UU::IsValid(const char* value, std::int32_t len, bool toStr) const {
  if (!toStr) return true;
  CharTable();
  return true;
}

const char* TStringFormat_UU::CharTable() const { NotImplemented(u"Not implemented 5"); }
const char* TStringFormat_XX::CharTable() const { NotImplemented(u"Not implemented 6"); }

namespace {

std::map<std::int32_t, const TStringFormat*>& FormatRegistry() {
  // Function-local statics: the built-in formats are created on first use, so the registry is
  // ready even when called during static initialisation.
  static const TStringFormat kCopy;
  static const TStringFormat_HEX kHex;
  static const TStringFormat_HEXL kHexL;
  static const TStringFormat_MIME64 kMime64;
  static const TStringFormat_UU kUU;
  static const TStringFormat_XX kXX;
  static std::map<std::int32_t, const TStringFormat*> registry = {
      {fmtCOPY, &kCopy}, {fmtHEX, &kHex}, {fmtHEXL, &kHexL}, {fmtMIME64, &kMime64}, {fmtUU, &kUU}, {fmtXX, &kXX}};
  return registry;
}

const TStringFormat& NeedFormat(std::int32_t format) {
  const TStringFormat* f = StringFormat(format);
  if (f == nullptr) throw EStringFormat(Format(u"String Format \"%d\" not exists.", {format}));
  return *f;
}

}  // namespace

void RegisterStringFormats(std::initializer_list<const TStringFormat*> formats) {
  auto& registry = FormatRegistry();
  for (const TStringFormat* f : formats) {
    // A format registered later replaces the entry of the same format number; null pointers are
    // skipped.
    if (f != nullptr) registry[f->Format()] = f;
  }
}

const TStringFormat* StringFormat(std::int32_t format) {
  // The default format number means MIME64; an unknown number gives null, and NeedFormat turns
  // that into an EStringFormat error.
  if (format == fmtDEFAULT) format = fmtMIME64;
  auto& registry = FormatRegistry();
  const auto it = registry.find(format);
  return it == registry.end() ? nullptr : it->second;
}

RawBytes EncodeToFormat(const void* data, std::int32_t length, std::int32_t format) {
  // Empty or null input, and the "none" format, give an empty result without looking up any
  // format.
  if (data == nullptr || length <= 0 || format == fmtNONE) return RawBytes();
  const TStringFormat& f = NeedFormat(format);
  const char* p = static_cast<const char*>(data);
  // Encoding asks IsValid with toStr false and converts through StrTo; decoding asks with true and
  // converts through ToStr.
  if (!f.IsValid(p, length, false))
    throw EStringFormat(Format(u"Input can not be convert to %s Format.", {f.Name()}));
  return f.StrTo(p, length);
}

RawBytes DecodeFromFormat(const void* text, std::int32_t length, std::int32_t format) {
  if (text == nullptr || length <= 0 || format == fmtNONE) return RawBytes();
  const TStringFormat& f = NeedFormat(format);
  const char* p = static_cast<const char*>(text);
  if (!f.IsValid(p, length, true)) throw EStringFormat(Format(u"Input is not an valid %s Format.", {f.Name()}));
  return f.ToStr(p, length);
}

// ---- Byte order --------------------------------------------------------------------------------

std::uint32_t SwapInt(std::uint32_t value) {
  // Reverses the byte order of one word: 0x11223344 becomes 0x44332211.
  return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

void SwapIntBuffer(const void* source, void* dest, std::int32_t count) { NotImplemented(u"Not implemented 8"); }
