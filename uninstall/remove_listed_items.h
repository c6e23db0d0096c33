// The removal list of Uninstall.DAT: files, registry values and keys, and the
// folders kept for the emptied-folder pass. Lines outside the product's scope
// are skipped and reported; files that cannot be deleted go back on the list.
#pragma once

#include "uninstall/removal_scope.h"
#include "uninstall/uninstall_run.h"

#include <string_view>

namespace tess {

// `removal_list`: the lines as read. The caller has reset the list, so that
// it now collects only what failed.
void RemoveListedItems(std::string_view removal_list, const RemovalScope& scope, UninstallRun& run);

// Removes each emptied folder and then its parents, longest first, up to a
// climb stop (the installation folder, the system's special folders, a
// root), at most `max_levels` folders per chain; with kShown each listed
// folder goes to the progress window's file-name line first.
enum class FolderNames { kQuiet, kShown };
void RemoveEmptiedFolders(std::vector<std::wstring> folders, const RemovalScope& scope, int max_levels,
                          FolderNames names = FolderNames::kQuiet);

// The error-log line for a skipped line.
void ReportSkippedLine(std::wstring_view what, std::wstring_view line);

}  // namespace tess
