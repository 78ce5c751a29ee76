// Writer and reader of the binary object stream, and the helpers that frame one element.
#include "svg/document/vqsvgfiler.h"

#include <cstring>

#include "platform/exceptions.h"
#include "platform/rtl.h"

namespace {

// Raised by Need whenever a read or skip asks for more bytes than remain, so every short stream
// fails the same way.
[[noreturn]] void StreamReadError() { throw EReadError(u"Stream-Lesefehler"); }

}  // namespace

// Declared [[noreturn]] in the header, which lets ReadBoolean and ReadInteger end on this call
// without a return statement.
void SVGInvalidPropertyValue() { throw EReadError(u"Ungültiger Eigenschaftswert"); }

// ---- writer ------------------------------------------------------------------------------------------------

void TSVGWriter::WriteSignature() { Write(SVGFilerSignature, sizeof SVGFilerSignature); }

// ReadStr is the counterpart: one length byte, then that many UTF-8 bytes.
void TSVGWriter::WriteStr(const UString& value) {
  std::string bytes = UStringToUtf8(value);
  // Truncation keeps the length within one byte; a 300-byte name is written as its first 255
  // bytes.
  if (bytes.size() > 255) bytes.resize(255);
  const auto length = static_cast<std::uint8_t>(bytes.size());
  Write(&length, 1);
  Write(bytes.data(), bytes.size());
}

void TSVGWriter::WriteValue(TSVGValueType value) { Write(&value, 1); }

// Picks the narrowest tag whose range holds the value: 100 becomes vaInt8 with 1 byte, 1000
// vaInt16 with 2, 70000 vaInt32 with 4, anything wider vaInt64 with 8. ReadInteger widens each
// back to int64.
void TSVGWriter::WriteInteger(std::int64_t value) {
  if (value >= INT8_MIN && value <= INT8_MAX) {
    WriteValue(vaInt8);
    const auto v = static_cast<std::int8_t>(value);
    Write(&v, 1);
  } else if (value >= INT16_MIN && value <= INT16_MAX) {
    WriteValue(vaInt16);
    const auto v = static_cast<std::int16_t>(value);
    Write(&v, 2);
  } else if (value >= INT32_MIN && value <= INT32_MAX) {
    WriteValue(vaInt32);
    const auto v = static_cast<std::int32_t>(value);
    Write(&v, 4);
  } else {
    WriteValue(vaInt64);
    Write(&value, 8);
  }
}

void TSVGWriter::WriteSingle(float value) {
  WriteValue(vaSingle);
  Write(&value, 4);
}

void TSVGWriter::WriteDouble(double value) {
  WriteValue(vaDouble);
  Write(&value, 8);
}

// The length counts UTF-16 units, not bytes: "ab" is written as the tag, the int32 2 and 4 bytes
// of text.
void TSVGWriter::WriteString(const UString& value) {
  WriteValue(vaWString);
  const auto length = static_cast<std::int32_t>(value.size());
  Write(&length, 4);
  Write(value.data(), value.size() * 2);
}

void TSVGWriter::WriteBinary(const std::vector<std::uint8_t>& data) {
  WriteValue(vaBinary);
  const auto length = static_cast<std::int32_t>(data.size());
  Write(&length, 4);
  Write(data.data(), data.size());
}

// ---- reader ------------------------------------------------------------------------------------------------

void TSVGReader::Need(std::int64_t count) {
  // A negative count raises as well, so a negative length prefix read from a damaged stream fails
  // here instead of reaching an allocation or a seek.
  if (count < 0 || FStream.GetSize() - FStream.GetPosition() < count) StreamReadError();
}

void TSVGReader::Read(void* data, std::size_t count) {
  // Checking before ReadBuffer makes a short stream raise StreamReadError rather than leave the
  // buffer partly filled.
  Need(static_cast<std::int64_t>(count));
  FStream.ReadBuffer(data, static_cast<std::int64_t>(count));
}

void TSVGReader::ReadSignature() {
  std::uint8_t signature[4];
  Read(signature, 4);
  // The first four bytes must equal SVGFilerSignature exactly.
  if (std::memcmp(signature, SVGFilerSignature, 4) != 0) throw EReadError(u"Ungültiges Stream-Format");
}

UString TSVGReader::ReadStr() {
  std::uint8_t length = 0;
  Read(&length, 1);
  // A zero length byte gives an empty string; SkipValue relies on that to find the end of a vaSet.
  std::string bytes(length, '\0');
  Read(bytes.data(), length);
  return Utf8ToUString(bytes);
}

TSVGValueType TSVGReader::ReadValue() {
  std::uint8_t value = 0;
  Read(&value, 1);
  // vaDouble is the highest tag, so any larger byte is rejected here, and through this check in
  // NextValue, CheckValue and SkipValue too.
  if (value > vaDouble) SVGInvalidPropertyValue();
  return static_cast<TSVGValueType>(value);
}

