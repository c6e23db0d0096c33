// The class library's file error codes: one small number per failure kind,
// each with a fixed message, and the mapping from the system's errors.
#pragma once

#include "corelib/win.h"

#include <string_view>

namespace qx {

enum FileError : int {
  kFileOk = 0,
  kFileUnknownError = 1,
  kFileBadName = 2,
  kFileNotFound = 3,
  kFileFolderMissing = 4,
  kFileLocked = 5,
  kFileReadIntoMemoryFailed = 6,
  kFileWriteFailed = 7,
  kFileTooManyOpen = 8,
  kFileBadParameter = 9,
  kFileAlreadyExists = 10,
  kFileTooManyIndexed = 11,
  kFileAccessDenied = 12,
  kFileReadOnly = 13,
  kFileCorrupted = 14,
  kFileDeletionFailed = 15,
  kFileTooLarge = 16,
  kFileAborted = 17,
  kFileFolderCreationFailed = 18,
  kFileBadNetworkPath = 19,
  kFileDeviceNotReady = 20,
  kFileDriveMissing = 21,
  kFileErasureUnverified = 22,
};

// The fixed 8-bit message of a code; codes outside the table give the text of 1.
const char* FileErrorMessage(int code);

// Maps the system error of a failed open of `name`. For access denied it
// looks at the file's read-only attribute and leaves the system error as it was.
int FileErrorFromSystem(DWORD system_error, std::wstring_view name, bool write_requested);

}  // namespace qx
