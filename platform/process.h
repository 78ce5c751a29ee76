// Starting other programs.
#pragma once

#include <vector>

#include "platform/ustring.h"

// Starts the program file sProgram with the arguments asArguments (without the program
// name itself) and returns without waiting for it. The new process runs in a session of
// its own with the caller's environment and current folder; it inherits standard input,
// output and error but no other descriptor, no blocked signals and no ignored ones. The
// platform collects its exit status when it ends, so no zombie stays behind.
// False when the file is missing or cannot be executed, or the process cannot be created.
bool ProcessStart(const UString& sProgram, const std::vector<UString>& asArguments);
