// The modules loaded in a process, for the crash report's module lines and
// the call stack's labels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tess {

struct ProcessModule {
  std::string path;  // full path (ANSI)
  std::string name;  // file name
  uint32_t base = 0;
  uint32_t size = 0;

  bool Contains(uint32_t address) const { return address >= base && address - base < size; }
};

// Process id 0 means the caller's own process. True when at least one module
// was found; `list` is replaced either way.
bool EnumerateProcessModules(std::vector<ProcessModule>& list, uint32_t process_id = 0);

}  // namespace tess
