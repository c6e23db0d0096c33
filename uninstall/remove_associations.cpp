#include "uninstall/remove_associations.h"

#include "corelib/code_page.h"
#include "corelib/path.h"
#include "corelib/registry.h"

namespace tess {
namespace {

constexpr REGSAM kAccess = 0x2000F;  // read, write, create, enumerate
constexpr std::wstring_view kDefault = L"";

bool OpenClasses(qx::RegistryKey& key, const std::wstring& path) {
  return key.OpenKey(HKEY_CLASSES_ROOT, path, qx::kRegNoPush | qx::kRegOpenOnly, kAccess) != qx::kRegOpenFailed;
}

// Writes the backup back as the default value and deletes the backup; true
// when there was one.
bool RestoreDefault(qx::RegistryKey& key, const std::wstring& backup_name) {
  const std::wstring saved = key.ReadString(std::wstring_view(backup_name), std::wstring_view());
  if (saved.empty()) return false;
  key.WriteString(kDefault, saved);
  key.DeleteValue(std::wstring_view(backup_name));
  return true;
}

// Without a backup the default value goes, unless `ours` is given and the
// value is something else: then another program wrote it and it stays.
bool RestoreOrDeleteDefault(qx::RegistryKey& key, const std::wstring& backup_name, const std::wstring* ours = nullptr) {
  if (RestoreDefault(key, backup_name)) return true;
  if (ours && !qx::EqualsIgnoringCase(key.ReadString(kDefault, std::wstring_view()), *ours)) return false;
  key.DeleteValue(kDefault);
  return false;
}

DWORD CountOf(HKEY key, bool subkeys) {
  DWORD keys = 0, values = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &keys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                       nullptr) != ERROR_SUCCESS)
    return 1;  // unknown: count as not empty
  return subkeys ? keys : values;
}

void RemoveOne(const AssociationRemoval& a, const std::wstring& backup_name) {
  const std::wstring extension = qx::AnsiToWide(a.extension);
  const std::wstring class_name = qx::AnsiToWide(a.class_name);
  const std::wstring verb = qx::AnsiToWide(a.verb);
  // A class or extension text that would reach another key is not ours.
  if (extension.find(L'\\') != std::wstring::npos || class_name.find(L'\\') != std::wstring::npos ||
      verb.find(L'\\') != std::wstring::npos || verb.empty())
    return;

  bool extension_restored = false;
  {
    qx::RegistryKey ext;
    if (OpenClasses(ext, extension)) {
      extension_restored = RestoreDefault(ext, backup_name);
      // The installation puts the class on the "Open With" list for the open
      // verb and for entries that only add a verb (type 2); a value of our
      // class there is ours either way.
      qx::RegistryKey open_with;
      if (OpenClasses(open_with, extension + L"\\OpenWithProgids")) {
        open_with.DeleteValue(std::wstring_view(class_name));
        open_with.CloseAll();
        qx::DeleteRegistryKey(HKEY_CLASSES_ROOT, extension + L"\\OpenWithProgids", 0, true);
      }
    }
  }

  qx::RegistryKey cls;
  if (!OpenClasses(cls, class_name)) return;
  const bool class_existed = RestoreDefault(cls, backup_name);
  if (!a.icon.empty()) {
    const std::wstring icon_path = class_name + L"\\DefaultIcon";
    qx::RegistryKey icon;
    bool restored = false;
    const std::wstring icon_text = qx::FromNarrowPath(a.icon);
    if (OpenClasses(icon, icon_path)) restored = RestoreOrDeleteDefault(icon, backup_name, &icon_text);
    icon.CloseAll();
    if (!restored) qx::DeleteRegistryKey(HKEY_CLASSES_ROOT, icon_path, 0, true);
  }
  const std::wstring shell_path = class_name + L"\\shell";
  qx::RegistryKey shell;
  if (OpenClasses(shell, shell_path)) {
    RestoreOrDeleteDefault(shell, backup_name, &verb);
    shell.CloseAll();
    const std::wstring verb_path = shell_path + L"\\" + verb;
    qx::RegistryKey command;
    bool restored = false;
    if (OpenClasses(command, verb_path + L"\\command")) restored = RestoreOrDeleteDefault(command, backup_name);
    command.CloseAll();
    if (!restored) qx::DeleteRegistryKey(HKEY_CLASSES_ROOT, verb_path, 0, false);
    qx::DeleteRegistryKey(HKEY_CLASSES_ROOT, shell_path, 0, true);
  }
  const bool class_left_empty = !class_existed && CountOf(cls.Handle(), true) == 0 && CountOf(cls.Handle(), false) <= 1;
  cls.CloseAll();
  if (!class_left_empty) return;  // another program's class, or more than this association made
  qx::DeleteRegistryKey(HKEY_CLASSES_ROOT, class_name, 0, false);
  if (extension_restored) return;

  qx::RegistryKey ext;
  if (!OpenClasses(ext, extension)) return;
  const std::wstring current = ext.ReadString(kDefault, std::wstring_view());
  const bool names_class = current.empty() || qx::EqualsIgnoringCase(current, class_name);
  const DWORD values = CountOf(ext.Handle(), false);
  const bool only_default = values == 0 || (values == 1 && !current.empty());
  const bool has_subkeys = CountOf(ext.Handle(), true) != 0;
  ext.CloseAll();
  if (names_class && only_default && !has_subkeys) {
    qx::DeleteRegistryKey(HKEY_CLASSES_ROOT, extension, 0, false);
  } else if (names_class && !current.empty()) {
    qx::RegistryKey again;
    if (OpenClasses(again, extension)) again.DeleteValue(kDefault);
  }
}

}  // namespace

void RemoveAssociations(const std::vector<AssociationRemoval>& associations, const std::wstring& backup_name) {
  for (const AssociationRemoval& association : associations) {
    if (association.extension.empty() || association.class_name.empty()) continue;
    RemoveOne(association, backup_name);
  }
}

}  // namespace tess
