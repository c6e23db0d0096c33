// The last steps of an installation run: the installation log, the restart
// decision, the empty folders and the run-after command.
#pragma once

#include <string>

namespace tess {

// A launch line split into its program (quotes removed) and its arguments.
struct FinishProgram {
  std::wstring program;
  std::wstring arguments;
};
FinishProgram SplitProgramLine(const std::wstring& line);

// The finish page's choices (CurrentRun().finish), in their order: the first
// file, the program (for the signed-in user unless the product asks
// otherwise), the log, the second file.
void CarryOutFinishChoices();

// Whether the restart question (or its automatic answer) says to restart.
bool RestartWanted();

// Writes the log, runs the exit batch, removes the folders left empty, then
// restarts the system, or starts the run-after command and carries out the
// finish page's choices; the caller ends the process.
void FinishInstallationRun();

}  // namespace tess
