// The product's files out of the archive data to their destinations
// (progress 21 to 92), collecting the lists of the later steps.
#pragma once

#include "engine/archive_data.h"

namespace tess {

// Stops the run through the corruption failure on damaged archive data or a
// record without a destination; each record's failure joins the error log,
// a replacement deferred to the restart makes the run need one.
void InstallFiles(const ArchiveData& archive);

}  // namespace tess
