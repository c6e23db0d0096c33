// What the run learns about itself while it installs; the loaded
// configuration stays as it was read.
#pragma once

namespace tess {

// What the user chose on the finish page; carried out at the end of the run.
struct FinishChoices {
  bool launch_program = false;
  bool open_file1 = false;
  bool open_file2 = false;
  bool view_log = false;
};

struct RunState {
  // A file could only be put in place at the next restart.
  bool restart_needed = false;
  // Uninstall registration switched off for this run (installation onto
  // removable media when the product asks for none there).
  bool registration_switched_off = false;
  FinishChoices finish;
};

RunState& CurrentRun();

// The product registers an uninstaller and this run has not switched it off.
bool UninstallSupport();

}  // namespace tess
