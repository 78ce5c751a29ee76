// Message blocks: the binary records that the programs exchange over named pipes.
//
// Layout of one block (little-endian, offsets from the block's first byte):
//   0  Cardinal  total length of the block, header included (8 without fields)
//   4  Cardinal  message id
//   8  fields    back to back, each aligned to its own size from the block's start
//
// Field kinds: Boolean (1 byte), Integer and Cardinal (4), UInt64 and Double (8), and
// String (the bytes in Windows-1252, then one 0 byte). The block carries no description
// of its fields: writer and reader agree on them per message id. Gap bytes are not
// written by the writer and skipped by the reader.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/classes.h"
#include "platform/ustring.h"

// Builds a block in a buffer: the caller's, or one of its own.
class TQVTMessageBlockWrite : public TObject {
 public:
  // With _pBuffer nil the writer allocates _uiBufferLen bytes of its own (zero-filled);
  // otherwise it writes into the caller's buffer, which must outlive the writer. Writes
  // the 8-byte header at once.
  TQVTMessageBlockWrite(void* _pBuffer, Cardinal _uiBufferLen, Cardinal uiMsg);
  ~TQVTMessageBlockWrite() override;
  TQVTMessageBlockWrite(const TQVTMessageBlockWrite&) = delete;
  TQVTMessageBlockWrite& operator=(const TQVTMessageBlockWrite&) = delete;

  // Each appends one field; False (and DataValid cleared) when it does not fit. A block
  // never fills its buffer: the longest block a capacity of n holds is n - 1 bytes.
  bool BooleanSet(bool oValue);
  bool IntegerSet(std::int32_t iValue);
  bool UnsignedIntegerSet(Cardinal uiValue);
  bool DoubleSet(double dValue);
  bool DoubleSet(Extended eValue);  // travels as Double
  bool StringSet(const RawBytes& sValue);  // Windows-1252 bytes, up to the first 0 byte
  bool StringSet(const UString& sValue);   // converted to Windows-1252

  // Message id from the header; 0 while there is no buffer or the header is incomplete.
  Cardinal Msg() const;
  Byte* Data() const { return pbDataRoot; }
  Cardinal Length() const { return uiOffset; }
  // Cuts the block back to n bytes when 8 <= n < Length(); any other value is ignored.
  void SetLength(Cardinal n);
  bool DataValid() const { return oDataValid; }

 protected:
  // Room rule: appends `size` bytes aligned to `align`, or clears DataValid.
  bool Put(const void* bytes, Cardinal size, Cardinal align);

  std::vector<Byte> abMessage;
  Byte* pbDataRoot = nullptr;
  Byte* pbData = nullptr;
  Cardinal uiLen = 0;
  Cardinal uiOffset = 0;
  bool oDataValid = true;
};

// Walks a received block field by field.
class TQVTMessageBlockRead : public TObject {
 public:
  // pData given: reads the caller's _uiLen bytes in place (oCopy False; the buffer must
  // outlive the reader) or a copy of them (oCopy True), and calls Init(_uiLen).
  // pData nil: allocates a zero-filled receive buffer of _uiLen bytes and does not call
  // Init; the caller receives into Data() and then calls Init with the bytes received.
  TQVTMessageBlockRead(const void* pData, Cardinal _uiLen, bool oCopy);
  // An independent reader over a copy of the source's block, positioned at the first
  // field. A nil source, or one without data, gives an empty valid reader.
  explicit TQVTMessageBlockRead(const TQVTMessageBlockRead* obSource);
  TQVTMessageBlockRead(const TQVTMessageBlockRead&) = delete;
  TQVTMessageBlockRead& operator=(const TQVTMessageBlockRead&) = delete;

  // Starts reading again from the header. False (DataValid False, nothing readable) when
  // the header's total length exceeds _uiLen; bytes beyond the total length are ignored.
  bool Init(Cardinal _uiLen);
  // The message id of a raw block; 0 for nil or fewer than 8 bytes.
  static Cardinal MsgPeek(const void* pData, Cardinal _uiLen);
  bool DataAvailable() const { return uiOffset < uiLen; }

  // Each reads the next field: True with its value, or False with False, 0, 0.0 or empty.
  bool BooleanGet(bool& oValue);
  bool IntegerGet(std::int32_t& iValue);
  bool UnsignedIntegerGet(Cardinal& uiValue);
  bool UnsignedInt64Get(std::uint64_t& uiValue);
  bool DoubleGet(double& dValue);
  bool DoubleGet(Extended& eValue);
  // A String without its 0 byte before the block's end fails and uses up the block.
  bool StringGet(RawBytes& sValue);
  bool StringGet(UString& sValue);  // converted from Windows-1252

  Cardinal Msg() const { return uiMsg; }
  Byte* Data() const { return pbDataRoot; }
  Cardinal Length() const { return uiLen; }
  bool DataValid() const { return oDataValid; }

 protected:
  // Read rule: aligns to `align` and takes `size` bytes, or fails leaving the position.
  const Byte* Take(Cardinal size, Cardinal align);

  std::vector<Byte> abMessage;
  Byte* pbDataRoot = nullptr;
  Byte* pbData = nullptr;
  Cardinal uiLen = 0;
  Cardinal uiOffset = 0;
  Cardinal uiMsg = 0;
  bool oDataValid = false;
  // Bytes the buffer is known to hold (own buffers); Init never reads beyond them.
  Cardinal uiCapacity = 0xFFFFFFFFu;
};
