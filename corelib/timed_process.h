// Starting a child process and waiting for it within a time limit, serving
// this thread's window messages meanwhile; a child still running at the
// limit is ended.
#pragma once

#include "corelib/win.h"

#include <string_view>

namespace qx {

struct TimedRun {
  bool started = false;    // false: the last error says why
  bool timed_out = false;  // ended at the limit
  DWORD exit_code = 0;
};

TimedRun RunProcessWithin(std::wstring_view command_line, std::wstring_view folder, bool hidden, DWORD limit_ms);

}  // namespace qx
