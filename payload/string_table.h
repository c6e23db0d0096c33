// Texts of the configuration's string table, by string id, in the current language.
#pragma once

#include "format/string_ids.h"

#include <string>

namespace tess {

// The text with "<product>", "<description>" and "<os>" replaced; empty when
// the id or the language has no entry (also before the table is loaded).
std::wstring GetString(tformat::StringId id);

// The same in the ANSI code page, "?" for characters it lacks.
std::string GetStringAnsi(tformat::StringId id);

// "<product>", "<description>", "<os>": for texts that do not come from the table.
std::wstring ReplaceProductPlaceholders(const std::wstring& text);

}  // namespace tess
