// Holds the normal exit while a crash is being reported. The reporting thread
// ends the process with the fatal code once the report is written and the
// user has answered; a thread that reaches the exit procedure meanwhile must
// not end the process first with its own code, nor take away the windows and
// the log the report still needs.
#pragma once

#include <cstdint>

namespace tess {

// Called once, on the faulting thread, before the report is made;
// `reporting_thread` makes it and ends the process.
void HoldExitForCrashReport(uint32_t reporting_thread);

// Returns at once unless a crash is being reported. Then it never returns: on
// the reporting thread itself (an exit asked for while the report is made) it
// ends the process with the fatal code; on any other thread it waits for the
// end, still answering messages sent to that thread's windows, and after
// `limit_ms` ends the process with the fatal code itself.
void WaitWhileCrashReported(unsigned long limit_ms = 0xFFFFFFFF);

}  // namespace tess
