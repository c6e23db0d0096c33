// The product's folder on the system-wide PATH, after the read-me files.
#pragma once

namespace tess {

void AddProductFolderToPath();

}  // namespace tess
