// The last steps of an installation run: the installation log, the restart
// decision, the empty folders, the run-after command and the exit.
#pragma once

namespace tess {

// Whether the restart question (or its automatic answer) says to restart.
bool RestartWanted();

[[noreturn]] void FinishInstallationRun();

}  // namespace tess
