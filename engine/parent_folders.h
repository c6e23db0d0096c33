// The folders above the installation folder that this run created (the
// maker's folder in "Program Files\Maker\Product"): listed for removal when
// empty, so the uninstallation can take them away with the installation
// folder; a folder that was there before is never listed, unless the
// installation this one replaces had made it.
#pragma once

namespace tess {

void RecordCreatedParentFolders();

}  // namespace tess
