/*
 * Looks a text up in the configuration's table for the current language, fills in its placeholders
 * and, on request, converts the result to the ANSI code page; one process-wide flag can shut the
 * lookup off.
 */
#include "payload/string_table.h"

#include "corelib/code_page.h"
#include "format/config_reader.h"
#include "payload/installer_config.h"
#include "payload/special_folders.h"

namespace tess {
namespace {

bool& TableAccepted() {
  static bool accepted = true;
  return accepted;
}

}  // namespace

void WithholdStringTable() { TableAccepted() = false; }
void AcceptStringTable() { TableAccepted() = true; }

std::wstring ReplaceProductPlaceholders(const std::wstring& text) {
  const auto& c = Config();
  return Wide(tformat::ReplaceProductPlaceholders(U16(text), c.DisplayName, c.Description, U16(WindowsFolder())));
}

// A fresh copy on every call, so a text always shows the current DisplayName
// and Description.
std::wstring GetString(tformat::StringId id) {
  // The sign test comes before the cast below, since size_t(-1) would be a huge index.
  if (id < 0 || !TableAccepted()) return {};
  return ReplaceProductPlaceholders(Wide(Config().StringTable.Text(size_t(id), CurrentLanguage())));
}

std::string GetStringAnsi(tformat::StringId id) {
  std::string out;
  qx::WideToCodePage(GetString(id), qx::kCodePageAnsi, out);
  return out;
}

}  // namespace tess
