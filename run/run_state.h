// What the run learns about itself while it installs; the loaded
// configuration stays as it was read.
#pragma once

namespace tess {

struct RunState {
  // A file could only be put in place at the next restart.
  bool restart_needed = false;
  // Uninstall registration switched off for this run (installation onto
  // removable media when the product asks for none there).
  bool registration_switched_off = false;
};

RunState& CurrentRun();

// The product registers an uninstaller and this run has not switched it off.
bool UninstallSupport();

}  // namespace tess
