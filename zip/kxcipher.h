// The block-cipher layer of the archive component: coding objects that chain (TProtection),
// the cipher class with its nine chaining modes (TCipher), Rijndael (AES), the hashes
// MD4 and RIPEMD-256 of the framework (THash), the string formats and the cipher-class
// registry.
//
// The archive road uses TCipher_Rijndael in counter mode (cmCTR) through EncodeBuffer and
// DecodeBuffer; the rest is the framework the component carries.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/classes.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/ustring.h"

enum TPAction { paEncode, paDecode, paScramble, paCalc, paWipe };
using TPActions = std::bitset<5>;  // indexed by TPAction
inline TPActions AllPActions() { return TPActions().set(); }

enum TCipherMode { cmCTS, cmCBC, cmCFB, cmOFB, cmCTR, cmECB, cmCTSMAC, cmCBCMAC, cmCFBMAC };

QVT_EXCEPTION_CLASS(EProtection, Exception)
QVT_EXCEPTION_CLASS(EStringFormat, Exception)

class ECipherException : public Exception {
 public:
  ECipherException(std::int32_t errorCode, UString message) : Exception(std::move(message)), ErrorCode(errorCode) {}
  std::int32_t ErrorCode;
};

// Error codes of ECipherException.
constexpr std::int32_t errGeneric = 0;
constexpr std::int32_t errInvalidKey = 1;
constexpr std::int32_t errInvalidKeySize = 2;
constexpr std::int32_t errNotInitialized = 3;
constexpr std::int32_t errBadDataSize = 4;

// String-format ids.
constexpr std::int32_t fmtDEFAULT = -1;
constexpr std::int32_t fmtNONE = 0;
constexpr std::int32_t fmtCOPY = 1;
constexpr std::int32_t fmtHEX = 16;
constexpr std::int32_t fmtHEXL = 1016;
constexpr std::int32_t fmtMIME64 = 4196;
constexpr std::int32_t fmtUU = 21845;
constexpr std::int32_t fmtXX = 22616;

class TProtection;

// The process-wide progress of CodeStream (sender, protection, current, maximum); not set
// in this program.
using TProtectionProgressEvent =
    std::function<void(TObject* sender, TProtection* protection, std::int64_t current, std::int64_t maximum)>;
extern TProtectionProgressEvent ProtectionProgress;

// While on, Rijndael refuses keys longer than 32 bytes instead of cutting them. Off.
extern bool StrictKeySize;

// Rijndael codes its blocks with the processor's AES instructions where it has them
// (RijndaelHardwareAvailable) while this is on, else with tables; both give the same bytes.
extern bool RijndaelUseHardware;
bool RijndaelHardwareAvailable();

// ---- Coding objects ------------------------------------------------------------------------

// A coding object; each passes the coding calls on to the next one of its chain.
class TProtection : public TObject {
 public:
  explicit TProtection(std::shared_ptr<TProtection> aProtection = nullptr);
  ~TProtection() override;
  TProtection(const TProtection&) = delete;
  TProtection& operator=(const TProtection&) = delete;

  virtual UString ClassName() const { return u"TProtection"; }

  const std::shared_ptr<TProtection>& GetProtection() const { return FProtection; }
  // Raises EProtection when the new chain leads back to this object (the old link stays).
  void SetProtection(std::shared_ptr<TProtection> value);
  TPActions GetActions() const { return FActions; }
  void SetActions(TPActions value) { FActions = value; }

  virtual void StartCoding(TPAction action);
  virtual void FinishCoding(TPAction action);
  virtual void CodeChunk(void* buffer, std::int32_t size, TPAction action);
  // A negative DataSize codes the whole source from its start; without Dest the source
  // is coded in place.
  virtual void CodeStream(TStream* source, TStream* dest, std::int64_t dataSize, TPAction action);
  virtual void CodeFile(const UString& source, const UString& dest, TPAction action);
  virtual RawBytes CodeString(const RawBytes& source, TPAction action, std::int32_t format);
  virtual std::int32_t CodeBuffer(void* buffer, std::int32_t bufferSize, TPAction action);

 protected:
  std::shared_ptr<TProtection> FProtection;
  TPActions FActions;
};

// ---- Hashes of the framework ---------------------------------------------------------------

class THash;
// A hash class: its name and how to make one.
struct THashClassRec {
  const char16_t* ClassName;
  std::unique_ptr<THash> (*Create)();
};
using THashClass = const THashClassRec*;

class THash : public TProtection {
 public:
  THash() = default;
  ~THash() override;
  UString ClassName() const override { return u"THash"; }

  virtual void ReferenceData();  // "Not implemented 14"
  virtual void Init() {}
  virtual void Calc(const void* data, std::int32_t dataSize) {}
  virtual void Done() {}
  virtual const Byte* DigestKey();  // "Not implemented 14"
  virtual std::int32_t DigestKeySize() const { return 0; }

