// The questions that the archiver asks a person when an event has no handler: password,
// overwrite, file failure and volume prompts. The archiver stays free of any user
// interface; a program that wants the modal dialogs installs an implementation (the Qt one
// is in zip/dialogs/). Without one every question gets the answer of a run without anyone
// at the screen: the entry is skipped, the file kept, the failure aborts, the volume
// request is cancelled.
#pragma once

#include "platform/ustring.h"
#include "zip/kxtypes.h"

enum TKXOverwriteAnswer { kxoYes, kxoNo, kxoNoToAll, kxoYesToAll, kxoClosed };

class TKXPrompts {
 public:
  virtual ~TKXPrompts() = default;
  // The password dialog with its caption and label; False when cancelled. Password: the
  // text typed.
  virtual bool AskPassword(const UString& caption, const UString& label, UString& password) = 0;
  // The overwrite confirmation with the buttons Yes, No, No to all, Yes to all.
  virtual TKXOverwriteAnswer ConfirmOverwrite(const UString& text) = 0;
  // A file failure with the buttons Abort, Retry (when CanRetry) and Ignore.
  virtual TKXAction FileFailure(const UString& text, bool canRetry) = 0;
  // A volume prompt with the buttons OK and Cancel; True for OK.
  virtual bool ConfirmVolume(const UString& text) = 0;
};

// The prompts of the process (not owned; nullptr: none). Set once at start-up, before any
// archiver asks, and cleared before the object goes.
void KXSetPrompts(TKXPrompts* prompts);
TKXPrompts* KXPrompts();
