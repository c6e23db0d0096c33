// The checks of a folder typed on the folder page, in their order; each
// refusal shows its message (or asks its question) and the page comes again.
#pragma once

#include <optional>
#include <string>

namespace tess {

// Whether `typed` (surrounding blanks removed by the caller) may be the
// installation folder; it has been created when it is accepted. Shows the
// message of the first check that fails, and the questions.
bool AcceptChosenFolder(const std::wstring& typed);

// The first check's message that refuses `folder`, without the questions
// and without creating it: for tests, and for the order of the checks.
// Nothing when only the questions and the creation are left.
std::optional<std::wstring> FolderRefusal(const std::wstring& folder);

// "X:" or "X:\".
bool IsBareDriveRoot(const std::wstring& folder);

// The folder is the 32-bit or the 64-bit program files folder itself (case
// and a trailing backslash ignored); that folder, else nothing.
std::optional<std::wstring> ProgramFilesFolderItself(const std::wstring& folder);

}  // namespace tess
