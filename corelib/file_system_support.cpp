#include "corelib/file_system_support.h"

#include "corelib/code_page.h"

namespace qx::fs_detail {

std::wstring AnsiToWide(std::string_view text) {
  std::wstring out;
  CodePageToWide(text, kCodePageAnsi, out);
  return out;
}

std::string WideToAnsi(std::wstring_view text) {
  std::string out;
  WideToCodePage(text, kCodePageAnsi, out);
  return out;
}

std::wstring WindowsFolderPath() {
  wchar_t buffer[MAX_PATH + 1];
  const UINT n = GetWindowsDirectoryW(buffer, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return L"C:\\Windows";
  return std::wstring(buffer, n);
}

}  // namespace qx::fs_detail
