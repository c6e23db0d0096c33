/*
 * Translates system errors into the library's small set of codes and those codes into fixed
 * English texts. Most errors map one to one, but a missing path and a denied access are ambiguous,
 * so the file name is used to ask the system for the finer cause. Those extra queries can change
 * the last error, which is why the mapping puts the original back before it returns.
 */
#include "corelib/file_error.h"

#include <array>
#include <string>

namespace qx {
namespace {

// Indexed by the FileError value, so the order must follow the enum, codes 0 to 22. A new code
// needs a text at its own position and a larger array size; a missing text would leave a null
// pointer.
constexpr std::array<const char*, 23> kMessages = {
    "Success.",
    "An unknown error occurred.",
    "The filename is invalid.",
    "The file was not found.",
    "The directory does not exist.",
    "The file is locked by another application.",
    "Failed to read the file into memory.",
    "Failed to write data to the file.",
    "Too many files are already open.",
    "An invalid parameter was used.",
    "The file already exists.",
    "Too many indexed files exist.",
    "Access denied.",
    "The file's Read-Only attribute is set.",
    "The file's contents are corrupted.",
    "Deletion failed.",
    "The file is too large to load into memory.",
    "Aborted by the user.",
    "Failed to create the directory.",
    "The network path is not valid.",
    "The device is not ready (usually because no disk is inserted).",
    "The drive does not exist.",
    "Erasure verification failed.",
};

bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// "X:..." whose drive letter has no root folder.
bool NamesMissingDrive(std::wstring_view name) {
  if (name.size() < 2 || !IsAsciiLetter(name[0]) || name[1] != L':') return false;
  const wchar_t root[] = {name[0], L':', L'\\', 0};
  return GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR;
}

bool HasReadOnlyAttribute(std::wstring_view name) {
  const DWORD attributes = GetFileAttributesW(std::wstring(name).c_str());
  // The failure value has all bits set and would pass for read-only if it were not ruled out
  // first.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

}  // namespace

const char* FileErrorMessage(int code) {
  // The negative test matters because the code is used directly as an index. The text returned is
  // a literal, which the caller must not free.
  if (code < 0 || code >= static_cast<int>(kMessages.size())) code = kFileUnknownError;
  return kMessages[code];
}

int FileErrorFromSystem(DWORD system_error, std::wstring_view name, bool write_requested) {
  int code = kFileUnknownError;
  switch (system_error) {
    case ERROR_FILE_NOT_FOUND: code = kFileNotFound; break;
    // The system reports the same error for both cases: "Q:\a.txt" without a drive Q gives 21,
    // while "C:\none\a.txt" on an existing drive gives 4.
    case ERROR_PATH_NOT_FOUND: code = NamesMissingDrive(name) ? kFileDriveMissing : kFileFolderMissing; break;
    case ERROR_INVALID_DRIVE: code = kFileDriveMissing; break;
    case ERROR_TOO_MANY_OPEN_FILES: code = kFileTooManyOpen; break;
    case ERROR_ACCESS_DENIED:
      // The read-only attribute explains a refusal only when writing was asked for; a refused read
      // stays "Access denied."
      code = write_requested && HasReadOnlyAttribute(name) ? kFileReadOnly : kFileAccessDenied;
      break;
    case ERROR_NOT_READY: code = kFileDeviceNotReady; break;
    case ERROR_SHARING_VIOLATION: code = kFileLocked; break;
    case ERROR_REM_NOT_LIST:
    case ERROR_BAD_NETPATH:
    case ERROR_NETNAME_DELETED:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_BAD_NET_NAME:
    case ERROR_NO_NETWORK:
    case ERROR_BAD_PATHNAME: code = kFileBadNetworkPath; break;
    case ERROR_FILE_EXISTS: code = kFileAlreadyExists; break;
    case ERROR_INVALID_PARAMETER: code = kFileBadParameter; break;
    case ERROR_INVALID_NAME: code = kFileBadName; break;
    default: break;
  }
  // The lookups above may have touched the last error; callers report the original.
  SetLastError(system_error);
  return code;
}

}  // namespace qx
