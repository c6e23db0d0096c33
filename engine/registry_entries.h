// The product's own registry settings: its product key, the configured entry
// records (keys to create, values to write or delete, also in every user's
// hive) and the registry merge file handed to the system's registry editor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corelib/win.h"

namespace tess {

// The whole step; failures go to the error log and the next record follows.
void ApplyRegistryEntries();

// The records of the entry text: each ends at a line break outside quotes;
// empty lines are no records.
std::vector<std::wstring> SplitRegistryRecords(std::wstring_view text);

// A value's registry type and bytes from the record's type code and data
// field; false when the data cannot be converted (binary data that is not
// pairs of hexadecimal digits). Type 1 has its variables expanded by the
// caller.
struct RegistryData {
  DWORD type = 0;
  std::vector<uint8_t> bytes;
};
bool MakeRegistryData(int type_code, std::wstring_view data, RegistryData& out);

}  // namespace tess
