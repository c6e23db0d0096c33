// Fuzz target for the Uninstall.DAT reader and writer (portable, builds
// natively): any input is read without a crash, and the close rules and
// conditional deletions it yields survive a write and a second read (the
// removal list gains the two blank lines before the first header).
#include "uninstall/uninstall_data_format.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tess::UninstallData first;
  tess::ParseUninstallData(std::string_view(reinterpret_cast<const char*>(data), size), first);
  first.association_text = first.firewall_text;  // exercise every writer section
  tess::UninstallData second;
  tess::ParseUninstallData(tess::FormatUninstallData(first), second);
  if (second.auto_close_rules != first.auto_close_rules) std::abort();
  size_t kept = 0;
  for (const auto& deletion : first.file_deletions) {
    if (!(deletion.Flags & tess::kDeletionAtUninstall)) continue;
    if (kept >= second.file_deletions.size() || !(second.file_deletions[kept] == deletion)) std::abort();
    ++kept;
  }
  if (kept != second.file_deletions.size() || second.removal_list != first.removal_list + "\r\n\r\n" ||
      second.banner_caption != first.banner_caption || second.registry2_text != first.registry2_text)
    std::abort();
  return 0;
}
