// The three ways a run ends: the fatal message, the cancel procedure and the
// exit procedure. None of them returns.
#pragma once

#include <string>

namespace tess {

// The class library's fatal-error hook: shows the 8-bit text (code page 1252)
// in a stop box unless the run is silent, then ends through the exit procedure
// with code 1.
[[noreturn]] void InstallerFatalMessage(const char* text);

// The fatal message for a text built by the caller.
[[noreturn]] void FatalMessage(const std::wstring& text);

// Asks nothing in automatic mode; otherwise tells the user the run was cancelled. Code 1.
[[noreturn]] void CancelProcedure();

// Closes the windows and the running log, stops the notification worker and
// ends the process with `code` (1 at the normal end of an installation).
[[noreturn]] void ExitProcedure(int code);

}  // namespace tess