TSVGValueType TSVGReader::NextValue() {
  const TSVGValueType value = ReadValue();
  // Stepping back one byte leaves the tag for the reader that consumes the value.
  FStream.Seek(-1, TSeekOrigin::soCurrent);
  return value;
}

bool TSVGReader::EndOfList() {
  // The byte may be a tag or the length of a property name: only 0 ends the list.
  std::uint8_t next = 0;
  Read(&next, 1);
  // At vaNull the byte stays consumed; any other byte is put back for the caller.
  if (next == vaNull) return true;
  FStream.Seek(-1, TSeekOrigin::soCurrent);
  return false;
}

void TSVGReader::CheckValue(TSVGValueType expected) {
  if (ReadValue() != expected) SVGInvalidPropertyValue();
}

bool TSVGReader::ReadBoolean() {
  const TSVGValueType value = ReadValue();
  if (value == vaTrue) return true;
  if (value == vaFalse) return false;
  SVGInvalidPropertyValue();
}

std::int64_t TSVGReader::ReadInteger() {
  switch (ReadValue()) {
    case vaInt8: {
      std::int8_t v;
      Read(&v, 1);
      return v;
    }
    case vaInt16: {
      std::int16_t v;
      Read(&v, 2);
      return v;
    }
    case vaInt32: {
      std::int32_t v;
      Read(&v, 4);
      return v;
    }
    case vaInt64: {
      std::int64_t v;
      Read(&v, 8);
      return v;
    }
    default:
      SVGInvalidPropertyValue();
  }
}

float TSVGReader::ReadSingle() {
  CheckValue(vaSingle);
  float v;
  Read(&v, 4);
  return v;
}

double TSVGReader::ReadDouble() {
  CheckValue(vaDouble);
  double v;
  Read(&v, 8);
  return v;
}

UString TSVGReader::ReadString() {
  CheckValue(vaWString);
  std::int32_t length = 0;
  Read(&length, 4);
  // The size is checked before the string is allocated, so a huge or negative length read from the
  // stream raises instead of allocating.
  Need(static_cast<std::int64_t>(length) * 2);
  UString s(static_cast<std::size_t>(length), u'\0');
  Read(s.data(), s.size() * 2);
  return s;
}

std::vector<std::uint8_t> TSVGReader::ReadBinary() {
  CheckValue(vaBinary);
  std::int32_t length = 0;
  Read(&length, 4);
  // Same check as in ReadString, in bytes rather than UTF-16 units.
  Need(length);
  std::vector<std::uint8_t> data(static_cast<std::size_t>(length));
  Read(data.data(), data.size());
  return data;
}

// Peeks the tag with NextValue because the integer and list branches hand the value, tag included,
// to readers that consume the tag themselves.
void TSVGReader::SkipValue() {
  const auto skipBytes = [this](std::int64_t n) {
    Need(n);
    FStream.Seek(n, TSeekOrigin::soCurrent);
  };
  // Reads the int32 length prefix of a sized value.
  const auto skipSized = [&] {
    std::int32_t length = 0;
    Read(&length, 4);
    return static_cast<std::int64_t>(length);
  };
  switch (const TSVGValueType value = NextValue()) {
    case vaInt8:
    case vaInt16:
    case vaInt32:
    case vaInt64:
      ReadInteger();
      break;
    case vaList:
      // Consumes the vaList tag, then skips each element, recursing into nested lists, until the
      // vaNull.
      ReadValue();
      while (!EndOfList()) SkipValue();
      break;
    case vaCollection:
      // Items of name/value records framed by vaList, ended by vaNull.
      ReadValue();
      while (!EndOfList()) {
        ReadListBegin();
        while (!EndOfList()) {
          // Each record is a property name followed by its value.
          ReadStr();
          SkipValue();
        }
      }
      break;
    default:
      // Every other tag is consumed here, and the inner switch then skips the payload that belongs
      // to that tag.
      ReadValue();
      switch (value) {
        case vaNull:
        case vaFalse:
        case vaTrue:
        case vaNil:
          break;
        case vaSingle:
          skipBytes(4);
          break;
        case vaDouble:
        case vaCurrency:
        case vaDate:
          skipBytes(8);
          break;
        case vaExtended:
          skipBytes(10);
          break;
        case vaString:
        case vaIdent: {
          std::uint8_t length = 0;
          Read(&length, 1);
          // One length byte, then that many bytes.
          skipBytes(length);
          break;
        }
        case vaSet:
          // A set is a run of names ended by an empty name, that is, a zero length byte.
          while (!ReadStr().empty()) {
          }
          break;
        case vaWString:
          // The prefix counts UTF-16 units, so the byte count is twice it.
          skipBytes(skipSized() * 2);
          break;
        default:  // vaBinary, vaLString, vaUTF8String
          skipBytes(skipSized());
      }
  }
}
