// The archiver's default dialogs: the modal questions that an event without a handler asks
// (password, overwrite, file failure, volume prompts), as Qt dialogs. A program installs
// them once after its QApplication exists; from then on every archiver of the process that
// has no handler for an event shows them. Callers that set their own handlers (the help
// viewer, the NAS source) never see them.
#pragma once

#include <memory>

#include <QDialog>
#include <QMessageBox>

#include "platform/ustring.h"
#include "zip/kxprompts.h"

class TKXDialogPrompts : public TKXPrompts {
 public:
  bool AskPassword(const UString& caption, const UString& label, UString& password) override;
  TKXOverwriteAnswer ConfirmOverwrite(const UString& text) override;
  TKXAction FileFailure(const UString& text, bool canRetry) override;
  bool ConfirmVolume(const UString& text) override;
};

// Installs the dialogs for every archiver of the process (KXSetPrompts); a second call
// changes nothing.
void KXUseDefaultDialogs();

// The dialogs as the prompts show them, not yet executed (object names of the parts in
// brackets).
// Password: caption, label ["label"], an edit that shows an asterisk per character and
// takes at most 255 ["edit"], "OK" as default button ["ok"] and "Cancel" ["cancel"]; a
// client area of 180 x 63 dialog units, centred on the screen.
std::unique_ptr<QDialog> KXCreatePasswordDialog(const UString& caption, const UString& label);
// Overwrite: Yes, No, No to all, Yes to all.
std::unique_ptr<QMessageBox> KXCreateOverwriteBox(const UString& text);
// File failure: Abort, Retry (when CanRetry), Ignore.
std::unique_ptr<QMessageBox> KXCreateFailureBox(const UString& text, bool canRetry);
// Volume prompt: OK, Cancel.
std::unique_ptr<QMessageBox> KXCreateVolumeBox(const UString& text);

// Horizontal and vertical dialog units of a font: a quarter of the average width of the
// letters A-Z and a-z, an eighth of the height.
struct TKXDialogUnits {
  double x = 1;
  double y = 1;
};
TKXDialogUnits KXDialogUnits(const QFont& font);
