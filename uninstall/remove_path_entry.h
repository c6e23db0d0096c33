// Taking the product's folder off the system-wide PATH at uninstallation.
#pragma once

#include "corelib/win.h"

namespace tess {

// `product_key`: the product's open Uninstall key. When the product asked
// for the PATH entry (ProductFlags), its folder (AddToPathSubfolder resolved
// against InstallLocation) is removed from the PATH, compared without regard
// to case; a failure to write goes to the error log.
void RemovePathEntry(HKEY product_key);

}  // namespace tess
