// The "FileVersion" text of a file's version resource.
#pragma once

#include <string>
#include <string_view>

namespace tess {

// Commas read as points, blanks trimmed; empty when the file has no version
// resource or no such text. UTF-8, like the version texts of the records.
std::string ReadFileVersionText(std::wstring_view path);

// The text as the comparison takes it: "1, 2, 3" -> "1. 2. 3" trimmed.
std::string NormalizeVersionText(std::string_view text);

}  // namespace tess
