#include "corelib/whole_file.h"

#include "corelib/disk_file.h"
#include "corelib/file_error.h"

#include <cstring>
#include <limits>
#include <new>

namespace qx {

int ReadWholeFile(std::wstring_view name, std::string& out) {
  out.clear();
  DiskFile file;
  const int code = file.Open(name, kOpenExisting | kOpenNoWrite | kOpenShareRead, FILE_FLAG_SEQUENTIAL_SCAN);
  if (code != kFileOk) return code;
  const int64_t size = file.Size64();
  if (size < 0) return kFileReadIntoMemoryFailed;
  if (size > std::numeric_limits<int32_t>::max()) return kFileTooLarge;
  if (size == 0) return kFileOk;
  try {
    out.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return kFileTooLarge;
  }
  if (!file.ReadExact(out.data(), static_cast<int32_t>(size))) {
    out.clear();
    return kFileReadIntoMemoryFailed;
  }
  return kFileOk;
}

int WriteWholeFile(std::wstring_view name, const void* data, int32_t length) {
  if (name.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return kFileBadName;
  }
  if (length == kUpToNul) length = static_cast<int32_t>(std::strlen(static_cast<const char*>(data)));
  DiskFile file;
  const int code = file.Open(name, kOpenCreateOrTruncate, FILE_ATTRIBUTE_NORMAL);
  if (code != kFileOk) return code;
  return file.Write(data, length) ? kFileOk : kFileWriteFailed;
}

}  // namespace qx
