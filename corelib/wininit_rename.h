// The restart-time rename list of old systems: the "[rename]" section of
// wininit.ini in the Windows folder, lines "target=source" in 8-bit text.
// "NUL" as the target deletes the source.
#pragma once

#include <string_view>

namespace qx {

bool AddWininitRename(std::string_view name, std::string_view target);

// The same on a given ini file.
bool AddWininitRenameTo(std::wstring_view ini_path, std::string_view name, std::string_view target);

}  // namespace qx
