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

void ProcessPendingMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace qx::fs_detail
