// The folders this process created through CreateFolderChain, in the order it
// made them. The installation compares them with the installation folder to
// learn which folders above it did not exist before, so that the uninstaller
// may take those away again and never one that was already there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qx {

void NoteCreatedFolder(std::wstring_view folder);

std::vector<std::wstring> CreatedFolders();

// For tests: forget what was noted.
void ForgetCreatedFolders();

}  // namespace qx
