// The SharedFiles value of a product's Uninstall key: the shared files whose
// system-wide counts the installation raised, each a double-quoted path with
// the marks that say what the uninstaller does when the count reaches zero.
//   "C:\Windows\system32\a.dll^";"C:\Common\b.dll"
// The paths are in the narrow path form. Both sides use these functions: the
// installer to make one entry per file, the uninstaller to read them back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tformat {

struct SharedFileEntry {
  std::string path;  // without its marks
  bool never_delete = false;
  bool server = false;        // unregistered as a self-registering library
  bool type_library = false;  // its type library is unregistered
};

// Takes the marks off the end of an entry: "^", then a space, then 0xA9.
SharedFileEntry SplitSharedEntry(std::string_view entry);

// The entry with its one mark: never-delete, else server, else type library.
std::string JoinSharedEntry(const SharedFileEntry& entry);

// Double-quoted entries, each followed by at most one ";"; reading stops at
// the first text that is not one, or at an empty entry.
std::vector<SharedFileEntry> ParseSharedFiles(std::string_view text);

// The value text for `entries`, in their order.
std::string SharedFilesText(const std::vector<SharedFileEntry>& entries);

}  // namespace tformat
