// Whole-file reads and writes, the form most of the program uses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qx {

// Length meaning "up to the terminating NUL" for WriteWholeFile.
inline constexpr int32_t kUpToNul = 0x7FFFFFFF;

// Returns a file error code: 16 when the file does not fit in memory, 6 when
// it cannot be read; `out` is empty on any failure.
int ReadWholeFile(std::wstring_view name, std::string& out);

// Creates or truncates `name` and writes the bytes; 2 for an empty name, 7
// when writing fails.
int WriteWholeFile(std::wstring_view name, const void* data, int32_t length);
inline int WriteWholeFile(std::wstring_view name, std::string_view content) {
  return WriteWholeFile(name, content.data(), static_cast<int32_t>(content.size()));
}

}  // namespace qx
