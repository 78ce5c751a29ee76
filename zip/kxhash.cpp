/*
 * Provides SHA-1, HMAC over any registered hash descriptor, PBKDF2, a random-byte source and small
 * zlib helpers. Descriptors live in a table indexed by id; SHA-1 puts itself there at start-up,
 * and look-ups by id or by a case-insensitive name check each entry's signature and id. SHA-1
 * compression runs either through portable C++ or, when the processor reports the SHA extensions
 * and Sha1UseHardware is set, through those instructions. PBKDF2 keys one HMAC context per
 * derivation and copies it for every HMAC. With this file's SHA-1 descriptor it precomputes both
 * pad states and runs up to four output blocks side by side. TPBKDF2 holds a password and a salt,
 * random or given, and derives keys from them through Pbkdf2Sha1.
 */
#include "zip/kxhash.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/rtl.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#endif

// Read at every compression call; clearing it makes later calls take the portable path even on
// processors that have the SHA instructions.
bool Sha1UseHardware = true;

namespace {

// ---- Registry ------------------------------------------------------------------------------

PHashDesc gHashTable[C_MaxHashId + 1] = {};  // constant-initialised before any code runs

// Only a to z are shifted; bytes of 128 and above pass unchanged.
Byte UpperAscii(Byte c) { return c >= 'a' && c <= 'z' ? static_cast<Byte>(c - 32) : c; }

// The name cut to its first 19 characters and upper-cased (ASCII letters only).
RawBytes HashNameKey(const char* name, std::size_t length) {
  // Names are compared on their first 19 characters only, so "sha1" and "SHA1" give the same key.
  // Two names that differ only after the 19th character also match.
  RawBytes s(name, std::min<std::size_t>(length, 19));
  for (char& c : s) c = static_cast<char>(UpperAscii(static_cast<Byte>(c)));
  return s;
}

// ---- SHA-1 ---------------------------------------------------------------------------------

inline std::uint32_t Rol(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Byte 0 is the most significant, so bytes 01 02 03 04 load as 0x01020304.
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

// The FIPS 180-1 compression function over one 64-byte block.
void Sha1CompressPortable(std::uint32_t* state, const Byte* block) {
  // w is a 16-word ring: rounds 0 to 15 read the loaded words, and later rounds overwrite the slot
  // of word i-16.
  std::uint32_t w[16];
  for (int i = 0; i < 16; ++i) w[i] = LoadBE32(block + 4 * i);
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];

// With i&15 as slot i-16, (i+13)&15 is i-3, (i+8)&15 is i-8 and (i+2)&15 is i-14. The next
// schedule word is therefore rol(W[i-3]^W[i-8]^W[i-14]^W[i-16], 1), stored in the slot it
// replaces.
#define KX_W(i) (w[(i) & 15] = Rol(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i) & 15], 1))
// Rounds 0 to 15: the choice function, written as ((x&(y^z))^z) to save an operation, with the
// words read straight from the block.
#define KX_R0(v, x, y, z, u, i) \
  u += ((x & (y ^ z)) ^ z) + w[i] + 0x5A827999u + Rol(v, 5); \
  x = Rol(x, 30);
// Rounds 16 to 19 keep the choice function but need the extended schedule.
#define KX_R1(v, x, y, z, u, i) \
  u += ((x & (y ^ z)) ^ z) + KX_W(i) + 0x5A827999u + Rol(v, 5); \
  x = Rol(x, 30);
// Rounds 20 to 39 use parity.
#define KX_R2(v, x, y, z, u, i) \
  u += (x ^ y ^ z) + KX_W(i) + 0x6ED9EBA1u + Rol(v, 5); \
  x = Rol(x, 30);
// Rounds 40 to 59 use majority.
#define KX_R3(v, x, y, z, u, i) \
  u += (((x | y) & z) | (x & y)) + KX_W(i) + 0x8F1BBCDCu + Rol(v, 5); \
  x = Rol(x, 30);
#define KX_R4(v, x, y, z, u, i) \
  u += (x ^ y ^ z) + KX_W(i) + 0xCA62C1D6u + Rol(v, 5); \
  x = Rol(x, 30);
// Instead of moving values between variables after each round, the roles of a to e rotate by one.
// After five rounds they are back where they started, so every KX_FIVE begins at (a, b, c, d, e).
#define KX_FIVE(R, i)            \
  R(a, b, c, d, e, (i) + 0)      \
  R(e, a, b, c, d, (i) + 1)      \
  R(d, e, a, b, c, (i) + 2)      \
  R(c, d, e, a, b, (i) + 3)      \
  R(b, c, d, e, a, (i) + 4)

  // The 80 rounds: 0 to 14 in threes of five, round 15 alone because it is the last to read w
  // directly, then 16 to 19 continuing the rotation. Round 20 again starts at (a, b, c, d, e).
  KX_FIVE(KX_R0, 0)
  KX_FIVE(KX_R0, 5)
  KX_FIVE(KX_R0, 10)
  KX_R0(a, b, c, d, e, 15)
  KX_R1(e, a, b, c, d, 16)
  KX_R1(d, e, a, b, c, 17)
  KX_R1(c, d, e, a, b, 18)
  KX_R1(b, c, d, e, a, 19)
  KX_FIVE(KX_R2, 20)
  KX_FIVE(KX_R2, 25)
  KX_FIVE(KX_R2, 30)
  KX_FIVE(KX_R2, 35)
  KX_FIVE(KX_R3, 40)
  KX_FIVE(KX_R3, 45)
  KX_FIVE(KX_R3, 50)
  KX_FIVE(KX_R3, 55)
  KX_FIVE(KX_R4, 60)
  KX_FIVE(KX_R4, 65)
  KX_FIVE(KX_R4, 70)
  KX_FIVE(KX_R4, 75)

#undef KX_FIVE
#undef KX_R4
#undef KX_R3
#undef KX_R2
#undef KX_R1
#undef KX_R0
#undef KX_W

  state[0] += a;
  // The working values are added back onto the chaining state.
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

#if defined(__x86_64__) || defined(__i386__)
#define KX_SHA_HARDWARE 1
// The target attribute allows these functions to use the SHA, SSE4.1 and SSSE3 instructions
// without building the whole unit for them. They are entered only after kShaNi has confirmed
// support at run time.
#define KX_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

// One compression through the processor's SHA instructions for N independent states at
// once, so that the rounds of the lanes overlap. State words a..d travel in one register
// (a in the top lane), e in the top lane of another (the lanes below stay zero); m: the
// message block of each lane as four registers of big-endian words (consumed).
template <int N>
KX_SHA_TARGET __attribute__((always_inline)) inline void Sha1CompressLanes(__m128i* abcd, __m128i* e0,
                                                                          __m128i (*m)[4]) {
  // The entry state of each lane, kept for the final additions.
  __m128i abcdSaved[N];
  __m128i eSaved[N];
  // e0 and e1 take turns between groups. X holds this group's E; Y receives the abcd from before
  // the rounds, which the next group turns into its E through sha1nexte.
  __m128i e1[N];
  for (int l = 0; l < N; ++l) {
    abcdSaved[l] = abcd[l];
    eSaved[l] = e0[l];
  }
  // Twenty groups of four rounds. Group g uses message block m[g % 4]; the schedule for
  // later groups is extended with msg1, xor and msg2 as the blocks fall due.
#define KX_SHA_GROUP(g, X, Y, f)                                                                   \
  for (int l = 0; l < N; ++l) {                                                                    \
    __m128i* w = m[l];                                                                             \
    if ((g) == 0) {                                                                                \
      X[l] = _mm_add_epi32(X[l], w[0]);                                                            \
    } else {                                                                                       \
      X[l] = _mm_sha1nexte_epu32(X[l], w[(g) % 4]);                                                \
    }                                                                                              \
    Y[l] = abcd[l];                                                                                \
    if ((g) >= 3 && (g) <= 18) w[((g) + 1) % 4] = _mm_sha1msg2_epu32(w[((g) + 1) % 4], w[(g) % 4]); \
    abcd[l] = _mm_sha1rnds4_epu32(abcd[l], X[l], f);                                               \
    if ((g) >= 1 && (g) <= 16) w[((g) + 3) % 4] = _mm_sha1msg1_epu32(w[((g) + 3) % 4], w[(g) % 4]); \
    if ((g) >= 2 && (g) <= 17) w[((g) + 2) % 4] = _mm_xor_si128(w[((g) + 2) % 4], w[(g) % 4]);     \
  }
  // The last argument selects the round function and constant: 0 for groups 0 to 4 (rounds 0 to
  // 19), up to 3 for groups 15 to 19. Group 0 adds w[0] to E directly because no earlier abcd
  // exists. The msg1, xor and msg2 steps of groups 1 to 18 finish the words of groups 4 to 19 just
  // before each is used.
  KX_SHA_GROUP(0, e0, e1, 0)
  KX_SHA_GROUP(1, e1, e0, 0)
  KX_SHA_GROUP(2, e0, e1, 0)
  KX_SHA_GROUP(3, e1, e0, 0)
  KX_SHA_GROUP(4, e0, e1, 0)
  KX_SHA_GROUP(5, e1, e0, 1)
  KX_SHA_GROUP(6, e0, e1, 1)
  KX_SHA_GROUP(7, e1, e0, 1)
  KX_SHA_GROUP(8, e0, e1, 1)
  KX_SHA_GROUP(9, e1, e0, 1)
  KX_SHA_GROUP(10, e0, e1, 2)
  KX_SHA_GROUP(11, e1, e0, 2)
  KX_SHA_GROUP(12, e0, e1, 2)
  KX_SHA_GROUP(13, e1, e0, 2)
  KX_SHA_GROUP(14, e0, e1, 2)
  KX_SHA_GROUP(15, e1, e0, 3)
  KX_SHA_GROUP(16, e0, e1, 3)
  KX_SHA_GROUP(17, e1, e0, 3)
  KX_SHA_GROUP(18, e0, e1, 3)
  KX_SHA_GROUP(19, e1, e0, 3)
#undef KX_SHA_GROUP
  for (int l = 0; l < N; ++l) {
    // The final sha1nexte rotates the last abcd and adds the saved E; abcd gets its saved value
    // added.
    e0[l] = _mm_sha1nexte_epu32(e0[l], eSaved[l]);
    abcd[l] = _mm_add_epi32(abcd[l], abcdSaved[l]);
  }
}

// The 0x1B shuffle reverses the word order, so a lands in the top lane as the SHA instructions
// expect. StoreState undoes it.
KX_SHA_TARGET inline __m128i LoadAbcd(const std::uint32_t* state) {
  return _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
}
// e goes in the top lane and the lanes below are zero, as Sha1CompressLanes requires.
KX_SHA_TARGET inline __m128i LoadE(const std::uint32_t* state) {
  return _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
}
KX_SHA_TARGET inline void StoreState(std::uint32_t* state, __m128i abcd, __m128i e) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e, 3));
}

