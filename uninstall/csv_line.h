// Comma-separated lines of the uninstall data file ([AutoClose],
// [ConditionalDelete], [Registry2]). Portable: no Windows headers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tess {

// The field as written: enclosed in double quotes (inner quotes doubled) when
// it holds a separator, quote, TAB, CR, LF, ";" or "|", starts with a space,
// "'" or "#", or ends with a space.
std::string CsvField(std::string_view field);

// The fields joined with commas, ending in CR LF.
std::string CsvLine(const std::vector<std::string>& fields);

// Splits one line. A field that starts with a quote runs to its closing quote
// and then to the next comma; every field is trimmed of spaces, CR, LF and
// TAB, loses one pair of enclosing quotes and has doubled quotes undoubled.
// A line ending in a comma has one more, empty, field.
std::vector<std::string> SplitCsvLine(std::string_view line);

}  // namespace tess
