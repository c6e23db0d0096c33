/*
 * Finds the Windows folder, with a fixed default when the query fails or the path is too long.
 */
#include "corelib/file_system_support.h"

#include "corelib/code_page.h"

namespace qx::fs_detail {

std::wstring WindowsFolderPath() {
  wchar_t buffer[MAX_PATH + 1];
  const UINT n = GetWindowsDirectoryW(buffer, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return L"C:\\Windows";
  return std::wstring(buffer, n);
}

}  // namespace qx::fs_detail
