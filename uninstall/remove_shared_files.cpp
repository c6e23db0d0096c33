#include "uninstall/remove_shared_files.h"

#include "corelib/code_page.h"
#include "corelib/handles.h"
#include "format/product_flags.h"
#include "format/shared_files_text.h"
#include "format/string_ids.h"
#include "payload/string_table.h"
#include "payload/text_format.h"
#include "run/running_log.h"
#include "uninstall/removal_support.h"
#include "uninstall/remove_registrations.h"

namespace tess {
namespace {

constexpr wchar_t kSharedCountKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

// The count, when there is a value of this name; one of another type than a
// number counts as 0.
bool ReadCount(HKEY key, const std::wstring& name, int32_t& count) {
  DWORD type = 0, value = 0, size = sizeof value;
  const LSTATUS status = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  if (status == ERROR_FILE_NOT_FOUND) return false;
  count = status == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value ? int32_t(value) : 0;
  return true;
}

void Release(HKEY counts, const tformat::SharedFileEntry& entry, uint32_t flags) {
  const std::wstring path = qx::FromNarrowPath(entry.path);
  int32_t count = 0;
  if (!ReadCount(counts, path, count)) return;
  // Another product's count read wrongly, or a value made by hand: the file is left alone.
  if (count <= 0) return;
  const DWORD lowered = DWORD(count - 1);
  RegSetValueExW(counts, path.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&lowered), sizeof lowered);
  if (lowered != 0 || entry.never_delete) return;
  if (entry.server) UnregisterServerFile(path);
  if (entry.type_library) UnregisterTypeLibraryFile(path);
  if (entry.server || entry.type_library) ReactivateProgressWindow();
  // The count of a file that is gone goes with it, so nothing of the product
  // stays in the count key; a file that stays keeps its count of 0.
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    if (!RemovalConfirmed(flags, tformat::kLowAskBeforeSharedFileRemoval,
                          FormatProductText(GetString(tformat::kStrSharedFileQuestion), {path}),
                          GetString(tformat::kStrSharedFileCaption)))
      return;
    if (!DeleteFileW(path.c_str())) return;  // not reported: its count is already lowered
  }
  RegDeleteValueW(counts, path.c_str());
}

}  // namespace

void RemoveSharedFiles(HKEY product_key) {
  const std::vector<tformat::SharedFileEntry> entries =
      tformat::ParseSharedFiles(ProductKeyText(product_key, L"SharedFiles"));
  if (entries.empty()) return;
  const REGSAM view = SixtyFourBitProduct(product_key) ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
  qx::UniqueRegKey counts;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSharedCountKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE | view, counts.put()) !=
      ERROR_SUCCESS) {
    ErrorLog() += "REGISTRY ERROR:  Unable to adjust shared file reference counts.\r\n\r\n";
    return;
  }
  const uint32_t flags = ProductFlagWord1(product_key);
  for (const tformat::SharedFileEntry& entry : entries) Release(counts.get(), entry, flags);
  counts.reset();
  RegDeleteValueW(product_key, L"SharedFiles");
}

}  // namespace tess