// The compression function over N consecutive blocks.
KX_SHA_TARGET void Sha1CompressShaNi(std::uint32_t* state, const Byte* data, std::size_t blocks) {
  // A byte shuffle that gives, from each 16-byte load, big-endian words in the lane order the SHA
  // instructions take.
  const __m128i mask = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  __m128i abcd = LoadAbcd(state);
  __m128i e0 = LoadE(state);
  // The state stays in registers across all blocks and is stored once. With zero blocks the state
  // is loaded and stored back unchanged.
  for (; blocks > 0; --blocks, data += 64) {
    __m128i m[1][4];
    for (int i = 0; i < 4; ++i)
      m[0][i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), mask);
    Sha1CompressLanes<1>(&abcd, &e0, m);
  }
  StoreState(state, abcd, e0);
}

// PBKDF2 rounds 2 .. Rounds + 1 of N output blocks at once: U := HMAC(U) from the states
// after the inner and the outer pad, T ^= U. u and t hold the five words of each lane.
template <int N>
KX_SHA_TARGET void Pbkdf2Sha1Lanes(const std::uint32_t* inner, const std::uint32_t* outer,
                                   std::uint32_t (*u)[5], std::uint32_t (*t)[5], std::int32_t rounds) {
  // Keyed states after the key^0x36 and key^0x5C blocks. Each HMAC of a 20-byte U then costs one
  // compression per pad.
  const __m128i innerAbcd = LoadAbcd(inner), innerE = LoadE(inner);
  const __m128i outerAbcd = LoadAbcd(outer), outerE = LoadE(outer);
  // The 20-byte message in one block: its words, the 0x80 byte, the bit count of 84 bytes.
  const __m128i pad = _mm_set_epi32(0, static_cast<int>(0x80000000u), 0, 0);
  // 84 bytes are 672 bits: the pad block already compressed into the keyed state, plus the 20-byte
  // message.
  const __m128i length = _mm_set_epi32(0, 0, 0, (64 + 20) * 8);
  const __m128i zero = _mm_setzero_si128();
  __m128i ua[N], ue[N], ta[N], te[N];
  for (int l = 0; l < N; ++l) {
    // T starts as the incoming U (round 1), so the result includes U1 once more. Rounds removes
    // it; u itself is never written back.
    ua[l] = ta[l] = LoadAbcd(u[l]);
    ue[l] = te[l] = LoadE(u[l]);
  }
  // Per round, each lane needs two dependent compressions. Running the N lanes in one call lets
  // their independent chains overlap.
  for (std::int32_t r = 0; r < rounds; ++r) {
    __m128i a[N], e[N], m[N][4];
    for (int l = 0; l < N; ++l) {
      a[l] = innerAbcd;
      e[l] = innerE;
      m[l][0] = ua[l];
      m[l][1] = _mm_or_si128(ue[l], pad);
      m[l][2] = zero;
      m[l][3] = length;
    }
    Sha1CompressLanes<N>(a, e, m);
    for (int l = 0; l < N; ++l) {
      // The inner digest is already in register layout, so it becomes the outer message without
      // byte swapping.
      m[l][0] = a[l];
      m[l][1] = _mm_or_si128(e[l], pad);
      m[l][2] = zero;
      m[l][3] = length;
      a[l] = outerAbcd;
      e[l] = outerE;
    }
    Sha1CompressLanes<N>(a, e, m);
    for (int l = 0; l < N; ++l) {
      ua[l] = a[l];
      ue[l] = e[l];
      ta[l] = _mm_xor_si128(ta[l], a[l]);
      te[l] = _mm_xor_si128(te[l], e[l]);
    }
  }
  for (int l = 0; l < N; ++l) StoreState(t[l], ta[l], te[l]);
}

