// The three ways a run ends: the fatal message, the cancel procedure and the
// exit procedure. None of them returns.
#pragma once

#include "run/exit_codes.h"

#include <string>

namespace tess {

// The class library's fatal-error hook: shows the 8-bit text (code page 1252)
// in a stop box unless the run is silent, then ends through the exit procedure
// with kExitFatal.
[[noreturn]] void InstallerFatalMessage(const char* text);

// The fatal message for a text built by the caller: to the standard error
// handle and, unless the run is silent, a stop box; ends with kExitFatal.
[[noreturn]] void FatalMessage(const std::wstring& text);

// The same stop with another code (the usage display ends refused).
[[noreturn]] void StopWithMessage(const std::wstring& text, ExitCode code);

// Asks nothing in automatic mode; otherwise tells the user the run was
// cancelled. Ends with kExitCancelled.
[[noreturn]] void CancelProcedure();

// Scripted runs redirect the standard error handle: the text of a stop or a
// refusal goes there too, since a silent run shows no box.
void WriteToStandardError(const std::wstring& text);

// Closes the windows and the running log, stops the notification worker and
// ends the process with `code`.
[[noreturn]] void ExitProcedure(ExitCode code);

}  // namespace tess
