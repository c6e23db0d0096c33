#include "engine/shared_file_counts.h"

#include <unordered_map>

#include "corelib/code_page.h"
#include "corelib/path.h"
#include "corelib/registry.h"
#include "corelib/system_info.h"
#include "engine/install_lists.h"
#include "format/product_flags.h"
#include "format/shared_files_text.h"
#include "payload/installer_config.h"
#include "run/install_folders.h"
#include "run/running_log.h"

namespace tess {
namespace {

constexpr wchar_t kSharedCountKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

std::vector<tformat::SharedFileEntry> MergeEntries(const std::vector<std::string>& listed) {
  std::vector<tformat::SharedFileEntry> merged;
  std::unordered_map<std::wstring, size_t> index;  // folded path -> entry
  for (const std::string& text : listed) {
    tformat::SharedFileEntry e = tformat::SplitSharedEntry(text);
    if (e.path.empty()) continue;
    const auto [at, added] = index.emplace(qx::FoldPathCase(qx::FromNarrowPath(e.path)), merged.size());
    if (added) {
      merged.push_back(std::move(e));
      continue;
    }
    tformat::SharedFileEntry& kept = merged[at->second];
    kept.never_delete |= e.never_delete;
    kept.server |= e.server;
    kept.type_library |= e.type_library;
  }
  // One mark each, as the text keeps it.
  for (tformat::SharedFileEntry& e : merged) e = tformat::SplitSharedEntry(tformat::JoinSharedEntry(e));
  return merged;
}

}  // namespace

REGSAM SharedCountView(bool sixty_four_bit_product) {
  return sixty_four_bit_product ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
}

std::string CountSharedFiles(const std::vector<std::string>& listed, REGSAM view) {
  const std::vector<tformat::SharedFileEntry> entries = MergeEntries(listed);
  if (entries.empty()) return {};
  qx::RegistryKey key;
  // Windows always has the key; a new Wine prefix does not, so it is made when missing.
  if (key.OpenKey(HKEY_LOCAL_MACHINE, kSharedCountKey, qx::kRegNoPush, 0x2000F | view) == qx::kRegOpenFailed) {
    ErrorLog() += "Registry error: unable to increment shared file reference counts.\r\n\r\n";
    return {};
  }
  for (const tformat::SharedFileEntry& e : entries) {
    const std::wstring name = qx::FromNarrowPath(e.path);
    // Missing, or of another type than a number: counted from 0 and written as a number.
    const DWORD count = key.ReadNumber(name, 0);
    if (!key.WriteNumber(name, count + 1))
      LogWide(L"Failed to increment reference count of shared file \"" + name + L"\" : " +
              qx::SystemErrorText(GetLastError()) + L"\r\n");
  }
  // Listed whether or not its count could be written.
  return tformat::SharedFilesText(entries);
}

void CountSharedFiles() {
  if (!(Config().ProductFlagsLow & tformat::kLowUninstallSupport) || Folders().removable_media) return;
  InstallLists& lists = Lists();
  lists.shared_files_text = CountSharedFiles(lists.shared_files, SharedCountView(Config().Bitness == 1));
}

}  // namespace tess
