// The component's exception and its fixed English texts: the message table, the map from
// native error codes to messages and the texts of the built-in dialogs.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "platform/exceptions.h"
#include "platform/rtl.h"
#include "zip/kxtypes.h"

constexpr int KXMessageCount = 43;
constexpr int KXNativeCodeCount = 70;

// Codes beyond the classic table.
constexpr int kKXCodeStrongEncryption = 68;   // entry uses PKWARE strong encryption
constexpr int kKXCodeMissingRawVolume = 69;   // a volume "name.zip.00n" of a raw split is missing

// Message i of the table (0 to 42); "Unknown error" outside.
const UString& KXMessage(int index);
// Message index of a native code; 0 for a code outside the map.
int KXMessageIndexOf(int nativeError);

// Texts of the default dialogs.
extern const UString SKXFileProcessingError;     // "%s. File processing error, possibly disk is full"
extern const UString SKXFileNotFoundOnDisk;      // "File '%s' not found on inserted disk. ..."
extern const UString SKXOverwriteFile;           // "Overwrite file "%s" with "%s""
extern const UString SKXPasswordCaption;         // "Password for "%s""
extern const UString SKXPasswordLabel;           // "Enter password: "
extern const UString SKXInsertBlankDisk;         // "Please insert a blank disk #%d"
extern const UString SKXInsertFirstDisk;
extern const UString SKXInsertLastDisk;
extern const UString SKXInsertMiddleDisk;
extern const UString SKXDiskFullDialog;
// The one error raised as the platform's plain exception.
extern const UString SKXCannotSetSpanningMode;  // "Cannot set spanning mode on open archive"

class EKXException : public Exception {
 public:
  EKXException(int nativeError, const TKXComponent* component);
  EKXException(int nativeError, const TKXComponent* component, std::initializer_list<TVarRec> args);

  int ErrorCode;    // index into the message table
  int NativeError;  // code given by the raiser

 private:
  static UString BuildText(int nativeError, const TKXComponent* component, const UString& text);
};
