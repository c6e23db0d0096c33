// The system-wide use counts of the product's shared files (SharedDLLs),
// raised once per file, and the SharedFiles text that tells the uninstaller
// which counts to lower again and what to do at zero.
#pragma once

#include <string>
#include <vector>

#include "corelib/win.h"

namespace tess {

// The count key's view: the product's bitness, for counting and for release.
REGSAM SharedCountView(bool sixty_four_bit_product);

// The step: raises each file's count by one in `view` and leaves the
// SharedFiles text in the installation lists. Only with uninstall support and
// not on removable media.
void CountSharedFiles();
// The same for a given list (paths in narrow path form, each with at most
// one mark) and view; returns the SharedFiles text. A path listed twice is
// one entry, counted once: paths are compared without regard to letter case,
// the never-delete mark wins, then the server mark, then the type-library
// mark; the first spelling is kept.
std::string CountSharedFiles(const std::vector<std::string>& listed, REGSAM view);

}  // namespace tess
