/*
 * Enters an installed applet in the registry: a class key with its subkeys, and a name space key
 * that refers to it by the same class id. A key that fails to open does not stop the others, and
 * the first error is kept for the log. "OK" needs the class, command and name space keys all
 * opened; the results of writing values are not looked at.
 */
#include "engine/applet_registration.h"

#include "corelib/code_page.h"
#include "corelib/registry.h"
#include "corelib/system_info.h"
#include "engine/component_status.h"
#include "format/corruption.h"
#include "run/corruption_failure.h"
#include "run/running_log.h"
#include "uninstall/uninstall_data.h"

namespace tess {
namespace {

// Read, write, create subkeys, enumerate; the 64-bit view.
constexpr REGSAM kAppletAccess = 0x2010F;

// Keeps the first failure's error for the log.
bool Open(qx::RegistryKey& key, const std::wstring& path, DWORD& error) {
  if (key.OpenPath(path, qx::kRegNoPush, kAppletAccess) != qx::kRegOpenFailed) return true;
  if (!error) error = GetLastError();
  return false;
}

// C:\My App\a.cpl with parameters /x becomes "C:\My App\a.cpl" /x, the quotes keeping the spaces
// inside one argument. A path that begins with a quote is used as it is.
std::wstring OpenCommand(const std::wstring& path, const std::string& parameters) {
  std::wstring command = path.starts_with(L'"') ? path : L"\"" + path + L"\"";
  if (!parameters.empty()) command += L" " + qx::FromNarrowPath(parameters, qx::kCodePageWestern);
  return command;
}

}  // namespace

void RegisterApplet(const InstalledRecord& installed) {
  const tformat::InstallFile& r = installed.record.stored;
  const std::wstring& path = installed.path;
  std::wstring name = qx::Utf8ToWide(r.Title);
  if (name.empty()) name = std::wstring(ComponentFileName(path));
  if (name.empty()) CorruptionFailure(tformat::kAppletWithoutName);
  // Checked before any key is opened: with an empty id, class_key would name the CLSID key of all
  // classes, and that would be listed for removal.
  if (r.Folder.empty()) CorruptionFailure(tformat::kAppletWithoutClassId);
  const std::wstring class_id = qx::AnsiToWide(r.Folder);
  ShowComponentStatus(L"Control Panel extension \"" + name + L"\"");
  LogWide(L"Registering control panel applet \"" + name + L"\"...");

  const std::wstring class_key = L"\\HKLM\\Software\\Classes\\CLSID\\" + class_id;
  const std::wstring name_space =
      L"\\HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ControlPanel\\NameSpace\\" + class_id;
  DWORD error = 0;
  qx::RegistryKey key;
  bool ok = Open(key, class_key, error);
  if (ok) {
    AddRemovalEntry(std::wstring_view(class_key), kRemoveRegistryKey64);
    key.WriteString(std::wstring_view(), name);
    qx::RegistryKey icon;
    // The icon is optional: its error goes to a throwaway variable and changes neither the outcome
    // nor the logged error.
    if (DWORD ignored = 0; Open(icon, class_key + L"\\DefaultIcon", ignored)) icon.WriteString(std::wstring_view(), path);
  }
  qx::RegistryKey command;
  if (Open(command, class_key + L"\\Shell\\Open\\Command", error))
    command.WriteString(std::wstring_view(), OpenCommand(path, r.Parameters));
  else
    ok = false;
  qx::RegistryKey entry;
  const bool listed = Open(entry, name_space, error);
  if (listed) {
    entry.WriteString(std::wstring_view(), name);
    AddRemovalEntry(std::wstring_view(name_space), kRemoveRegistryKey64);
  }
  if (ok && listed) LogText("OK\r\n");
  else LogWide(L"FAILED!\r\n" + qx::SystemErrorText(error) + L"\r\n\r\n");
}

}  // namespace tess
