/*
 * Writes the configuration's file-association records into HKEY_CLASSES_ROOT and leaves a line for
 * the uninstaller for each record processed. InstallAssociations works out the backup name and
 * language once and hands each record to InstallAssociation. That function first settles the class
 * name at the extension's key, then writes the class key, its icon and its verb under that name.
 * The order matters because a record may take its class from the extension. A key that cannot be
 * opened skips only the writes that depend on it, unless the record needs the extension's class.
 */
#include "engine/associations.h"

#include "corelib/code_page.h"
#include "corelib/path.h"
#include "corelib/registry.h"
#include "corelib/win.h"
#include "format/product_flags.h"
#include "payload/installer_config.h"
#include "run/install_folders.h"
#include "run/running_log.h"
#include "uninstall/uninstall_data.h"

#include <shlobj.h>

namespace tess {
namespace {

// Read, write and create under HKEY_CLASSES_ROOT.
constexpr REGSAM kAssociationAccess = 0x2000F;
constexpr std::wstring_view kDefault = L"";

// Any result but kRegOpenFailed counts as open, and callers learn no more than that.
bool Open(qx::RegistryKey& key, const std::wstring& path, unsigned options = 0) {
  return key.OpenKey(HKEY_CLASSES_ROOT, path, options | qx::kRegNoPush, kAssociationAccess) != qx::kRegOpenFailed;
}

std::wstring DefaultValue(const qx::RegistryKey& key) { return key.ReadString(kDefault, std::wstring_view()); }

// Keeps a different current default value under the backup name, then writes `value`.
bool BackUpAndWrite(qx::RegistryKey& key, std::wstring_view value, std::wstring_view backup_name) {
  // The comparison ignores case. On a second installation the current value is already the
  // product's own, so the backup made the first time is left as it was.
  const std::wstring current = DefaultValue(key);
  if (!current.empty() && !qx::EqualsIgnoringCase(current, value)) key.WriteString(backup_name, current);
  return key.WriteString(kDefault, value);
}

void LogAnsi(std::string_view text) { LogWide(qx::AnsiToWide(text)); }

}  // namespace

std::wstring AssociationBackupName(std::wstring_view product_name) {
  std::wstring name;
  // Characters are dropped, not replaced: a product named A\B gives "AB Backup".
  for (wchar_t c : std::wstring(product_name) + L" Backup") {
    if (c != L'\\' && c != L'\r' && c != L'\n' && c != L'\t') name += c;
  }
  return name;
}

// A plain class name is written to the extension. An empty one stands for the class the extension
// already has, and fails where there is none. One with a leading '!' prefers the existing class
// and falls back to the name behind the mark. Each early return leaves `processed` false and adds
// no uninstall line.
AssociationResult InstallAssociation(const tformat::FileAssociation& record, std::wstring_view backup_name,
                                     std::u16string_view language, const FolderValues& folders) {
  AssociationResult result;
  if (record.Extension.empty()) return result;
  // A record without a language goes in under every language; otherwise the names must match
  // exactly, case included.
  if (!record.Language.empty() && record.Language != language) return result;
  // An extension is named with its point; anything else would make a class key of the name.
  if (record.Extension.front() != '.') {
    LogAnsi("Association skipped, extension without a point:  \"" + record.Extension + "\".\r\n\r\n");
    return result;
  }
  std::string class_name = record.Class;
  const bool bang = class_name.starts_with('!');
  bool use_existing = class_name.empty() || bang;
  const std::wstring extension = qx::AnsiToWide(record.Extension);
  const std::wstring command = ExpandedVariables(qx::FromNarrowPath(record.Command), folders);
  const std::wstring description = qx::AnsiToWide(record.Description);
  const std::wstring verb = qx::AnsiToWide(record.Verb);

  qx::RegistryKey ext_key;
  // Only an empty class passes kRegOpenOnly: it needs a class that is already there, so a new key
  // would be of no use to it.
  if (!Open(ext_key, extension, use_existing && !bang ? qx::kRegOpenOnly : 0)) {
    // A plain class needs nothing from the extension's key, so such a record goes on to the class
    // part below.
    if (use_existing) {
      LogAnsi("Association failed/key inaccessible:  \"" + record.Extension + "\".\r\n\r\n");
      return result;
    }
  } else {
    if (record.Type != 2) {
      if (use_existing) {
        const std::wstring current = DefaultValue(ext_key);
        if (current.empty()) {
          if (!bang) {
            LogAnsi("Association failed/no label:  \"" + record.Extension + "\".\r\n\r\n");
            return result;
          }
          // From here the record counts as a plain one: "!My.Doc" is written to the extension as
          // "My.Doc".
          class_name.erase(0, 1);
          use_existing = false;
        } else {
          class_name = qx::ToAnsi(current);
        }
      }
      if (!use_existing) {
        const std::wstring wide_class = qx::AnsiToWide(class_name);
        const std::wstring current = DefaultValue(ext_key);
        // The old value has to be saved before the next line replaces it.
        if (!current.empty() && !qx::EqualsIgnoringCase(current, wide_class)) ext_key.WriteString(backup_name, current);
        ext_key.WriteString(std::string_view(), class_name);
        // The command's write below adds 1, so 2 means both were done, while 1 can come from
        // either alone.
        result.changes = 1;
      }
    } else if (bang) {
      // An "Open With" entry only: the extension's class when it has one, else the name.
      const std::wstring current = DefaultValue(ext_key);
      class_name = current.empty() ? class_name.substr(1) : qx::ToAnsi(current);
    }
    // The verb is compared exactly, so "Open" does not count. The class is entered as a value name
    // with empty data.
    if (!class_name.empty() && (record.Type == 2 || record.Verb == "open")) {
      qx::RegistryKey open_with;
      if (Open(open_with, extension + L"\\OpenWithProgids"))
        open_with.WriteString(qx::AnsiToWide(class_name), std::wstring_view());
      LogWide(extension + L" Open With " + command + L"\r\n");
    }
  }

  std::wstring icon;
  const std::wstring wide_class = qx::AnsiToWide(class_name);
  qx::RegistryKey class_key;
  if (!class_name.empty() && Open(class_key, wide_class)) {
    // Skipped while use_existing holds, so a class borrowed from the extension keeps its own
    // description.
    if (!use_existing && !description.empty()) BackUpAndWrite(class_key, description, backup_name);
    if (!record.Icon.empty()) {
      icon = ExpandedVariables(qx::FromNarrowPath(record.Icon), folders);
      qx::ResolvePath(icon, folders.install_dir);
      qx::RegistryKey icon_key;
      if (Open(icon_key, wide_class + L"\\DefaultIcon")) BackUpAndWrite(icon_key, icon, backup_name);
    }
    qx::RegistryKey shell;
    if (Open(shell, wide_class + L"\\shell")) {
      // The shell takes the default value of the "shell" key as the class's default verb, so type
      // 1 makes this verb the one a double click runs.
      if (record.Type == 1) BackUpAndWrite(shell, verb, backup_name);
      qx::RegistryKey verb_key;
      if (Open(verb_key, wide_class + L"\\shell\\" + verb)) {
        verb_key.WriteString(std::string_view(), record.VerbLabel);
        qx::RegistryKey command_key;
        // The command alone decides success, since a verb without one has nothing to run.
        if (Open(command_key, wide_class + L"\\shell\\" + verb + L"\\command") &&
            BackUpAndWrite(command_key, command, backup_name)) {
          result.associated = true;
          ++result.changes;
        }
      }
    }
  }
  // For .doc, class My.Doc, verb open and no icon the line is ".doc~!~My.Doc~!~open~!~". It is
  // added even when the command was not written, because the extension or class may have been
  // changed by then.
  UninstallState().association_text += record.Extension + "~!~" + class_name + "~!~" + record.Verb + "~!~" +
                                       qx::ToNarrowPath(icon) + "\r\n";
  result.processed = true;
  if (!result.associated) ErrorLog() += "Failed to associate file type:  \"" + record.Extension + "\".\r\n\r\n";
  else if (result.changes == 2) LogWide(L"Associated " + extension + L" with " + command + L"\r\n");
  return result;
}

void InstallAssociations() {
  const tformat::InstallerConfig& config = Config();
  if (config.FileAssociations.empty()) return;
  if (Folders().removable_media && (Payload().product_flags2 & tformat::kFlags2NoAssociationsOnRemovableMedia)) return;
  const std::wstring backup_name = AssociationBackupName(Wide(config.DisplayName));
  // An index beyond the list gives an empty name, with which only records without a language are
  // installed.
  const std::u16string language =
      CurrentLanguage() < config.LanguageNames.size() ? config.LanguageNames[CurrentLanguage()] : std::u16string();
  for (const tformat::FileAssociation& record : config.FileAssociations)
    InstallAssociation(record, backup_name, language, Folders());
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

}  // namespace tess
