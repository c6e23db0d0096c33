// What Windows accepts as the name of a file or folder, and how it compares
// names. The builder refuses a destination an installation could not create,
// or one Windows would take for another file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tbuild {

// Why `name` (one path component, no separators) cannot be a file or folder
// name on Windows; empty when it can: a character Windows does not allow
// (\ / : * ? " < > | and the controls 0x00..0x1F), a dot or blank at the end
// (Windows drops them, so "trail." is "trail"), or a device name (CON, PRN,
// AUX, NUL, COM1..COM9, LPT1..LPT9) with or without an extension.
std::string WindowsNameFault(std::u16string_view name);

// The form in which Windows compares names: two names with the same fold are
// the same file ("README.txt", "readme.txt"; "É.txt", "é.txt").
std::u16string FoldCase(std::u16string_view text);

// A path cut at the separators (empty components dropped), with "." left out
// and ".." taking back the component before it.
struct PathComponents {
  std::vector<std::u16string> parts;
  bool changed = false;  // "." or ".." was applied
  bool climbs = false;   // a ".." had nothing left to take back: the path leaves its start
};
PathComponents SplitPath(std::u16string_view path, std::u16string_view separators);

std::u16string JoinComponents(const std::vector<std::u16string>& parts, size_t count = std::u16string::npos);

}  // namespace tbuild
