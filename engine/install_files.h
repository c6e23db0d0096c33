// The product's files out of the archive data to their destinations
// (progress 21 to 92), collecting the lists of the later steps.
#pragma once

#include "engine/archive_data.h"

namespace tess {

// Stops the run through the corruption failure on damaged archive data.
void InstallFiles(const ArchiveData& archive);

}  // namespace tess
