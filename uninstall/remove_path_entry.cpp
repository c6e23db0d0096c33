/*
 * Works only from values in the product's Uninstall key: a flag says whether there is a PATH entry
 * to take back, and two texts give its folder. A missing value reads as empty text, which ends the
 * work early for the flag and the installation folder.
 */
#include "uninstall/remove_path_entry.h"

#include "corelib/code_page.h"
#include "corelib/system_path.h"
#include "format/product_flags.h"
#include "run/running_log.h"

#include <cwchar>
#include <string>
#include <vector>

namespace tess {
namespace {

std::wstring TextValue(HKEY key, const wchar_t* name) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return {};
  // One extra zeroed unit ends the text even when the registry stored it without a terminator.
  std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS)
    return {};
  return buffer.data();
}

// ProductFlags holds both words as one decimal number, the high word above.
uint32_t LowFlags(HKEY key) {
  // Missing text gives 0; 4294967299 (2^32 + 3) gives 3.
  const std::wstring text = TextValue(key, L"ProductFlags");
  return uint32_t(uint64_t(std::wcstoll(text.c_str(), nullptr, 10)) & 0xFFFFFFFFu);
}

}  // namespace

void RemovePathEntry(HKEY product_key) {
  if (!(LowFlags(product_key) & tformat::kLowAddToPath)) return;
  const std::wstring install_dir = TextValue(product_key, L"InstallLocation");
  if (install_dir.empty()) return;
  const std::wstring folder = qx::PathFolderFor(TextValue(product_key, L"AddToPathSubfolder"), install_dir);
  if (qx::EditSystemPath(false, folder) == qx::PathEdit::kWriteFailed)
    ErrorLog() += qx::ToAnsi(L"Couldn't remove \"" + folder + L"\" from the PATH.\r\n");
}

}  // namespace tess
