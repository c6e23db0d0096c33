// The process-wide configuration record and what the payload container hands
// on to the later steps of the run.
#pragma once

#include "format/config_record.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tess {

struct PayloadInfo {
  uint32_t product_flags2 = 0;        // the header's flag word
  std::vector<int32_t> block_table;   // one data size per file record
  std::optional<std::array<uint8_t, 8>> cipher_key;  // enciphered payloads only
  const uint8_t* section = nullptr;   // the mapped ".setup" section
  uint32_t section_file_offset = 0;   // its PointerToRawData
  uint32_t section_raw_size = 0;      // its SizeOfRawData
  uint32_t archive_offset = 0;        // from the start of the section
  int32_t payload_size = 0;
  int32_t archive_size = 0;
  uint32_t archive_checksum = 0;
  uint32_t image_checksum = 0;
  uint32_t config_checksum = 0;      // of the inflated configuration
  std::vector<uint8_t> uninstaller_image;  // built when ProductFlags2 has 0x20
  uint64_t uninstaller_image_size = 0;
};

// The configuration record, read-only once it has been loaded. Only loading
// (the payload's configuration, or Uninstall.DAT for the uninstaller) writes
// it, through MutableConfig(); what a run learns lives in its run state.
const tformat::InstallerConfig& Config();
tformat::InstallerConfig& MutableConfig();
PayloadInfo& Payload();

// The language the texts are shown in: an index into Config().LanguageNames.
size_t& CurrentLanguage();

// Wide text of a UTF-16 configuration field (wchar_t is 16 bits on Windows).
inline std::wstring Wide(const std::u16string& text) {
  return std::wstring(text.begin(), text.end());
}
inline std::u16string U16(const std::wstring& text) {
  return std::u16string(text.begin(), text.end());
}

}  // namespace tess
