// Where a file record goes: its explicit destination or new file name, the
// uninstall data folder, or the folder its kind selects; and whether the
// folder may have to be created first.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/decoded_record.h"

namespace tess {

struct DestinationFolders {
  std::wstring install_dir;
  std::wstring shared_dir;
  std::wstring uninstall_dir;
  std::wstring fonts_dir;
  std::wstring system_dir;
  std::wstring shared_subfolder;  // SharedSubfolder of the configuration
  bool removable_media = false;
  std::function<std::wstring(std::wstring_view)> expand;  // variables of the destination field
};

struct RecordDestination {
  std::wstring path;
  bool create_folder = false;
  int corruption = 0;  // tformat::kKindWithoutFolder: a kind without a folder
};

RecordDestination ResolveDestination(const DecodedRecord& record, const DestinationFolders& folders);

// The last component of a backslash-separated name.
std::wstring_view FileNamePart(std::wstring_view name);

}  // namespace tess
