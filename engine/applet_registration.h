// Control-panel applets (kind 12), right after their file is written (or
// while it waits for the restart): the applet's class in the 64-bit registry
// view, with its name, icon and open command, and its entry in the control
// panel's name space; both keys are listed for removal.
#pragma once

#include "engine/install_lists.h"

namespace tess {

// Stops the run (corruption 78, 79) when the applet has no name or no class id.
void RegisterApplet(const InstalledRecord& installed);

}  // namespace tess
