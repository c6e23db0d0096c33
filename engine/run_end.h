// The last steps of an installation run: the installation log, the restart
// decision, the empty folders and the run-after command.
#pragma once

namespace tess {

// Whether the restart question (or its automatic answer) says to restart.
bool RestartWanted();

// Writes the log, removes the folders left empty, then restarts the system
// or starts the run-after command; the caller ends the process.
void FinishInstallationRun();

}  // namespace tess
