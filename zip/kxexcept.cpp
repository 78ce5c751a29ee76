/*
 * Turns the component's native error codes into exception texts. A native code is mapped through
 * kNativeMap to an index into kMessages. That message is formatted with any arguments, prefixed
 * with the component's name and suffixed with the zero-padded native code. Several native codes
 * share one message, and any lookup outside either table falls back to entry 0. The SKX strings
 * are separate dialog and error texts that take no part in that path.
 */
#include "zip/kxexcept.h"

#include <array>

namespace {

// Indexed by EKXException::ErrorCode. Entries with %s or %d need the constructor that takes
// arguments, which fills them through Format.
const std::array<UString, KXMessageCount> kMessages = {
    u"Unknown error",
    u"Index out of bounds",
    u"Invalid compression mode. Mode must be in [0-9] range",
    u"Unexpected nil pointer",
    u"Invalid size or check sum of file or unsupported compression format",
    u"File name is blank. Specify appropriate file name",
    u"File \"%s\" not found",
    u"Archive is not open",
    u"SFXStub property is not specified",
    u"Cannot create file \"%s\"",
    u"Cannot create directory \"%s\"",
    u"Internal error. Update is not started",
    u"Cannot open file \"%s\"",
    u"Cannot proceed when update is not ended. Preceding EndUpdate call is required.",
    u"Cannot delete file \"%s\"",
    u"In-memory archive can be created only",
    u"File is open in read-only mode",
    u"Invalid compressed size, rfs.size = %d, count = %d",
    u"Invalid archive file.",
    u"Cannot create output file. Probably file is locked by another process. FileName = '%s'.",
    u"Archive is open. You should close it beore performing this operation.",
    u"Unable to create directory",
    u"Cannot find 64-bit directory end record",
    u"Cannot compress file '%s'. Zip64 mode is not enabled",
    u"Cannot open archive file. Opening aborted or invalid file",
    u"Write to stream error",
    u"Cannot place SFX stub on volume. Volume size limit is too small",
    u"Archive is damaged. Open failed",
    u"MakeSFX is not allowed for splitted or spanned archives. Set SFXStub before archive creation instead of MakeSFX",
    u"Archive already has SFX stub",
    u"Multi-volume archive is not allowed for custom stream",
    u"Multi-spanned archive is not allowed for modification. Use BeginUpdate/EndUpdate methods to add files several times",
    u"Deflate64 compression method is not supported",
    u"MakeSFX error",
    u"Hashed list of file names is invalid",
    u"Cannot delete folder \"%s\"",
    u"File name is too long: \r\n\"%s\"",
    u"Multiple transactions are not supported for multi-volume archives",
    u"Invalid InitVector index = %d. Index should be >= 0 and < %d",
    u"Disk is full. There is not enough free space on disk.",
    u"Invalid password. Cannot decompress encrypted file.",
    u"File \"%s\" uses PKWARE strong encryption, which is not supported",
    u"Volume \"%s\" of the split archive is missing",
};

// (native code, message index), one pair per native code in ascending order.
const std::array<std::array<int, 2>, KXNativeCodeCount> kNativeMap = {{
    {0, 0},   {1, 1},   {2, 1},   {3, 1},   {4, 1},   {5, 2},   {6, 3},   {7, 1},   {8, 4},
    {9, 5},   {10, 5},  {11, 6},  {12, 6},  {13, 7},  {14, 7},  {15, 6},  {16, 1},  {17, 8},
    {18, 6},  {19, 9},  {20, 10}, {21, 1},  {22, 11}, {23, 9},  {24, 1},  {25, 11}, {26, 13},
    {27, 14}, {28, 15}, {29, 5},  {30, 6},  {31, 6},  {32, 16}, {33, 12}, {34, 17}, {35, 18},
    {36, 19}, {37, 20}, {38, 6},  {39, 21}, {40, 22}, {41, 23}, {42, 6},  {43, 23}, {44, 24},
    {45, 24}, {46, 25}, {47, 26}, {48, 27}, {49, 28}, {50, 29}, {51, 30}, {52, 31}, {53, 6},
    {54, 6},  {55, 32}, {56, 33}, {57, 27}, {58, 34}, {59, 34}, {60, 35}, {61, 36}, {62, 37},
    {63, 38}, {64, 38}, {65, 39}, {66, 39}, {67, 40}, {68, 41}, {69, 42},
}};

}  // namespace

// These texts are not in kMessages, so no native code reaches them. Their placeholders are left
// for whoever formats them.
const UString SKXFileProcessingError = u"%s. File processing error, possibly disk is full";
const UString SKXFileNotFoundOnDisk = u"File '%s' not found on inserted disk. Please insert last disk with required file";
const UString SKXOverwriteFile = u"Overwrite file \"%s\" with \"%s\"";
const UString SKXPasswordCaption = u"Password for \"%s\"";
const UString SKXPasswordLabel = u"Enter password: ";
const UString SKXInsertBlankDisk = u"Please insert a blank disk #%d";
const UString SKXInsertFirstDisk = u"Please insert the first disk";
const UString SKXInsertLastDisk = u"Please insert the last disk";
const UString SKXInsertMiddleDisk = u"Please insert disk #%d";
const UString SKXDiskFullDialog =
    u"Disk is full. Required free space: %d bytes, but available only: %d bytes. Clean the disk or find another blank disk";
const UString SKXCannotSetSpanningMode = u"Cannot set spanning mode on open archive";

// Any out-of-range index, negative ones included, returns entry 0 instead of throwing, so a bad
// index still yields readable text.
const UString& KXMessage(int index) {
  if (index < 0 || index >= KXMessageCount) return kMessages[0];
  return kMessages[static_cast<std::size_t>(index)];
}

// Linear scan of all 70 pairs; each native code appears once, so the first match is the only one.
// Example: native 7 gives 1, "Index out of bounds"; native 34 gives 17, the compressed-size text
// with two %d; -1 or 70 give 0.
int KXMessageIndexOf(int nativeError) {
  for (const auto& pair : kNativeMap)
    if (pair[0] == nativeError) return pair[1];
  return 0;
}

// Example: a component named Arc and native code 7 give "Arc: Index out of bounds - Native error:
// 00007". A null component, or one with an empty Name, gets no prefix.
UString EKXException::BuildText(int nativeError, const TKXComponent* component, const UString& text) {
  UString result = text;
  if (component != nullptr && !component->Name.empty()) result = component->Name + u": " + result;
  // "%5d" with every blank turned into "0"
  UString code = IntToStr(nativeError);
  while (code.size() < 5) code.insert(code.begin(), u' ');
  for (auto& c : code)
    if (c == u' ') c = u'0';
  return result + u" - Native error: " + code;
}

// The text and ErrorCode come from the same lookup, so ErrorCode always names the message shown.
// This form does not format, so any %s or %d in the message stays in the text literally.
EKXException::EKXException(int nativeError, const TKXComponent* component)
    : Exception(BuildText(nativeError, component, KXMessage(KXMessageIndexOf(nativeError)))),
      ErrorCode(KXMessageIndexOf(nativeError)),
      NativeError(nativeError) {}

// The arguments fill the message's placeholders in order through Format, before the name prefix
// and the code suffix are added.
EKXException::EKXException(int nativeError, const TKXComponent* component, std::initializer_list<TVarRec> args)
    : Exception(BuildText(nativeError, component, Format(KXMessage(KXMessageIndexOf(nativeError)), args))),
      ErrorCode(KXMessageIndexOf(nativeError)),
      NativeError(nativeError) {}
