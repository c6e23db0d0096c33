// Starting a child process, optionally waiting for it.
#pragma once

#include "corelib/win.h"

#include <string_view>

namespace qx {

inline constexpr unsigned kRunWait = 0x1;
inline constexpr unsigned kRunHidden = 0x10;
inline constexpr unsigned kRunServeMessages = 0x100;  // while waiting, handle this thread's window messages
inline constexpr unsigned kRunProgramFolder = 0x800;  // no folder given: the program's own folder
inline constexpr unsigned kRunNewConsole = 0x1000;    // a console of its own, not the caller's

inline constexpr DWORD kRunFailed = 0x80000000;   // not started; the last error says why
inline constexpr DWORD kRunStarted = 0x80000001;  // started, not waited for (or no exit code)

// With kRunWait the result is the child's exit code.
DWORD RunProcess(std::wstring_view command_line, unsigned options, std::wstring_view folder = {},
                 DWORD* process_id = nullptr);

}  // namespace qx