  void StartCoding(TPAction action) override;
  void FinishCoding(TPAction action) override;
  void CodeChunk(void* buffer, std::int32_t size, TPAction action) override;

 protected:
  virtual void ClearDigest() {}
};

// MD4 (RFC 1320). The byte counter is 32 bits wide.
class THash_MD4 : public THash {
 public:
  THash_MD4();
  ~THash_MD4() override;
  static THashClass Class();
  UString ClassName() const override { return u"THash_MD4"; }

  void ReferenceData() override;  // "Not implemented 28"
  void Init() override;
  void Calc(const void* data, std::int32_t dataSize) override;
  void Done() override;
  const Byte* DigestKey() override;
  std::int32_t DigestKeySize() const override { return 16; }

 protected:
  virtual void TransformBlock(const Byte* block);
  void ClearDigest() override;

  std::uint32_t FCount = 0;
  Byte FBuffer[64] = {};
  std::uint32_t FDigest[10] = {};
  Byte FDigestBytes[40] = {};
};

// RIPEMD-256 over the MD4 block framing.
class THash_RipeMD256 : public THash_MD4 {
 public:
  static THashClass Class();
  UString ClassName() const override { return u"THash_RipeMD256"; }

  void ReferenceData() override;  // "Not implemented 31"
  void Init() override;
  std::int32_t DigestKeySize() const override { return 32; }

 protected:
  void TransformBlock(const Byte* block) override;
};

// ---- Ciphers -------------------------------------------------------------------------------------

class TCipher : public TProtection {
 public:
  ~TCipher() override;
  UString ClassName() const override { return u"TCipher"; }

  TCipherMode GetMode() const { return FMode; }
  void SetMode(TCipherMode value) { FMode = value; }
  // The hash of the cipher, made on first use from HashClass.
  THash* GetHash();
  THashClass GetHashClass() const;
  // A new class releases the current hash; nullptr restores THash_RipeMD256.
  void SetHashClass(THashClass value);

  std::int32_t KeySize() const { return FKeySize; }
  std::int32_t BufSize() const { return FBufSize; }
  std::int32_t UserSize() const { return FUserSize; }
  const std::vector<Byte>& Vector() const { return FVector; }
  const std::vector<Byte>& Feedback() const { return FFeedback; }
  bool HasHashKey() const { return (FFlags & 1) != 0; }
  bool Initialized() const { return (FFlags & 2) != 0; }

  virtual void SetFlag(int index, bool value);
  // With IVector (BufSize bytes) it becomes the vector; without one the vector is
  // encrypted in place. Then the chain starts from it.
  virtual void SetVector(const Byte* iVector);
  virtual void ReferenceData();  // "Not implemented 14"
  virtual void EncodeBlock(Byte* block) = 0;
  virtual void DecodeBlock(Byte* block) = 0;
  // EncodeBlock over N consecutive blocks (counter mode's key stream).
  virtual void EncodeBlocks(Byte* blocks, std::size_t n);
  virtual void Init(const Byte* key, std::int32_t size, const Byte* iVector) {}
  // Restarts the chaining of the block modes from the vector (counter mode runs on).
  virtual void Done();
  virtual void Protect();

  // Keys the cipher; then replaces the caller's key bytes by their encoding in the
  // current mode.
  void InitKey(std::vector<Byte>& key, std::uint16_t keyLength, const Byte* iVector);
  // Source and Dest may be the same buffer. The MAC modes leave Dest alone and keep their
  // result in Feedback.
  void EncodeBuffer(const void* source, void* dest, std::size_t dataSize);
  void DecodeBuffer(const void* source, void* dest, std::size_t dataSize);

  void StartCoding(TPAction action) override;
  void FinishCoding(TPAction action) override;
  void CodeChunk(void* buffer, std::int32_t size, TPAction action) override;

 protected:
  TCipher(std::int32_t bufSize, std::int32_t keySize, std::int32_t userSize);
  void CheckInitialized() const;
  void CtrCode(const Byte* src, Byte* dst, std::size_t count);
  void EncryptedFeedback();  // FBuffer = E(FFeedback)

  TCipherMode FMode = cmCTS;
  std::unique_ptr<THash> FHash;
  THashClass FHashClass = nullptr;
  std::int32_t FKeySize;
  std::int32_t FBufSize;
  std::int32_t FUserSize;
  std::vector<Byte> FBuffer;
  std::vector<Byte> FVector;
  std::vector<Byte> FFeedback;
  std::vector<Byte> FUser;
  std::uint32_t FFlags = 0;
  std::int32_t ctrMode_Position;
  std::vector<Byte> ctrMode_EncryptionBlock;
  std::vector<Byte> ctrMode_Nonce;
};

