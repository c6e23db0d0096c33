#include "corelib/whole_file.h"

#include "corelib/disk_file.h"
#include "corelib/file_error.h"
#include "corelib/out_of_memory.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace qx {
namespace {

// Whether a string of `size` bytes can be allocated now. Asked without the
// program's out-of-memory stop, so that a file too large for the address
// space is code 16; the string then gets the block just released.
bool CanHoldInMemory(int64_t size) {
  const uint64_t bytes = static_cast<uint64_t>(size) + 1;  // and the string's NUL
  if (bytes > static_cast<uint64_t>(PTRDIFF_MAX)) return false;
  void* probe = TryReallocate(nullptr, static_cast<size_t>(bytes));
  if (!probe) return false;
  Free(probe);
  return true;
}

}  // namespace

int ReadWholeFile(std::wstring_view name, std::string& out) {
  out.clear();
  DiskFile file;
  const int code = file.Open(name, kOpenExisting | kOpenNoWrite | kOpenShareRead, FILE_FLAG_SEQUENTIAL_SCAN);
  if (code != kFileOk) return code;
  const int64_t size = file.Size64();
  if (size < 0) return kFileReadIntoMemoryFailed;
  if (size > std::numeric_limits<int32_t>::max()) return kFileTooLarge;
  if (size == 0) return kFileOk;
  if (!CanHoldInMemory(size)) return kFileTooLarge;
  out.resize(static_cast<size_t>(size));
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