// CPUID: leaf 7 EBX bit 29 (SHA), leaf 1 ECX bits 19 (SSE4.1) and 9 (SSSE3).
bool DetectShaNi() {
  // __get_cpuid returns 0 when the leaf is not supported, which leaves the answer false.
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool sse = (c & (1u << 19)) != 0 && (c & (1u << 9)) != 0;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return sse && (b & (1u << 29)) != 0;
}
// Evaluated once during this unit's static initialisation.
const bool kShaNi = DetectShaNi();
#else
// Other architectures always use the portable compression.
const bool kShaNi = false;
#endif

// N consecutive 64-byte blocks.
void Sha1Blocks(std::uint32_t* state, const Byte* data, std::size_t blocks) {
#ifdef KX_SHA_HARDWARE
  // Both flags are checked on every call, so the choice can change between calls but never inside
  // one.
  if (kShaNi && Sha1UseHardware) {
    Sha1CompressShaNi(state, data, blocks);
    return;
  }
#endif
  for (; blocks > 0; --blocks, data += 64) Sha1CompressPortable(state, data);
}

inline void Sha1Compress(std::uint32_t* state, const Byte* block) { Sha1Blocks(state, block, 1); }

void Sha1UpdateXL(THashContext& context, const void* msg, std::int32_t len) { Sha1Update(context, msg, len); }

