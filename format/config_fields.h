// Every stored value of a configuration as (field number, name, text), in
// stream order: for comparing two records field by field and for printing one.
#pragma once

#include <string>
#include <vector>

#include "format/config_record.h"

namespace tformat {

struct ConfigFieldValue {
  int number = 0;    // 1..83
  std::string name;  // list elements as "FileAssociations[2].Verb"
  std::string text;  // numbers in decimal, texts quoted with escapes
  bool operator==(const ConfigFieldValue&) const = default;
};

// Only the values the stream holds: absent conditional groups are left out.
std::vector<ConfigFieldValue> ListConfigFields(const InstallerConfig& config);

// Quoted, with \xHH for bytes outside printable ASCII / \uHHHH for UTF-16 units.
std::string QuoteBytes(const std::string& bytes);
std::string QuoteUtf16(const std::u16string& text);

}  // namespace tformat
