// Wildcard enumeration of files, optionally through sub-folders.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// Options of EnumerateFiles.
inline constexpr uint32_t kEnumIncludeFolders = 0x1;  // folders are listed besides files
inline constexpr uint32_t kEnumOnlyFolders = 0x2;
inline constexpr uint32_t kEnumSkipShellFiles = 0x4;  // "thumbs.db", "desktop.ini"
inline constexpr uint32_t kEnumRelativeNames = 0x8;   // relative to the pattern's folder

inline constexpr int kEnumerationAborted = -2;

struct FileEnumeration {
  std::vector<std::wstring> paths;
  uint64_t total_bytes = 0;  // of the listed files
};

// A pattern ending in " /s" searches sub-folders too. Appends to `out` and
// returns the number of matches, or kEnumerationAborted (last error 1235)
// when `abort` was set before an entry.
int EnumerateFiles(std::wstring_view pattern, uint32_t options, FileEnumeration& out,
                   const std::atomic<bool>* abort = nullptr);

}  // namespace qx