const std::uint32_t kSha1OID[9] = {1, 3, 14, 3, 2, 26, 0, 0, 0};

// 64 and 20 are SHA-1's block and digest lengths, read by HmacInit and Pbkdf2. The signature, size
// and version constants are what StoreDescriptor checks.
const THashDesc kSha1Desc = {
    C_HashSig, C_HashDescSize, C_HashVers, 64, 20, &Sha1Init, &Sha1Final, &Sha1UpdateXL, C_HashId_SHA1, "SHA1",
    kSha1OID,  6,              {}};

// Declared here because EnsureStarted calls it before its definition further down.
void StoreDescriptor(Byte id, PHashDesc descriptor);

// SHA-1 takes its slot when the program starts, or at the first look-up when that comes
// earlier (from another unit's start-up code).
void EnsureStarted() {
  // The function-local static makes registration run exactly once, whichever comes first:
  // kSha1Registered below or a look-up from another unit. gHashTable needs no dynamic
  // initialisation, so writing into it that early works.
  static const bool started = (StoreDescriptor(C_HashId_SHA1, &kSha1Desc), true);
  (void)started;
}
// Forces registration during this unit's start-up even if nothing ever looks up a hash.
[[maybe_unused]] const bool kSha1Registered = (EnsureStarted(), true);

}  // namespace

// ---- Registry ----------------------------------------------------------------------------------

namespace {
void StoreDescriptor(Byte id, PHashDesc descriptor) {
  // Bad input is ignored without an error: a null descriptor, an id beyond C_MaxHashId, or a
  // descriptor whose id, signature, version or size disagree. A valid later call for the same id
  // replaces the earlier entry.
  if (descriptor == nullptr || id > C_MaxHashId) return;
  if (descriptor->HAlgNum != id || descriptor->HSig != C_HashSig || descriptor->HDVersion != C_HashVers ||
      descriptor->HDSize != C_HashDescSize)
    return;
  gHashTable[id] = descriptor;
}
}  // namespace

void RegisterHashDescriptor(Byte id, PHashDesc descriptor) {
  EnsureStarted();
  StoreDescriptor(id, descriptor);
}

// The signature and id are checked again at look-up, so a slot holding a mismatched descriptor
// reads as empty.
PHashDesc FindHashDescriptorById(Byte id) {
  EnsureStarted();
  if (id > C_MaxHashId) return nullptr;
  PHashDesc d = gHashTable[id];
  if (d == nullptr || d->HSig != C_HashSig || d->HAlgNum != id) return nullptr;
  return d;
}

// Scans from id 0 upwards, so when two names give the same key, the lower id wins. Entries without
// a name are skipped.
PHashDesc FindHashDescriptorByName(const RawBytes& name) {
  EnsureStarted();
  const RawBytes key = HashNameKey(name.data(), name.size());
  for (int id = 0; id <= C_MaxHashId; ++id) {
    PHashDesc d = gHashTable[id];
    if (d == nullptr || d->HName == nullptr) continue;
    if (HashNameKey(d->HName, std::strlen(d->HName)) == key && d->HSig == C_HashSig && d->HAlgNum == id) return d;
  }
  return nullptr;
}

// A null or bad descriptor leaves digest untouched.
void HashWholeBuffer(PHashDesc descriptor, THashDigest& digest, const void* buffer, std::int32_t length) {
  if (descriptor == nullptr || descriptor->HSig != C_HashSig) return;
  THashContext context;
  descriptor->HInit(context);
  descriptor->HUpdateXL(context, buffer, length);
  descriptor->HFinal(context, digest);
}

