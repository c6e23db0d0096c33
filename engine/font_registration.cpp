/*
 * Registers an installed font with the running system first and in the Fonts key second, then
 * lists it for the uninstaller. A failed registry write is only logged, and the font still counts
 * as added.
 */
#include "engine/font_registration.h"

#include "corelib/code_page.h"
#include "corelib/font_table.h"
#include "corelib/registry.h"
#include "corelib/system_info.h"
#include "engine/component_status.h"
#include "format/file_record.h"
#include "run/running_log.h"

namespace tess {
namespace {

// Wraps a token in quotes and doubles those inside it, so a"b becomes "a""b".
std::string Quoted(std::string_view token) {
  std::string text = "\"";
  for (char c : token) {
    if (c == '"') text += '"';
    text += c;
  }
  return text + "\"";
}

}  // namespace

// The trailing blank lets entries be appended one after another without a separator.
std::string FontListEntry(std::string_view title_utf8, std::string_view narrow_path) {
  return Quoted(title_utf8) + " " + Quoted(narrow_path) + " ";
}

bool RegisterFont(const InstalledRecord& installed) {
  const tformat::InstallFile& r = installed.record.stored;
  const std::wstring& path = installed.path;
  const std::wstring title = qx::Utf8ToWide(r.Title);
  ShowComponentStatus(path);
  // Added to the table first: a file the system does not take as a font gets no Fonts value.
  if (AddFontResourceW(path.c_str()) == 0) {
    LogWide(L"Font \"" + title + L"\" (" + path + L") was not registered: the system does not take the file as a font.\r\n");
    return false;
  }
  qx::RegistryKey key;
  bool existed = false;
  if (key.OpenKey(HKEY_LOCAL_MACHINE, qx::SystemFontsKey(), qx::kRegNoPush, 0x2000F) == qx::kRegOpenFailed ||
      ((existed = key.ValueExists(title)), !key.WriteString(title, path))) {
    LogWide(L"Font \"" + title + L"\" was added for this session only, the font list could not be written: " +
            qx::SystemErrorText(GetLastError()) + L"\r\n");
  }
  // A font whose value was already there, or whose record is permanent, stays off the list.
  if (!existed && !(r.Flags & tformat::kRecordPermanent))
    Lists().fonts += FontListEntry(r.Title, qx::ToNarrowPath(path));
  return true;
}

}  // namespace tess