// AES (FIPS-197): 16-byte blocks, keys up to 32 bytes (shorter keys are padded with zero
// bytes to 16, 24 or 32), 480 bytes of round keys.
class TCipher_Rijndael : public TCipher {
 public:
  // Keys the cipher with keyLength bytes of Key when Key is given (see InitKey).
  explicit TCipher_Rijndael(std::vector<Byte>* key = nullptr, std::uint16_t keyLength = 0);
  ~TCipher_Rijndael() override;
  static void GetContextSizes(std::int32_t& bufSize, std::int32_t& keySize, std::int32_t& userSize);
  UString ClassName() const override { return u"TCipher_Rijndael"; }
  std::int32_t Rounds() const { return FRounds; }

  void ReferenceData() override;  // "Not implemented 20"
  void EncodeBlock(Byte* block) override;
  void EncodeBlocks(Byte* blocks, std::size_t n) override;
  void DecodeBlock(Byte* block) override;
  void Init(const Byte* key, std::int32_t size, const Byte* iVector) override;
  void Protect() override;

 private:
  std::int32_t FRounds = 0;
  // Working copies of the round keys in FUser.
  std::uint32_t FEncKeys[60] = {};
  std::uint32_t FDecKeys[60] = {};
};

// ---- Cipher-class registry ----------------------------------------------------------------

struct TCipherClassRec {
  const char16_t* ClassName;
  std::unique_ptr<TCipher> (*Create)(std::vector<Byte>* key, std::uint16_t keyLength);
};
using TCipherClass = const TCipherClassRec*;
TCipherClass CipherRijndaelClass();

struct TCipherClassEntry {
  UString Text;  // "Name=Description"
  TCipherClass Class;
};

// An empty name is the class name without its leading "T" and everything up to the
// first "_". A class already in the list gets its entry replaced.
void RegisterCipherClass(TCipherClass cls, const UString& name, const UString& description);
const std::vector<TCipherClassEntry>& CipherClassList();

// ---- String formats ------------------------------------------------------------------------

class TStringFormat {
 public:
  virtual ~TStringFormat() = default;
  virtual RawBytes ToStr(const char* value, std::int32_t len) const;  // format text to bytes
  virtual RawBytes StrTo(const char* value, std::int32_t len) const;  // bytes to format text
  virtual UString Name() const { return u"copy Input to Output"; }
  virtual std::int32_t Format() const { return fmtCOPY; }
  virtual bool IsValid(const char* value, std::int32_t len, bool toStr) const { return true; }
};

class TStringFormat_HEX : public TStringFormat {
 public:
  RawBytes ToStr(const char* value, std::int32_t len) const override;
  RawBytes StrTo(const char* value, std::int32_t len) const override;
  UString Name() const override { return u"Hexadecimal"; }
  std::int32_t Format() const override { return fmtHEX; }
  bool IsValid(const char* value, std::int32_t len, bool toStr) const override;
  virtual const char* CharTable() const;
};

class TStringFormat_HEXL : public TStringFormat_HEX {
 public:
  UString Name() const override { return u"Hexadecimal lowercase"; }
  std::int32_t Format() const override { return fmtHEXL; }
  const char* CharTable() const override;
};

class TStringFormat_MIME64 : public TStringFormat_HEX {
 public:
  UString Name() const override { return u"MIME Base 64"; }
  std::int32_t Format() const override { return fmtMIME64; }
  const char* CharTable() const override;
};

class TStringFormat_UU : public TStringFormat {
 public:
  RawBytes ToStr(const char* value, std::int32_t len) const override;
  RawBytes StrTo(const char* value, std::int32_t len) const override;
  UString Name() const override { return u"UU Coding"; }
  std::int32_t Format() const override { return fmtUU; }
  bool IsValid(const char* value, std::int32_t len, bool toStr) const override;
  virtual const char* CharTable() const;
};

class TStringFormat_XX : public TStringFormat_UU {
 public:
  UString Name() const override { return u"XX Coding"; }
  std::int32_t Format() const override { return fmtXX; }
  const char* CharTable() const override;
};

// A later registration of the same id replaces the entry.
void RegisterStringFormats(std::initializer_list<const TStringFormat*> formats);
// nullptr when the id is not registered (fmtDEFAULT is fmtMIME64).
const TStringFormat* StringFormat(std::int32_t format);
// Bytes to the format's text; empty input or fmtNONE give an empty text.
RawBytes EncodeToFormat(const void* data, std::int32_t length, std::int32_t format);
// The format's text to bytes.
RawBytes DecodeFromFormat(const void* text, std::int32_t length, std::int32_t format);

// ---- Byte order ----------------------------------------------------------------------------------

std::uint32_t SwapInt(std::uint32_t value);
void SwapIntBuffer(const void* source, void* dest, std::int32_t count);  // "Not implemented 8"
