// Files as a whole: existence, deletion now or at the next restart, and new
// temporary files.
#pragma once

#include "corelib/win.h"

#include <cstdint>
#include <string>
#include <string_view>

// The system header maps DeleteFile to DeleteFileW, which would rename ours;
// this layer calls DeleteFileW by its own name.
#ifdef DeleteFile
#undef DeleteFile
#endif

namespace qx {

// Option bits of DeleteFile (also passed on by DeleteFolderTree).
inline constexpr uint32_t kDeleteKeepAttributes = 0x001;
inline constexpr uint32_t kDeleteAtRestart = 0x002;
inline constexpr uint32_t kDeleteAtRestartIfLocked = 0x010;  // when deleting now fails
inline constexpr uint32_t kDeleteToRecycleBin = 0x080;
inline constexpr uint32_t kDeleteOnlyIfEmpty = 0x100;
inline constexpr uint32_t kDeleteKeepResponsive = 0x400;  // tree deletion pumps messages
inline constexpr uint32_t kDeleteMissingIsSuccess = 0x800;

// Exists and is not a folder.
bool FileExists(std::wstring_view path);

bool DeleteFile(std::wstring_view path, uint32_t options);

// Option bit of MakeTempFile: never leave the given folder for the fallback names.
inline constexpr uint32_t kTempStayInFolder = 0x1;

// A new temporary file "QXTxxxx.<extension>" in `folder` (the temporary folder
// when empty, created when missing); "tmp" when no extension is given.
// Empty on failure.
std::wstring MakeTempFile(std::wstring_view folder, std::wstring_view extension, uint32_t options);

}  // namespace qx
