/*
 * Writes and reads a flat little-endian message: a 4-byte total length, a 4-byte message number,
 * then the fields. Integers and doubles are aligned to their size, while booleans and 0-terminated
 * strings are unaligned. The writer rewrites the length field after every field, and the reader's
 * Init reads the header and limits reading to the stated total. Both keep uiOffset and pbData on
 * the next byte and clear oDataValid when a field does not fit. Either side can use its own buffer
 * (abMessage) or the caller's.
 */
#include "base/qvtmessageblock.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/qvtbytestring.h"

namespace {

// Byte order is fixed little-endian whatever the host's order.
void StoreLE(Byte* p, std::uint64_t v, Cardinal size) {
  for (Cardinal i = 0; i < size; ++i) p[i] = static_cast<Byte>(v >> (8 * i));
}

std::uint64_t LoadLE(const Byte* p, Cardinal size) {
  std::uint64_t v = 0;
  for (Cardinal i = 0; i < size; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return v;
}

// Padding before a field: offset 5 with align 4 gives 3, offset 8 gives 0.
Cardinal Gap(std::uint64_t off, Cardinal align) { return off % align == 0 ? 0 : align - off % align; }

}  // namespace

// ---- Writer ------------------------------------------------------------------------------

TQVTMessageBlockWrite::TQVTMessageBlockWrite(void* _pBuffer, Cardinal _uiBufferLen, Cardinal uiMsg) {
  if (_pBuffer == nullptr) {
    // Without a caller buffer the writer owns a zeroed buffer of the given length.
    abMessage.assign(_uiBufferLen, 0);
    pbDataRoot = abMessage.data();
  } else {
    pbDataRoot = static_cast<Byte*>(_pBuffer);
  }
  pbData = pbDataRoot;
  uiLen = _uiBufferLen;
  uiOffset = 0;
  oDataValid = true;
  UnsignedIntegerSet(0);  // length field, rewritten with every field
  UnsignedIntegerSet(uiMsg);
}

TQVTMessageBlockWrite::~TQVTMessageBlockWrite() {
  pbDataRoot = nullptr;
  pbData = nullptr;
}

bool TQVTMessageBlockWrite::Put(const void* bytes, Cardinal size, Cardinal align) {
  const std::uint64_t gap = Gap(uiOffset, align);
  // A field must end before the buffer's end: with length 16 at offset 8, an 8-byte double is
  // refused (8 + 8 >= 16). A refusal clears oDataValid, and nothing here sets it back.
  if (pbDataRoot == nullptr || std::uint64_t{uiOffset} + gap + size >= uiLen) {
    oDataValid = false;
    return false;
  }
  // Gap bytes are skipped, not written.
  uiOffset += static_cast<Cardinal>(gap);
  std::memcpy(pbDataRoot + uiOffset, bytes, size);
  uiOffset += size;
  pbData = pbDataRoot + uiOffset;
  // Keeps the header's total equal to the bytes written so far.
  if (uiOffset >= 4) StoreLE(pbDataRoot, uiOffset, 4);
  return true;
}

bool TQVTMessageBlockWrite::BooleanSet(bool oValue) {
  const Byte b = oValue ? 1 : 0;
  return Put(&b, 1, 1);
}

bool TQVTMessageBlockWrite::IntegerSet(std::int32_t iValue) {
  return UnsignedIntegerSet(static_cast<Cardinal>(iValue));
}

bool TQVTMessageBlockWrite::UnsignedIntegerSet(Cardinal uiValue) {
  Byte b[4];
  StoreLE(b, uiValue, 4);
  return Put(b, 4, 4);
}

bool TQVTMessageBlockWrite::DoubleSet(double dValue) {
  Byte b[8];
  StoreLE(b, std::bit_cast<std::uint64_t>(dValue), 8);
  return Put(b, 8, 8);
}

bool TQVTMessageBlockWrite::DoubleSet(Extended eValue) { return DoubleSet(static_cast<double>(eValue)); }

bool TQVTMessageBlockWrite::StringSet(const RawBytes& sValue) {
  // The text is cut at its first 0 byte, since a 0 ends the field for the reader.
  const std::size_t n = std::min(sValue.find('\0'), sValue.size());
  if (n >= 0xFFFFFFFFu) {
    oDataValid = false;
    return false;
  }
  // Put copies size bytes, so hand it the text with its terminating 0 byte.
  const RawBytes field(sValue.data(), n);
  return Put(field.c_str(), static_cast<Cardinal>(n + 1), 1);
}

bool TQVTMessageBlockWrite::StringSet(const UString& sValue) { return StringSet(UnicodeToWin1252(sValue)); }

Cardinal TQVTMessageBlockWrite::Msg() const {
  // Zero until the whole 8-byte header has been written.
  if (pbDataRoot == nullptr || uiOffset < 8) return 0;
  return static_cast<Cardinal>(LoadLE(pbDataRoot + 4, 4));
}

void TQVTMessageBlockWrite::SetLength(Cardinal n) {
  // Only shrinks, and never below the 8-byte header; a length at or beyond the current one is
  // ignored.
  if (n < 8 || n >= uiOffset) return;
  uiOffset = n;
  pbData = pbDataRoot + n;
  StoreLE(pbDataRoot, n, 4);
}

// ---- Reader ------------------------------------------------------------------------------

TQVTMessageBlockRead::TQVTMessageBlockRead(const void* pData, Cardinal _uiLen, bool oCopy) {
  if (pData == nullptr) {
    // Without data the reader owns a zeroed buffer of that length.
    abMessage.assign(_uiLen, 0);
    pbDataRoot = abMessage.data();
    pbData = pbDataRoot;
    uiLen = _uiLen;
    uiCapacity = _uiLen;
    return;
  }
  if (oCopy) {
    const auto* src = static_cast<const Byte*>(pData);
    abMessage.assign(src, src + _uiLen);
    pbDataRoot = abMessage.data();
    uiCapacity = _uiLen;
  } else {
    // In place: the reader never writes through this pointer; Data() hands it back.
    pbDataRoot = const_cast<Byte*>(static_cast<const Byte*>(pData));
  }
  Init(_uiLen);
}

TQVTMessageBlockRead::TQVTMessageBlockRead(const TQVTMessageBlockRead* obSource) {
  Cardinal n = 0;
  // Copies only the source's uiLen bytes, i.e. the total its header stated.
  if (obSource != nullptr && obSource->pbDataRoot != nullptr) {
    n = obSource->uiLen;
    abMessage.assign(obSource->pbDataRoot, obSource->pbDataRoot + n);
  }
  pbDataRoot = abMessage.data();
  uiCapacity = n;
  Init(n);
}

bool TQVTMessageBlockRead::Init(Cardinal _uiLen) {
  oDataValid = true;
  uiOffset = 0;
  pbData = pbDataRoot;
  uiMsg = 0;
  // The readable range is the smaller of the given length and the owned capacity.
  const Cardinal limit = pbDataRoot == nullptr ? 0 : std::min(_uiLen, uiCapacity);
  uiLen = limit;
  Cardinal total = 0;
  // If the buffer is too short for the header, the reads fail and the total and message number
  // stay 0.
  UnsignedIntegerGet(total);
  UnsignedIntegerGet(uiMsg);
  // A stated total beyond the buffer makes the message invalid; uiLen 0 makes every later read
  // fail.
  if (total > limit) {
    oDataValid = false;
    uiLen = 0;
    return false;
  }
  // Example: in a 100-byte buffer whose header states 40, reading stops at byte 40.
  uiLen = total;
  return true;
}

Cardinal TQVTMessageBlockRead::MsgPeek(const void* pData, Cardinal _uiLen) {
  // Reads the message number straight from raw data without building a reader.
  if (pData == nullptr || _uiLen < 8) return 0;
  return static_cast<Cardinal>(LoadLE(static_cast<const Byte*>(pData) + 4, 4));
}

const Byte* TQVTMessageBlockRead::Take(Cardinal size, Cardinal align) {
  std::uint64_t pos = uiOffset;
  const Cardinal gap = Gap(pos, align);
  if (gap != 0) {
    // If the padding alone does not fit, the offset stays put; if the padding fits but the field
    // does not, the offset has already moved past the padding.
    if (pos + gap > uiLen) return nullptr;
    pos += gap;
    uiOffset = static_cast<Cardinal>(pos);
    pbData = pbDataRoot + uiOffset;
  }
  if (pos + size > uiLen) return nullptr;
  const Byte* p = pbDataRoot + pos;
  uiOffset = static_cast<Cardinal>(pos + size);
  pbData = pbDataRoot + uiOffset;
  return p;
}

bool TQVTMessageBlockRead::BooleanGet(bool& oValue) {
  const Byte* p = Take(1, 1);
  // Any nonzero byte reads as True.
  oValue = p != nullptr && *p != 0;
  return p != nullptr;
}

bool TQVTMessageBlockRead::IntegerGet(std::int32_t& iValue) {
  Cardinal v = 0;
  const bool ok = UnsignedIntegerGet(v);
  iValue = static_cast<std::int32_t>(v);
  return ok;
}

bool TQVTMessageBlockRead::UnsignedIntegerGet(Cardinal& uiValue) {
  const Byte* p = Take(4, 4);
  uiValue = p ? static_cast<Cardinal>(LoadLE(p, 4)) : 0;
  return p != nullptr;
}

bool TQVTMessageBlockRead::UnsignedInt64Get(std::uint64_t& uiValue) {
  const Byte* p = Take(8, 8);
  uiValue = p ? LoadLE(p, 8) : 0;
  return p != nullptr;
}

bool TQVTMessageBlockRead::DoubleGet(double& dValue) {
  const Byte* p = Take(8, 8);
  dValue = p ? std::bit_cast<double>(LoadLE(p, 8)) : 0.0;
  return p != nullptr;
}

bool TQVTMessageBlockRead::DoubleGet(Extended& eValue) {
  double d = 0.0;
  const bool ok = DoubleGet(d);
  eValue = d;
  return ok;
}

bool TQVTMessageBlockRead::StringGet(RawBytes& sValue) {
  sValue.clear();
  // Strings are not aligned; the terminating 0 must lie before the end of the stated total.
  if (uiOffset >= uiLen) return false;
  const Byte* start = pbDataRoot + uiOffset;
  const void* zero = std::memchr(start, 0, uiLen - uiOffset);
  // Without a terminator the offset jumps to the end, so every later read fails.
  if (zero == nullptr) {
    uiOffset = uiLen;
    pbData = pbDataRoot + uiOffset;
    return false;
  }
  const auto n = static_cast<Cardinal>(static_cast<const Byte*>(zero) - start);
  sValue.assign(reinterpret_cast<const char*>(start), n);
  uiOffset += n + 1;
  pbData = pbDataRoot + uiOffset;
  return true;
}

bool TQVTMessageBlockRead::StringGet(UString& sValue) {
  RawBytes raw;
  const bool ok = StringGet(raw);
  // The bytes are taken as Windows-1252, matching the writer's conversion.
  sValue = Win1252ToUnicode(raw);
  return ok;
}
