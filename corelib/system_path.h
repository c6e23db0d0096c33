// The system-wide PATH (the machine's environment in the registry): a folder
// added once and removed again, entries compared without regard to case.
#pragma once

#include "corelib/win.h"

#include <optional>
#include <string>
#include <string_view>

namespace qx {

// The PATH text with `folder` appended after a ";", or nullopt when it is
// already there (followed by ";" anywhere, or as the last entry).
std::optional<std::wstring> PathWithFolder(std::wstring_view path, std::wstring_view folder);
// The PATH text without `folder` (its first occurrence followed by ";", else
// the last entry and the ";" before it), or nullopt when it is not there.
std::optional<std::wstring> PathWithoutFolder(std::wstring_view path, std::wstring_view folder);

// The folder a product puts on the PATH: the installation folder for an
// empty text, an absolute path as it stands, else joined to the installation
// folder.
std::wstring PathFolderFor(std::wstring_view configured, std::wstring_view install_dir);

enum class PathEdit { kChanged, kUnchanged, kNoValue, kWriteFailed };

// Edits the "Path" value of an open environment key (an expandable string);
// an absent or empty value is left alone.
PathEdit EditPathValue(HKEY key, bool add, std::wstring_view folder);

// The same on the machine's environment, then tells the running programs
// that the environment changed.
PathEdit EditSystemPath(bool add, std::wstring_view folder);

inline constexpr wchar_t kSystemEnvironmentKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

}  // namespace qx