// ---- SHA-1 ---------------------------------------------------------------------------------------

PHashDesc Sha1Descriptor() { return &kSha1Desc; }

// Reports only processor support; it ignores Sha1UseHardware.
bool Sha1HardwareAvailable() { return kShaNi; }

void Sha1Init(THashContext& context) {
  // Zeroing resets the bit count, the buffer index and the buffer before the SHA-1 initial values
  // are set.
  std::memset(&context, 0, sizeof context);
  context.Hash[0] = 0x67452301u;
  context.Hash[1] = 0xEFCDAB89u;
  context.Hash[2] = 0x98BADCFEu;
  context.Hash[3] = 0x10325476u;
  context.Hash[4] = 0xC3D2E1F0u;
}

void Sha1Update(THashContext& context, const void* msg, std::int32_t len) {
  // Null or non-positive lengths are ignored and add nothing to the count.
  if (len <= 0 || msg == nullptr) return;
  // The 64-bit bit count, low word first.
  const std::uint64_t bits = (static_cast<std::uint64_t>(context.MLen[1]) << 32 | context.MLen[0]) +
                             static_cast<std::uint64_t>(len) * 8u;
  context.MLen[0] = static_cast<std::uint32_t>(bits);
  context.MLen[1] = static_cast<std::uint32_t>(bits >> 32);

  const Byte* p = static_cast<const Byte*>(msg);
  std::size_t left = static_cast<std::size_t>(len);
  // Example: Index 60 and len 10 take 4 bytes, complete and compress the buffer, then keep 6 bytes
  // and set Index to 6. Index 10 and len 5 only buffer, leaving Index at 15.
  std::size_t index = static_cast<std::size_t>(context.Index) & 63;
  if (index > 0) {
    const std::size_t take = std::min(left, 64 - index);
    std::memcpy(context.Buffer + index, p, take);
    index += take;
    p += take;
    left -= take;
    if (index < 64) {
      context.Index = static_cast<std::int32_t>(index);
      return;
    }
    Sha1Compress(context.Hash, context.Buffer);
    index = 0;
  }
  // Whole blocks straight from the message.
  if (left >= 64) {
    const std::size_t blocks = left / 64;
    Sha1Blocks(context.Hash, p, blocks);
    p += blocks * 64;
    left -= blocks * 64;
  }
  if (left > 0) std::memcpy(context.Buffer, p, left);
  context.Index = static_cast<std::int32_t>(left);
}

void Sha1Final(THashContext& context, THashDigest& digest) {
  std::size_t index = static_cast<std::size_t>(context.Index) & 63;
  // Example: with 55 bytes buffered, 0x80 goes to byte 55 and the length fits at 56 to 63, so one
  // compression suffices. With 56 bytes, index becomes 57, so this block is zero-filled and
  // compressed, and a second block carries the length.
  context.Buffer[index++] = 0x80;
  if (index > 56) {
    std::memset(context.Buffer + index, 0, 64 - index);
    Sha1Compress(context.Hash, context.Buffer);
    index = 0;
  }
  std::memset(context.Buffer + index, 0, 56 - index);
  StoreBE32(context.Buffer + 56, context.MLen[1]);
  StoreBE32(context.Buffer + 60, context.MLen[0]);
  Sha1Compress(context.Hash, context.Buffer);
  // Bytes of THashDigest beyond the 20 written are zero.
  std::memset(digest, 0, sizeof(THashDigest));
  for (int i = 0; i < 5; ++i) StoreBE32(digest + 4 * i, context.Hash[i]);
  // The wiped context must be re-initialised with Sha1Init before it is used again.
  std::memset(&context, 0, sizeof context);
}

// ---- HMAC ----------------------------------------------------------------------------------------

void HmacInit(THMAC_Context& context, PHashDesc descriptor, const void* key, std::uint16_t keyLength) {
  // The buffer starts zeroed, so a short key ends up zero-padded to the block length.
  std::memset(&context, 0, sizeof context);
  context.phashd = descriptor;
  if (descriptor == nullptr) return;
  const std::size_t blockLen = std::min<std::size_t>(descriptor->HBlockLen, sizeof(THashBuffer));
  // A key longer than a block is hashed first, and its digest serves as the key.
  if (keyLength > blockLen) {
    THashDigest digest;
    HashWholeBuffer(descriptor, digest, key, keyLength);
    std::memcpy(context.hmacbuf, digest, std::min<std::size_t>(descriptor->HDigestlen, blockLen));
  } else if (keyLength > 0) {
    std::memcpy(context.hmacbuf, key, keyLength);
  }
  // hmacbuf keeps key^0x36 after this point; HmacFinal derives the outer pad from it.
  for (std::size_t i = 0; i < blockLen; ++i) context.hmacbuf[i] ^= 0x36;
  descriptor->HInit(context.hashctx);
  descriptor->HUpdateXL(context.hashctx, context.hmacbuf, static_cast<std::int32_t>(blockLen));
}

