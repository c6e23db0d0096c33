// Replacement and deletion of files at the next restart, and the pruning of
// pending restart operations that would undo files just installed.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tess {

// The paths (as PathKey folds them) of the files an installation wrote (or an
// uninstallation deleted).
using PathSet = std::unordered_set<std::wstring>;

// `source` (a temporary file beside the destination) is to replace
// `destination` at the next restart: the system's delayed move, or on old
// systems a "[rename]" line in wininit.ini. False with the last error set.
bool ReplaceAtRestart(std::wstring_view source, std::wstring_view destination);

// Removes from the system's pending list every operation that touches a path
// of `paths`; `quiet` leaves the running log alone. Silent when the list
// cannot be read; a failed write-back is not reported.
void PrunePendingOperations(const PathSet& paths, bool quiet);

// The pure part: `pending` is the list of source, destination pairs; returns
// whether a pair was removed, the sources of removed moves (to delete now) go
// to `sources_to_delete` and the log lines to `log`.
bool PrunePendingList(std::vector<std::wstring>& pending, const PathSet& paths, bool quiet,
                      std::vector<std::wstring>& sources_to_delete, std::wstring& log);

// The path without its leading "\", "?" and "!" characters, lower-cased.
std::wstring StripPendingPrefix(std::wstring_view path);

// The path as the installed-file set keeps it: folded to lower case.
std::wstring PathKey(std::wstring_view path);

}  // namespace tess
