// What a cancelled run must still undo before it ends (an open restore
// point), registered by the step that opened it.
#pragma once

namespace tess {

using CancelCleanup = void (*)();

// Replaces the registered clean-up; null removes it.
void SetCancelCleanup(CancelCleanup cleanup);
// Runs and removes the registered clean-up, if any.
void RunCancelCleanup();

}  // namespace tess
