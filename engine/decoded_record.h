// A file record as the installation works with it: the stored fields, and its
// names decoded to wide text once, when the record is read. The narrow path
// form is made again only where a file format keeps it.
#pragma once

#include <string>

#include "format/archive.h"

namespace tess {

struct DecodedRecord {
  tformat::InstallFile stored;  // as read; its data come through the reader
  // The source name; a destination field without a backslash is a new file
  // name and replaces it.
  std::wstring name;
  std::wstring destination;  // the destination field (also when it renamed the file)

  // After each read into `stored`.
  void DecodeNames();
};

}  // namespace tess
