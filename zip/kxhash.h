// Key derivation of the archive component: the registry of hash descriptors, SHA-1,
// HMAC over any registered hash, PBKDF2 and TPBKDF2, the random source for salts and
// encryption headers, and the component's small glue to zlib.
//
// The hash, HMAC and PBKDF2 routines work on caller-owned context records and allocate
// nothing. SHA-1 is registered under id 3 when the program starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/exceptions.h"
#include "platform/ustring.h"

// ---- Hash descriptors and contexts -------------------------------------------------------

constexpr std::uint16_t C_HashSig = 0x3D7A;
constexpr std::int32_t C_HashVers = 0x00010003;
// The descriptor layout's size as the registry knows it (the record packed with 32-bit
// pointers); a descriptor announcing another size is refused.
constexpr std::uint16_t C_HashDescSize = 80;
constexpr int C_MaxHashId = 8;
constexpr std::uint8_t C_HashId_SHA1 = 3;

struct THashContext {
  std::uint32_t Hash[16];   // chaining state (SHA-1 uses the first 5 words)
  std::uint32_t MLen[4];    // message length in bits, least significant word first
  Byte Buffer[128];         // pending input (SHA-1 uses 64 bytes)
  std::int32_t Index;       // bytes pending in Buffer
};

using THashDigest = Byte[64];
using THashBuffer = Byte[128];

using HashInitProc = void (*)(THashContext& context);
using HashFinalProc = void (*)(THashContext& context, THashDigest& digest);
using HashUpdateXLProc = void (*)(THashContext& context, const void* msg, std::int32_t len);

struct THashDesc {
  std::uint16_t HSig;
  std::uint16_t HDSize;
  std::int32_t HDVersion;
  std::uint16_t HBlockLen;
  std::uint16_t HDigestlen;
  HashInitProc HInit;
  HashFinalProc HFinal;
  HashUpdateXLProc HUpdateXL;
  std::int32_t HAlgNum;
  const char* HName;  // at most 19 characters
  const std::uint32_t* HPtrOID;
  std::uint16_t HLenOID;
  Byte HReserved[26];
};
using PHashDesc = const THashDesc*;

// Stores Descriptor in slot Id when its signature, version, size and algorithm number
// fit; refuses everything else silently.
void RegisterHashDescriptor(Byte id, PHashDesc descriptor);
PHashDesc FindHashDescriptorById(Byte id);
// Compares the first 19 characters without regard to ASCII case.
PHashDesc FindHashDescriptorByName(const RawBytes& name);
// Hashes a whole buffer on a context of its own; nothing for a nil or foreign descriptor.
void HashWholeBuffer(PHashDesc descriptor, THashDigest& digest, const void* buffer, std::int32_t length);

// ---- SHA-1 -----------------------------------------------------------------------------------

void Sha1Init(THashContext& context);
void Sha1Update(THashContext& context, const void* msg, std::int32_t len);
void Sha1Final(THashContext& context, THashDigest& digest);
PHashDesc Sha1Descriptor();
// The SHA-1 compression runs on the processor's SHA instructions (Sha1HardwareAvailable)
// while this is on, else in portable code; both give the same digests.
extern bool Sha1UseHardware;
bool Sha1HardwareAvailable();

// ---- HMAC ------------------------------------------------------------------------------------

struct THMAC_Context {
  THashContext hashctx;
  THashBuffer hmacbuf;  // key, zero-padded to the block length, XOR $36 after HmacInit
  PHashDesc phashd;     // nil: every operation does nothing
};

void HmacInit(THMAC_Context& context, PHashDesc descriptor, const void* key, std::uint16_t keyLength);
void HmacUpdate(THMAC_Context& context, const void* data, std::int32_t length);
// The MAC goes into the first HDigestlen bytes of Mac.
void HmacFinal(THMAC_Context& context, THashDigest& mac);

// ---- PBKDF2 ----------------------------------------------------------------------------------

// 0 success, 1 nil descriptor, 2 descriptor without digest (nothing written then).
std::int32_t Pbkdf2(PHashDesc descriptor, const void* password, std::uint16_t passwordLength, const void* salt,
                    std::uint16_t saltLength, std::int32_t iterations, void* derivedKey, std::uint16_t keyLength);
std::int32_t Pbkdf2Sha1(const void* password, std::uint16_t passwordLength, const void* salt,
                        std::uint16_t saltLength, std::int32_t iterations, void* derivedKey, std::uint16_t keyLength);

// A password, a salt and an iteration count, and the keys they derive (PBKDF2-HMAC-SHA1).
class TPBKDF2 {
 public:
  // Passwords longer than this are refused by GetKeyBytes.
  static constexpr std::size_t MaxPasswordLength = 32768;

  // A fresh random salt of saltSize bytes, each byte from 0 to 254.
  TPBKDF2(const RawBytes& password, std::int32_t saltSize, std::int32_t iterations);
  TPBKDF2(const RawBytes& password, const Byte* salt, std::int32_t saltLength, std::int32_t iterations);
  ~TPBKDF2();
  TPBKDF2(const TPBKDF2&) = delete;
  TPBKDF2& operator=(const TPBKDF2&) = delete;

  // cb derived bytes; raises EArgumentException for a password above MaxPasswordLength.
  std::vector<Byte> GetKeyBytes(std::int32_t cb) const;
  std::vector<Byte> GetSaltValue() const { return FSaltValue; }
  void Initialize() {}

 private:
  std::int32_t FIterationNumber;
  std::vector<Byte> FSaltValue;
  std::int32_t FSaltLength;
  RawBytes FPassword;
};

// ---- Random source ------------------------------------------------------------------------

// Fills the buffer from the operating system's random source (getrandom); raises EOSError
// when the source fails.
void KXRandomBytes(void* buffer, std::size_t count);

// ---- zlib glue -----------------------------------------------------------------------------

QVT_EXCEPTION_CLASS(EZlibError, Exception)
QVT_EXCEPTION_CLASS(ECompressionError, EZlibError)
QVT_EXCEPTION_CLASS(EDecompressionError, EZlibError)

// Return Code when it is 0 or more; a negative zlib result raises ECompressionError
// "error <code>" or EDecompressionError "error".
int CompressionCheck(int code);
int DecompressionCheck(int code);

// The memory callbacks handed to a zlib stream (zalloc/zfree): Items x Size bytes,
// zero-filled (nullptr when memory runs out), and their release.
void* KXZlibAllocMem(void* opaque, unsigned items, unsigned size);
void KXZlibFreeMem(void* opaque, void* block);
// Byte fill and copy in zlib's argument order (destination first).
void KXZlibFillBytes(void* dest, int value, std::size_t count);
void KXZlibCopyBytes(void* dest, const void* source, std::size_t count);
