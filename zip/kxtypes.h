// Enumerations and small records shared by the zip archive component.
#pragma once

#include <cstdint>

#include "platform/classes.h"
#include "platform/ustring.h"

enum TKXStorePathMode { spNoPath, spRelativePath, spFullPath, spFullPathWithDrive };
enum TKXFileShareMode { smShareCompat, smShareExclusive, smShareDenyWrite, smShareDenyRead, smShareDenyNone };
enum TKXOverwriteMode { omPrompt, omAlways, omNever, omIfNewer, omIfOlder };
enum TKXCompressionLevel { clNone, clFastest, clNormal, clMax };
enum TKXCryptoAlgorithm { caPkzipClassic, caAES_128, caAES_192, caAES_256 };
enum TKXCompressionAlgorithm { caZLIB, caBZIP, caPPM };
enum TZip64Mode { zmDisabled, zmAuto, zmAlways };
enum TKXProcessOperation {
  poAdd, poMove, poDelete, poUpdate, poExtract, poTest, poRename, poChangeAttr, poChangeComment, poMakeSFX, poMerge
};
enum TKXProgressPhase { ppStart, ppProcess, ppEnd };
enum TKXAction { fxaRetry, fxaIgnore, fxaAbort };
enum TKXSpanningMode { smNone, smSpanning, smSplitting };

// A component of the archive library: an object with a name that its exceptions quote.
class TKXComponent : public TObject {
 public:
  explicit TKXComponent(TKXComponent* owner = nullptr) : Owner(owner) {}
  TKXComponent* Owner;
  UString Name;
};
