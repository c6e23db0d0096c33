// Folders: existence, creation of a whole chain, removal of an empty folder
// and of a whole tree (never one of the system's own folders).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qx {

// The process can make it the current folder, or is refused access to it.
bool FolderExists(std::wstring_view path);

// Creates the folder and every missing parent; false with the creation's error.
bool CreateFolderChain(std::wstring_view path);

// "thumbs.db" and "desktop.ini" alone do not keep a folder from being removed.
enum class ShellFiles { kDelete, kKeep };

// Removes an empty folder; a root (3 characters or fewer) fails with 161.
bool RemoveFolder(std::wstring_view path, ShellFiles shell_files = ShellFiles::kDelete);

// Deletes the folder with everything in it, files through DeleteFile with
// `options`; refuses the Windows, system, program-files, common-files and
// profiles folders. The last error is the first failure's.
bool DeleteFolderTree(std::wstring_view path, uint32_t options);

// The folders DeleteFolderTree refuses.
bool IsProtectedFolder(std::wstring_view path);

}  // namespace qx
