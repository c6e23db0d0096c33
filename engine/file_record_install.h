// One file record of the archive from its destination to the written file:
// list memberships, the overwrite decision, the folder, removal entries, the
// write and what follows it by kind.
#pragma once

#include <string>

#include "engine/install_lists.h"
#include "engine/record_destination.h"
#include "format/archive.h"

namespace tess {

// Stops the run with corruption 110 for a kind without a folder.
void InstallRecord(tformat::InstallFile& record, const DestinationFolders& folders, InstallLists& lists,
                   std::string& error_log);

// Folders this run created (or found), so a folder is asked for once.
void ForgetCreatedFolders();

}  // namespace tess
