// Uninstall.DAT: what the uninstaller will need, written into the uninstall
// data folder at the end of the installation (products with uninstall support).
#pragma once

namespace tess {

// A file that cannot be written goes to the error log with the system's reason.
void WriteUninstallInformation();

}  // namespace tess
