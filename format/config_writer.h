// Writes an InstallerConfig as a configuration stream (the builder's side).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/config_record.h"

namespace tformat {

struct ConfigWriteResult {
  bool ok = true;
  // The first value that cannot be stored: field number (1..83), field name
  // (list elements as "Shortcuts[3].Name") and why.
  int field = 0;
  std::string name;
  std::string reason;
  explicit operator bool() const { return ok; }
};

// Where each value starts in the written stream (offsets relative to its start).
struct ConfigFieldOffset {
  int field = 0;
  std::string name;
  size_t offset = 0;
};

// Appends the stream to `out`; on failure `out` is left as it was. `offsets`,
// when given, receives the start of every value in stream order.
ConfigWriteResult WriteConfiguration(const InstallerConfig& config, std::vector<uint8_t>& out,
                                     std::vector<ConfigFieldOffset>* offsets = nullptr);

}  // namespace tformat
