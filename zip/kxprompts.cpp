/*
 * Holds the process-wide prompts pointer, without ownership or locking.
 */
#include "zip/kxprompts.h"

namespace {
TKXPrompts* gPrompts = nullptr;
}  // namespace

void KXSetPrompts(TKXPrompts* prompts) { gPrompts = prompts; }

TKXPrompts* KXPrompts() { return gPrompts; }