void HmacUpdate(THMAC_Context& context, const void* data, std::int32_t length) {
  // A context initialised with a null descriptor ignores all data.
  if (context.phashd == nullptr) return;
  context.phashd->HUpdateXL(context.hashctx, data, length);
}

// Call once per HmacInit: each call XORs hmacbuf again, so a second call would use the inner pad
// as the outer one.
void HmacFinal(THMAC_Context& context, THashDigest& mac) {
  PHashDesc d = context.phashd;
  if (d == nullptr) return;
  const std::size_t blockLen = std::min<std::size_t>(d->HBlockLen, sizeof(THashBuffer));
  // mac first takes the inner digest, which is then hashed after the outer pad and overwritten
  // with the final MAC.
  d->HFinal(context.hashctx, mac);
  for (std::size_t i = 0; i < blockLen; ++i) context.hmacbuf[i] ^= 0x6A;  // key^$36 becomes key^$5C
  d->HInit(context.hashctx);
  d->HUpdateXL(context.hashctx, context.hmacbuf, static_cast<std::int32_t>(blockLen));
  d->HUpdateXL(context.hashctx, mac, d->HDigestlen);
  d->HFinal(context.hashctx, mac);
}

// ---- PBKDF2 --------------------------------------------------------------------------------------

namespace {

// HMAC-SHA1 of a 20-byte message from the states after the inner and the outer pad: two
// compressions per HMAC, the message and its padding in one block each.
class TSha1Pads {
 public:
  // Keyed: an HMAC context right after HmacInit (the inner pad in its buffer).
  void Init(const THMAC_Context& keyed) {
    // This is the state after exactly one 64-byte block, key^0x36, since HmacInit fed nothing else
    // into the context.
    std::memcpy(inner_, keyed.hashctx.Hash, sizeof inner_);
    Byte pad[64];
    for (int i = 0; i < 64; ++i) pad[i] = static_cast<Byte>(keyed.hmacbuf[i] ^ 0x6A);  // key^$36 to key^$5C
    // A fresh SHA-1 state compressed over key^0x5C gives the outer keyed state.
    const std::uint32_t start[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    std::memcpy(outer_, start, sizeof outer_);
    Sha1Compress(outer_, pad);
    std::memset(pad, 0, sizeof pad);
    std::memset(block_, 0, sizeof block_);
    // block_ is prepared once: bytes 0 to 19 take each message, 0x80 follows and the bit count
    // sits at 60. Inner and outer hashes both cover 64+20 bytes, so the same padding serves both.
    block_[20] = 0x80;
    StoreBE32(block_ + 60, (64 + 20) * 8);  // bit count of pad plus message
  }
  ~TSha1Pads() {
    std::memset(inner_, 0, sizeof inner_);
    std::memset(outer_, 0, sizeof outer_);
    std::memset(block_, 0, sizeof block_);
  }
  // Rounds more rounds of Lanes output blocks: U := HMAC(U), T ^= U, in each lane.
  void Rounds(THashDigest* u, THashDigest* t, int lanes, std::int32_t rounds) {
#ifdef KX_SHA_HARDWARE
    if (kShaNi && Sha1UseHardware) {
      // Room for four lanes; Pbkdf2 never passes more.
      std::uint32_t uw[4][5];
      std::uint32_t tw[4][5];
      for (int l = 0; l < lanes; ++l)
        for (int i = 0; i < 5; ++i) {
          uw[l][i] = LoadBE32(u[l] + 4 * i);
          tw[l][i] = 0;
        }
      // Only these lane counts are instantiated; 4 takes the default branch.
      switch (lanes) {
        case 1: Pbkdf2Sha1Lanes<1>(inner_, outer_, uw, tw, rounds); break;
        case 2: Pbkdf2Sha1Lanes<2>(inner_, outer_, uw, tw, rounds); break;
        case 3: Pbkdf2Sha1Lanes<3>(inner_, outer_, uw, tw, rounds); break;
        default: Pbkdf2Sha1Lanes<4>(inner_, outer_, uw, tw, rounds); break;
      }
      // The lanes started from U of round 1, which T already holds: T ^= (U1 ^ ... ^ Un) ^ U1.
      for (int l = 0; l < lanes; ++l)
        for (int i = 0; i < 5; ++i) {
          Byte word[4];
          StoreBE32(word, tw[l][i] ^ uw[l][i]);
          for (int k = 0; k < 4; ++k) t[l][4 * i + k] ^= word[k];
        }
      std::memset(uw, 0, sizeof uw);
      std::memset(tw, 0, sizeof tw);
      return;
    }
#endif
    // Portable path: the lanes run one after another, each over all its rounds.
    for (int l = 0; l < lanes; ++l)
      for (std::int32_t r = 0; r < rounds; ++r) {
        Next(u[l]);
        for (int k = 0; k < 20; ++k) t[l][k] ^= u[l][k];
      }
  }

  // U := HMAC(U).
  void Next(Byte* u) {
    // The inner compression turns the U in block_ into the inner digest, which overwrites the
    // first 20 bytes. The padding bytes stay in place for the outer compression.
    std::uint32_t h[5];
    std::memcpy(block_, u, 20);
    std::memcpy(h, inner_, sizeof h);
    Sha1Compress(h, block_);
    for (int i = 0; i < 5; ++i) StoreBE32(block_ + 4 * i, h[i]);
    std::memcpy(h, outer_, sizeof h);
    Sha1Compress(h, block_);
    for (int i = 0; i < 5; ++i) StoreBE32(u + 4 * i, h[i]);
  }

 private:
  std::uint32_t inner_[5] = {};
  std::uint32_t outer_[5] = {};
  Byte block_[64] = {};
};

}  // namespace

std::int32_t Pbkdf2(PHashDesc descriptor, const void* password, std::uint16_t passwordLength, const void* salt,
                    std::uint16_t saltLength, std::int32_t iterations, void* derivedKey, std::uint16_t keyLength) {
  // Returns 1 for a null descriptor, 2 for a zero digest length and 0 otherwise.
  if (descriptor == nullptr) return 1;
  const std::int32_t hLen = descriptor->HDigestlen;
  if (hLen == 0) return 2;
  const std::size_t useLen = std::min<std::size_t>(static_cast<std::size_t>(hLen), sizeof(THashDigest));
  // ceil(keyLength / hLen): 32 bytes with hLen 20 give 31/20+1 = 2 blocks. A keyLength of 0 gives
  // 1 block, but nothing is written.
  const auto blocks = static_cast<std::uint16_t>((static_cast<std::int32_t>(keyLength) - 1) / hLen + 1);
  // The block number as a big-endian 32-bit counter, incremented before each block, so the first
  // block uses 1.
  Byte index[4] = {0, 0, 0, 0};
  Byte* out = static_cast<Byte*>(derivedKey);
  std::size_t written = 0;

  // The keyed context once per derivation; every HMAC starts from a copy of it.
  THMAC_Context keyed;
  HmacInit(keyed, descriptor, password, passwordLength);
  THMAC_Context work;
  // SHA-1: the later rounds hash one 20-byte U each; both pads are compressed once, and up
  // to four output blocks run side by side.
  const bool sha1 = descriptor == &kSha1Desc;
  TSha1Pads pads;
  if (sha1) pads.Init(keyed);
  constexpr int kLanes = 4;
  for (int block = 0; block < blocks;) {
    // Example: 100 bytes with hLen 20 need 5 blocks, run as 4 lanes and then 1.
    const int lanes = sha1 ? std::min<int>(kLanes, blocks - block) : 1;
    block += lanes;
    THashDigest t[kLanes] = {};
    THashDigest u[kLanes];
    // Round 1: HMAC of the salt and the block index.
    for (int l = 0; l < lanes; ++l) {
      for (int i = 3; i >= 0; --i) {
        if (++index[i] != 0) break;
      }
      // With iterations below 1 the counter still advances but no HMAC runs, so t stays zero and
      // zero bytes are written.
      if (iterations < 1) continue;
      // Copying the keyed context avoids hashing the password again for every HMAC.
      std::memcpy(&work, &keyed, sizeof work);
      HmacUpdate(work, salt, saltLength);
      HmacUpdate(work, index, 4);
      HmacFinal(work, u[l]);
      for (std::size_t k = 0; k < useLen; ++k) t[l][k] ^= u[l][k];
    }
    // The other rounds.
    if (sha1 && iterations > 1) {
      pads.Rounds(u, t, lanes, iterations - 1);
    } else {
      // Without SHA-1 there is only one lane, so u[0] and t[0] carry the whole chain.
      for (std::int32_t j = 2; j <= iterations; ++j) {
        std::memcpy(&work, &keyed, sizeof work);
        HmacUpdate(work, u[0], hLen);
        HmacFinal(work, u[0]);
        for (std::size_t k = 0; k < useLen; ++k) t[0][k] ^= u[0][k];
      }
    }
    // Lanes are written in block order, and the last copy is cut short: 32 bytes take 20 and then
    // 12.
    for (int l = 0; l < lanes && written < keyLength; ++l) {
      const std::size_t take = std::min<std::size_t>(useLen, keyLength - written);
      std::memcpy(out + written, t[l], take);
      written += take;
    }
    std::memset(t, 0, sizeof t);
    std::memset(u, 0, sizeof u);
    if (written >= keyLength) break;
  }
  std::memset(&keyed, 0, sizeof keyed);
  std::memset(&work, 0, sizeof work);
  return 0;
}

std::int32_t Pbkdf2Sha1(const void* password, std::uint16_t passwordLength, const void* salt,
                        std::uint16_t saltLength, std::int32_t iterations, void* derivedKey, std::uint16_t keyLength) {
  // Looked up by id, so a descriptor registered later under C_HashId_SHA1 is used instead. That
  // descriptor misses the SHA-1 fast path, since the pointer differs.
  const std::int32_t result = Pbkdf2(FindHashDescriptorById(C_HashId_SHA1), password, passwordLength, salt,
                                     saltLength, iterations, derivedKey, keyLength);
  // Cannot happen while SHA-1 is registered; a key derivation without it is fatal.
  if (result != 0) std::exit(254);
  return result;
}

// ---- TPBKDF2 -------------------------------------------------------------------------------------

TPBKDF2::TPBKDF2(const RawBytes& password, std::int32_t saltSize, std::int32_t iterations)
    : FIterationNumber(iterations), FSaltLength(std::max(0, saltSize)), FPassword(password) {
  // A negative saltSize gives an empty salt.
  FSaltValue.resize(static_cast<std::size_t>(FSaltLength));
  // Each byte from 0 to 254: draws of 255 are thrown away.
  std::size_t filled = 0;
  // Random bytes come in draws of 64, and the loop draws again until enough bytes have survived
  // the rejection.
  Byte pool[64];
  while (filled < FSaltValue.size()) {
    KXRandomBytes(pool, sizeof pool);
    for (Byte b : pool) {
      if (b == 255) continue;
      FSaltValue[filled++] = b;
      if (filled == FSaltValue.size()) break;
    }
  }
}

TPBKDF2::TPBKDF2(const RawBytes& password, const Byte* salt, std::int32_t saltLength, std::int32_t iterations)
    : FIterationNumber(iterations), FSaltLength(std::max(0, saltLength)), FPassword(password) {
  // A non-null salt must provide at least saltLength bytes; a null salt gives that many zeros.
  if (salt != nullptr) FSaltValue.assign(salt, salt + FSaltLength);
  else FSaltValue.assign(static_cast<std::size_t>(FSaltLength), 0);
}

TPBKDF2::~TPBKDF2() {
  // The salt and the password copy are wiped before their storage is released.
  std::fill(FSaltValue.begin(), FSaltValue.end(), Byte{0});
  std::fill(FPassword.begin(), FPassword.end(), '\0');
}

std::vector<Byte> TPBKDF2::GetKeyBytes(std::int32_t cb) const {
  if (FPassword.size() > MaxPasswordLength) throw EArgumentException(u"Password too long (more than 32768 bytes)");
  // cb is clamped to 0 to 65535 to fit the 16-bit key length; cb of 0 or less returns an empty
  // vector.
  std::vector<Byte> key(static_cast<std::size_t>(std::clamp(cb, 0, 0xFFFF)));
  Pbkdf2Sha1(FPassword.data(), static_cast<std::uint16_t>(FPassword.size()), FSaltValue.data(),
             static_cast<std::uint16_t>(FSaltLength), FIterationNumber, key.data(),
             static_cast<std::uint16_t>(key.size()));
  return key;
}

// ---- Random source ---------------------------------------------------------------------------------

void KXRandomBytes(void* buffer, std::size_t count) {
  Byte* p = static_cast<Byte*>(buffer);
  while (count > 0) {
    // getrandom may return fewer bytes than asked, so the loop continues from where it stopped. An
    // interrupted call is retried, and any other failure throws.
    const ssize_t n = getrandom(p, count, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EOSError(u"The system's random source failed");
    }
    p += n;
    count -= static_cast<std::size_t>(n);
  }
}

// ---- zlib glue ---------------------------------------------------------------------------------------

int CompressionCheck(int code) {
  // Negative zlib codes are errors; non-negative ones, such as Z_STREAM_END, are returned to the
  // caller.
  if (code < 0) throw ECompressionError(u"error " + IntToStr(code));
  return code;
}

int DecompressionCheck(int code) {
  if (code < 0) throw EDecompressionError(u"error");
  return code;
}

void* KXZlibAllocMem(void* opaque, unsigned items, unsigned size) {
  (void)opaque;
  // A zero-sized request still gets a distinct one-byte block, so it never returns null for a size
  // of zero alone. All memory is zero-filled, and the blocks are released by KXZlibFreeMem.
  if (items == 0 || size == 0) return std::calloc(1, 1);
  return std::calloc(items, size);
}

void KXZlibFreeMem(void* opaque, void* block) {
  (void)opaque;
  std::free(block);
}

void KXZlibFillBytes(void* dest, int value, std::size_t count) {
  // A count of zero returns before memset, so dest is never touched.
  if (count > 0) std::memset(dest, value, count);
}

void KXZlibCopyBytes(void* dest, const void* source, std::size_t count) {
  // memmove handles overlapping ranges; a count of zero touches neither pointer.
  if (count > 0) std::memmove(dest, source, count);
}
