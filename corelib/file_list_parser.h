// The parser of multi-line lists of file specifications, with the complaints it
// shows to the product maker.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// Options of ParseFileSpecifications.
inline constexpr uint32_t kListRequired = 0x01;         // an empty text is a complaint
inline constexpr uint32_t kListComments = 0x02;         // lines starting with ";" are skipped
inline constexpr uint32_t kListAllowDuplicates = 0x04;
inline constexpr uint32_t kListSorted = 0x08;
inline constexpr uint32_t kListLongNames = 0x10;
inline constexpr uint32_t kListShortNames = 0x20;

// One file specification per ";" or line; relative ones are resolved against the
// folder context, which starts as `default_folder`. An entry ending
// in "\" names folders: they are listed with that trailing backslash, and a
// single named folder becomes the context of the lines after it. Complaints
// are appended to `messages`, one line each.
std::vector<std::wstring> ParseFileSpecifications(std::wstring_view text, std::wstring_view default_folder,
                                                  uint32_t options, std::wstring& messages);

}  // namespace qx
