// The binary object stream of SVG elements: a self-describing property stream in the layout of
// the component streams (signature, class name, property records with value tags), and the
// helpers that write and read one element with its children.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/streams.h"
#include "platform/ustring.h"

class TSVGElement;

// The value tags of the component stream.
enum TSVGValueType : std::uint8_t {
  vaNull = 0,
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,
  vaString = 6,
  vaIdent = 7,
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,
  vaSet = 11,
  vaLString = 12,
  vaNil = 13,
  vaCollection = 14,
  vaSingle = 15,
  vaCurrency = 16,
  vaDate = 17,
  vaWString = 18,
  vaInt64 = 19,
  vaUTF8String = 20,
  vaDouble = 21,
};

// "TPF0": the signature at the start of every object.
inline constexpr std::uint8_t SVGFilerSignature[4] = {'T', 'P', 'F', '0'};

// Writes values at the stream's position.
class TSVGWriter {
 public:
  explicit TSVGWriter(TStream& stream) : FStream(stream) {}
  void WriteSignature();
  // A name or class name: one length byte and at most 255 bytes of UTF-8.
  void WriteStr(const UString& value);
  void WriteValue(TSVGValueType value);
  void WriteListBegin() { WriteValue(vaList); }
  void WriteListEnd() { WriteValue(vaNull); }
  void WriteBoolean(bool value) { WriteValue(value ? vaTrue : vaFalse); }
  // The smallest integer tag that holds the value.
  void WriteInteger(std::int64_t value);
  void WriteSingle(float value);
  void WriteDouble(double value);
  // UTF-16 text, unit for unit.
  void WriteString(const UString& value);
  void WriteBinary(const std::vector<std::uint8_t>& data);
  void WriteProperty(const UString& name) { WriteStr(name); }

 private:
  void Write(const void* data, std::size_t count) { FStream.WriteBuffer(data, static_cast<std::int64_t>(count)); }
  TStream& FStream;
};

// Reads what TSVGWriter wrote. Every read checks the tag it expects and raises EReadError
// "Ungültiger Eigenschaftswert" for another one, and "Stream-Lesefehler" at the end of the stream.
class TSVGReader {
 public:
  explicit TSVGReader(TStream& stream) : FStream(stream) {}
  void ReadSignature();
  UString ReadStr();
  TSVGValueType ReadValue();
  // The next tag without consuming it.
  TSVGValueType NextValue();
  // True (and the list end consumed) at vaNull.
  bool EndOfList();
  void CheckValue(TSVGValueType expected);
  void ReadListBegin() { CheckValue(vaList); }
  void ReadListEnd() { CheckValue(vaNull); }
  bool ReadBoolean();
  std::int64_t ReadInteger();
  float ReadSingle();
  double ReadDouble();
  UString ReadString();
  std::vector<std::uint8_t> ReadBinary();
  // Skips one value of any tag (unknown properties of newer writers).
  void SkipValue();

  // Nesting of child collections while reading; guards the stack against crafted streams.
  int Depth = 0;

 private:
  void Read(void* data, std::size_t count);
  // Raises when the stream holds fewer than count more bytes.
  void Need(std::int64_t count);
  TStream& FStream;
};

// Raises EReadError "Ungültiger Eigenschaftswert".
[[noreturn]] void SVGInvalidPropertyValue();

namespace FilerHelper {
// The signature, the class name and an empty name, the stored properties, two list ends.
void WritePersistent(TSVGWriter& writer, TSVGElement* instance);
// Every stored property of the instance's class table, then its defined properties.
void WriteStoredProperties(TSVGWriter& writer, TSVGElement* instance);
// Reads what WritePersistent wrote into the instance; EReadError "Stream read error: %s does not
// match expected %s class name" for another class.
void ReadPersistent(TSVGReader& reader, TSVGElement* instance);
// The properties framed by vaCollection, vaList and two list ends (the image-list item's form).
void WritePersistentProperties(TSVGWriter& writer, TSVGElement* instance);
void ReadPersistentProperties(TSVGReader& reader, TSVGElement* instance);
// Reads one property record (its name is read already) into the instance.
void ReadProperty(TSVGReader& reader, TSVGElement* instance, const UString& name);
}  // namespace FilerHelper
