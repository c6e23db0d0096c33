// The folders that follow from the installation folder once it is chosen:
// the uninstall data folder and the shared folder, created (failures logged).
#pragma once

namespace tess {

// Shows the preparation status and progress 1 %, sets and creates both
// folders, and switches the uninstall registration off for a removable-media
// installation when the product asks for that.
void SettleFolders();

}  // namespace tess
