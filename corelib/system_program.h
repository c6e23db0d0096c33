// The system's own programs (regsvr32 and the like), started by their full
// path in the system folder, never through the search order: a setup usually
// runs from a downloads folder, where a planted program of the same name
// would otherwise run with the setup's rights. Waited for with a time-out, so
// a program that never ends cannot hold the installation.
#pragma once

#include "corelib/win.h"

#include <string>
#include <string_view>

namespace qx {

// The system folder joined with `file_name`; empty when the system cannot say.
std::wstring SystemProgramPath(std::wstring_view file_name);

struct ProgramOutcome {
  enum class State { kNotStarted, kTimedOut, kEnded };
  State state = State::kNotStarted;
  DWORD exit_code = 0;  // kEnded
  DWORD error = 0;      // kNotStarted: why
};

// Runs `program` (a file of the system folder) with `arguments`, hidden, in
// the system folder; serves this thread's window messages while it waits.
// A program still running after `timeout_ms` is ended.
ProgramOutcome RunSystemProgram(std::wstring_view program, std::wstring_view arguments, DWORD timeout_ms);

}  // namespace qx
