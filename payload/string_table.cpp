#include "payload/string_table.h"

#include "corelib/code_page.h"
#include "corelib/win.h"
#include "format/config_reader.h"
#include "payload/installer_config.h"

namespace tess {
namespace {

std::u16string WindowsFolder() {
  wchar_t buf[MAX_PATH + 1];
  const UINT n = GetWindowsDirectoryW(buf, MAX_PATH + 1);
  return n > 0 && n <= MAX_PATH ? std::u16string(buf, buf + n) : std::u16string();
}

}  // namespace

std::wstring ReplaceProductPlaceholders(const std::wstring& text) {
  const auto& c = Config();
  return Wide(tformat::ReplaceProductPlaceholders(U16(text), c.DisplayName, c.Description,
                                                  WindowsFolder()));
}

std::wstring GetString(int id) {
  const auto& table = Config().StringTable;
  if (id < 0 || size_t(id) >= table.size()) return {};
  const auto& row = table[size_t(id)];
  if (CurrentLanguage() >= row.size()) return {};
  return ReplaceProductPlaceholders(Wide(row[CurrentLanguage()]));
}

std::string GetStringAnsi(int id) {
  std::string out;
  qx::WideToCodePage(GetString(id), qx::kCodePageAnsi, out);
  return out;
}

}  // namespace tess
