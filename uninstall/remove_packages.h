// Removal of the packages an installation handed to the system: installer
// packages ([MSI] of Uninstall.DAT) through the installer service, driver
// packages ([INF]) from the driver store.
#pragma once

#include "corelib/win.h"

namespace tess {

// Each package of the [MSI] list is removed at its own user-interface level
// (restarts suppressed); one that fails goes to the error log with its code
// and the system's text, and its line stays in the list for the rewritten
// Uninstall.DAT. `product_key` is the product's Uninstall key.
void RemoveInstallerPackages(HKEY product_key);

// Each driver package of the [INF] list leaves the driver store (forced);
// the results are not checked, and the list is done with.
void RemoveDriverPackages(HKEY product_key);

}  // namespace tess
