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

// The configuration's table serves GetString only while it is accepted. The
// payload loader withholds it while the record is read and accepts it once
// the record has been read to its end marker: a record refused on the way
// (one cut inside its table, say) serves no text at all, so a stop shows its
// built-in text rather than a half-read one. Accepted until withheld, for
// tables set directly (the uninstall data file).
void WithholdStringTable();
void AcceptStringTable();

// "<product>", "<description>", "<os>": for texts that do not come from the table.
std::wstring ReplaceProductPlaceholders(const std::wstring& text);

}  // namespace tess
