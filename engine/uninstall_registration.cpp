/*
 * Puts the uninstaller in the uninstall data folder and describes the product in its Uninstall
 * key. RegisterUninstall drives the step and places the uninstaller first, because a replacement
 * deferred to the restart sets restart_needed, which the stored ProductFlags must already show.
 * Problems become text in the running log or the error log and the step goes on, except for a data
 * record of unknown type, which goes to CorruptionFailure. PlaceUninstallerIcon is a separate,
 * earlier call that shares only the folder and the configuration with the rest.
 */
#include "engine/uninstall_registration.h"

#include "engine/icon_resources.h"

#include <cstdio>
#include <cwchar>

#include "corelib/code_page.h"
#include "corelib/file_ops.h"
#include "corelib/path.h"
#include "corelib/registry.h"
#include "corelib/system_info.h"
#include "corelib/whole_file.h"
#include "engine/install_lists.h"
#include "run/restart_operations.h"
#include "engine/write_install_file.h"
#include "format/corruption.h"
#include "format/product_flags.h"
#include "payload/installer_config.h"
#include "payload/string_table.h"
#include "run/corruption_failure.h"
#include "run/install_folders.h"
#include "run/previous_installation.h"
#include "run/run_state.h"
#include "run/running_log.h"
#include "uninstall/uninstall_data.h"

namespace tess {
namespace {

// Access of every key of this step: read, write, create subkeys, enumerate.
constexpr REGSAM kKeyAccess = 0x2000F;

// Types of the uninstall data records.
constexpr uint8_t kValueString = 1;
// The three numbers equal the registry's own REG_SZ, REG_EXPAND_SZ and REG_DWORD.
constexpr uint8_t kValueExpandString = 2;
constexpr uint8_t kValueNumber = 4;

// Used both for placing the file and for the command lines in the key, so the two cannot name
// different files.
std::wstring UninstallerPath() {
  return qx::JoinPath(Folders().uninstall_dir, qx::FromNarrowPath(Config().UninstallerName));
}

void AppendError(std::wstring_view text) { ErrorLog() += qx::ToAnsi(text); }

// To be called straight after the failing call: any system call in between, a cleanup for
// instance, may replace the last error.
std::wstring LastErrorText() { return qx::SystemErrorText(GetLastError()); }

void ReportReplacementFailure(const std::wstring& uninstaller, const std::wstring& error) {
  AppendError(L"Failed to register '" + uninstaller +
              L"' for replacement because no temporary file could be created.\r\n" + error + L"\r\n\r\n");
}

// The running program copied to the uninstaller path; a locked old
// uninstaller is replaced by a copy beside it at the next restart.
void CopyRunningProgram(const std::wstring& own, const std::wstring& uninstaller) {
  if (CopyFileW(own.c_str(), uninstaller.c_str(), FALSE)) return;
  std::wstring folder = uninstaller;
  qx::ParentFolder(folder);
  // The temporary file lies in the uninstaller's own folder, so the move at the restart stays on
  // one volume.
  const std::wstring temp = qx::MakeTempFile(folder, L"", qx::kTempStayInFolder);
  if (temp.empty()) {
    ReportReplacementFailure(uninstaller, LastErrorText());
    return;
  }
  // Plain attributes, and the file keeps the security it was created with:
  // whoever could change it could have it put in place at the restart.
  SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!CopyFileW(own.c_str(), temp.c_str(), FALSE)) {
    // Taken before the temporary file is deleted, which could change the last error.
    const std::wstring error = LastErrorText();
    qx::DeleteFile(temp, 0);
    ReportReplacementFailure(uninstaller, error);
    return;
  }
  // CopyFileW carries the source's attributes over, so they are reset a second time; otherwise a
  // read-only program would leave a read-only uninstaller.
  SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (ReplaceAtRestart(temp, uninstaller)) {
    // WriteUninstallKey runs later and turns this into the restart flag of the stored
    // ProductFlags.
    CurrentRun().restart_needed = true;
    LogWide(L"\"" + uninstaller + L"\" was successfully registered for replacement.\r\nTemporary file is \"" + temp +
            L"\"\r\nReboot will be required.\r\n\r\n");
    return;
  }
  const std::wstring error = LastErrorText();
  AppendError(L"Failed to register '" + uninstaller + L"' for replacement with temporary file '" + temp + L"'\r\n" +
              error + L"\r\n\r\n");
  qx::DeleteFile(temp, 0);
}

// The uninstaller written now shows the product's uninstaller icon.
void ReplaceUninstallerIcon(const std::wstring& uninstaller) {
  const std::string& icon = Config().UninstallerIcon;
  // Without a configured icon the uninstaller keeps the one it was built with.
  if (icon.empty()) return;
  const auto bytes = std::span(reinterpret_cast<const uint8_t*>(icon.data()), icon.size());
  // A failure costs only the icon, so it goes to the running log and not to the error log.
  switch (ReplaceIconResources(uninstaller, bytes)) {
    case IconReplacement::kReplaced: break;
    case IconReplacement::kCannotOpen: LogWide(L"Failed to open uninstaller for icon replacement.\r\n"); break;
    case IconReplacement::kFailed: LogWide(L"Failed to replace uninstaller icon.\r\n"); break;
  }
}

// Two sources are possible: an uninstaller image carried in the payload, which needs both its flag
// and its bytes, or else a copy of the running program. Only the image gets the configured icon;
// the copy keeps the program's own.
void PlaceUninstaller() {
  const std::wstring uninstaller = UninstallerPath();
  const PayloadInfo& payload = Payload();
  if ((payload.product_flags2 & tformat::kFlags2UninstallerImage) && !payload.uninstaller_image.empty()) {
    // The last argument says that the file existed before, whether or not it did. WriteInstallFile
    // then may fall back to a replacement at the restart when the old uninstaller is locked.
    const WriteResult r = WriteInstallFile(uninstaller, payload.uninstaller_image, Config().UninstallerDate, 0, true);
    switch (r.outcome) {
      case WriteOutcome::kWritten:
        ReplaceUninstallerIcon(uninstaller);
        break;
      // The path still holds the old uninstaller here, so its icon is left alone.
      case WriteOutcome::kDeferred:
        CurrentRun().restart_needed = true;
        LogWide(r.message);
        break;
      case WriteOutcome::kFailed:
      case WriteOutcome::kCorrupt:  // the image is in memory: its bytes are always there
        AppendError(r.message);
        break;
    }
    return;
  }
  CopyRunningProgram(qx::OwnProgramPath(), uninstaller);
}

// The two helpers differ in their default: WriteWide keeps an empty text as an empty value, while
// WriteNarrow asks for the value to be deleted. Calls that need the other behaviour pass the last
// argument.
bool WriteWide(qx::RegistryKey& key, std::wstring_view name, std::wstring_view text, bool delete_empty = false) {
  return key.WriteString(name, text, qx::kRegWide | (delete_empty ? qx::kRegDeleteEmpty : 0));
}
bool WriteNarrow(qx::RegistryKey& key, std::string_view name, std::string_view text, bool delete_empty = true) {
  return key.WriteString(name, text, delete_empty ? qx::kRegDeleteEmpty : 0);
}

std::string Decimal(uint64_t value) { return std::to_string(value); }

// DisplayIcon and the removal entry are made only after product.ico has been written, so neither
// can name a file this step failed to create.
void WriteProductIcon(qx::RegistryKey& key) {
  const std::string& icon = Config().ProductIcon;
  if (icon.empty()) return;
  const std::wstring path = qx::JoinPath(Folders().uninstall_dir, L"product.ico");
  if (qx::WriteWholeFile(path, icon) != 0) return;
  WriteWide(key, L"DisplayIcon", path);
  AddRemovalEntry(path, kRemoveFile);
}

// The key may still hold values from an earlier installation. Settings that no longer apply are
// therefore deleted and not just skipped, or the reader would mix old and new ones.
void WriteBackgroundValues(qx::RegistryKey& key) {
  const tformat::InstallerConfig& c = Config();
  WriteWide(key, L"DisplayTitle", Wide(c.DisplayTitle));
  key.WriteNumber(L"TitleColor", c.TitleColor);
  key.WriteReal(L"TitleSize", c.TitleSize);
  key.WriteNumber(L"TopColor", c.TopColor);
  // Equal colours are stored as TopColor with MonoColor 1 and no BottomColor; different ones as
  // both colours with MonoColor 0.
  const bool one_colour = c.TopColor == c.BottomColor;
  if (one_colour) key.DeleteValue(std::wstring_view(L"BottomColor"));
  else key.WriteNumber(L"BottomColor", c.BottomColor);
  key.WriteNumber(L"MonoColor", one_colour ? 1 : 0);
  key.WriteNumber(L"TitleShadow", c.TitleShadow);
  key.WriteNumber(L"TitlePosition", c.TitlePosition);
  WriteNarrow(key, "TitleFont", c.TitleFont, false);
  WriteWide(key, L"TaskbarText", Wide(c.TaskbarText));
  WriteWide(key, L"CopyrightText", Wide(c.CopyrightText));
  WriteNarrow(key, "CopyrightFont", c.CopyrightFont, false);
  key.WriteReal(L"CopyrightSize", c.CopyrightSize);
  WriteNarrow(key, "CopyrightColor", Decimal(c.CopyrightColor), false);
  key.WriteNumber(L"CopyrightPos", c.CopyrightPos);
  if ((c.ProductFlagsLow & tformat::kLowBackgroundBitmap) && !c.BackgroundBitmap.empty()) {
    key.WriteNumber(L"BitmapSize", c.BitmapSize);
    // 0xFFFFFFFF counts as no setting and is expressed by the value's absence.
    if (c.BitmapTPI == 0xFFFFFFFFu) key.DeleteValue(std::wstring_view(L"BitmapTPI"));
    else key.WriteNumber(L"BitmapTPI", c.BitmapTPI);
    key.WriteNumber(L"StretchMode", c.StretchMode);
  } else {
    key.DeleteValue(std::wstring_view(L"BitmapSize"));
    key.DeleteValue(std::wstring_view(L"BitmapTPI"));
    key.DeleteValue(std::wstring_view(L"StretchMode"));
  }
}

bool WriteRecordValue(qx::RegistryKey& key, std::wstring_view name, const tformat::UninstallData& record,
                      const std::wstring& value) {
  switch (record.Type) {
    case kValueString:
      return key.WriteString(name, value, qx::kRegWide | qx::kRegDeleteEmpty);
    case kValueExpandString:
      return key.WriteString(name, value, qx::kRegWide | qx::kRegExpandString | qx::kRegDeleteEmpty);
    case kValueNumber:
      // Parsing stops at the first character that is not a digit: "12 MB" gives 12, and text
      // without a leading number gives 0, which the delete flag treats as empty.
      return key.WriteNumber(name, DWORD(std::wcstol(value.c_str(), nullptr, 10)), qx::kRegDeleteEmpty);
    default:
      // CorruptionFailure does not come back, which is why this branch returns nothing.
      CorruptionFailure(tformat::kUninstallValueType);
  }
}

// A record name without a backslash is a value of the product's own key. Otherwise the last
// backslash divides key path and value name: "A\B\C" writes value "C" in key "A\B". Variables are
// expanded in the value but not in the name. A failed record is reported and the next one is still
// handled.
void WriteUninstallDataValues(qx::RegistryKey& key) {
  for (const tformat::UninstallData& record : Config().UninstallValues) {
    std::wstring value = qx::FromNarrowPath(record.Value);
    ExpandRunVariables(value);
    const std::wstring name = qx::FromNarrowPath(record.Name);
    const size_t slash = name.rfind(L'\\');
    bool written = false;
    if (slash == std::wstring::npos) {
      written = WriteRecordValue(key, name, record, value);
    } else {
      qx::RegistryKey other;
      // The value is written only if its key could be opened; either failure leaves its reason as
      // last error for the report below.
      written = other.OpenPath(std::wstring_view(name).substr(0, slash), 0, kKeyAccess) != qx::kRegOpenFailed &&
                WriteRecordValue(other, std::wstring_view(name).substr(slash + 1), record, value);
    }
    if (!written)
      AppendError(L"Failed to save data in registry key \"" + name + L"\": " + LastErrorText() + L"\r\n");
  }
}

// Local date as eight digits, with month and day padded: year 2031, month 4, day 9 gives
// "20310409".
std::wstring InstallDateText() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  wchar_t text[16];
  std::swprintf(text, 16, L"%04u%02u%02u", unsigned(now.wYear), unsigned(now.wMonth), unsigned(now.wDay));
  return text;
}

// Step 3; returns the reason of a failure (empty on success, or when the
// system gave none).
bool WriteUninstallKey(std::wstring& reason) {
  const tformat::InstallerConfig& c = Config();
  qx::RegistryKey key;
  // The 32-bit view is named explicitly, so the key lands in the same place on 64-bit Windows
  // whether the calling program is a 32-bit or a 64-bit one.
  if (key.OpenKey(HKEY_LOCAL_MACHINE, ProductUninstallKeyPath(), qx::kRegDefaultSecurity,
                  kKeyAccess | KEY_WOW64_32KEY) == qx::kRegOpenFailed) {
    reason = LastErrorText();
    return false;
  }
  const std::wstring uninstaller = UninstallerPath();
  const std::wstring uninstall_string = L"\"" + uninstaller + L"\" " + UninstallArguments();
  // A failure here only notes the reason. The remaining values are still written, and the
  // read-back at the end decides the result.
  if (!WriteWide(key, L"UninstallString", uninstall_string)) reason = LastErrorText();
  // The same command with /a in front of the shared arguments.
  WriteWide(key, L"QuietUninstallString", L"\"" + uninstaller + L"\" /a " + UninstallArguments());
  WriteWide(key, L"DisplayName", Wide(c.DisplayName));
  WriteWide(key, L"InstallSource", qx::OwnProgramPath());
  WriteWide(key, L"Publisher", Wide(c.Publisher), true);
  key.WriteNumber(L"Bitness", c.Bitness);
  WriteNarrow(key, "DisplayVersion", c.DisplayVersion);
  WriteNarrow(key, "NoDowngradeBelow", c.NoDowngradeBelow);
  WriteProductIcon(key);
  uint32_t major = 0, minor = 0;
  // A version without a point writes neither number.
  if (VersionNumbers(c.DisplayVersion, major, minor)) {
    key.WriteNumber(L"VersionMajor", major);
    key.WriteNumber(L"VersionMinor", minor);
  }
  WriteWide(key, L"ProductRegistry", Wide(c.ProductRegistry), true);
  // The folder the shortcuts went to: the one chosen in the run, else the configured one.
  const std::wstring& chosen_menu = Folders().start_menu_folder;
  WriteWide(key, L"ProductStartMenu",
            chosen_menu.empty() ? ReplaceProductPlaceholders(Wide(c.ProductStartMenu)) : chosen_menu, true);
  WriteWide(key, L"SharedPath", Folders().shared_dir, true);
  const InstallLists& lists = Lists();
  WriteNarrow(key, "ProductFonts", lists.fonts);
  // The changes below are made to a copy: they affect the stored text, not the configuration the
  // run goes on using.
  uint32_t low = c.ProductFlagsLow;
  if (CurrentRun().restart_needed) low |= tformat::kLowRestartRequired;
  if (CurrentRun().registration_switched_off) low &= ~tformat::kLowUninstallSupport;
  WriteNarrow(key, "ProductFlags", ProductFlagsText(low, c.ProductFlagsHigh), false);
  WriteNarrow(key, "ProductFlags2", Decimal(Payload().product_flags2), false);
  WriteNarrow(key, "UninstallBatch1", c.UninstallBatch1);
  WriteNarrow(key, "UninstallBatch2", c.UninstallBatch2);
  WriteNarrow(key, "SharedFiles", lists.shared_files_text);
  WriteWide(key, L"UninstallSubdir", Wide(c.UninstallSubdir), true);
  WriteWide(key, L"AddToPathSubfolder", Wide(c.AddToPathSubfolder), true);
  key.WriteNumber(L"ShortcutMode", c.ShortcutMode, qx::kRegDeleteEmpty);
  WriteNarrow(key, "NotifyURL", c.NotifyURL);
  WriteNarrow(key, "SupportOffer", c.SupportOffer);
  WriteWide(key, L"DesktopFolder", Wide(c.DesktopFolder), true);
  // A size of 0 removes the value, as EstimatedSizeValue intends for sizes it cannot express.
  key.WriteNumber(L"EstimatedSize", EstimatedSizeValue(lists.installed_bytes), qx::kRegDeleteEmpty);
  WriteBackgroundValues(key);
  // Records come after the fixed values above and can replace them when they use the same name;
  // the install location and date follow and so have the last word.
  WriteUninstallDataValues(key);
  WriteWide(key, L"InstallLocation", Folders().install_dir);
  WriteWide(key, L"InstallDate", InstallDateText());
  // Success means that the uninstall command reads back exactly as composed. A mismatch without a
  // failed write returns false with an empty reason.
  return key.ReadString(std::wstring_view(L"UninstallString"), std::wstring_view()) == uninstall_string;
}

// Runs even when the Uninstall key could not be written, since the value has a path of its own
// that does not depend on that key.
void WriteInstallPathValue() {
  const std::string& value = Config().InstallPathValue;
  if (value.empty()) return;
  // The path as the previous-installation check reads it: with or without
  // the leading backslash.
  std::wstring path = qx::FromNarrowPath(value);
  if (!path.starts_with(L'\\')) path.insert(0, 1, L'\\');
  qx::RegistryKey::WriteValueAtPath(path, Folders().install_dir, qx::kRegWide);
}

// Creates an empty reboot.dat and at once asks for its deletion at the restart, so the file's
// presence shows that the restart has not happened yet.
void PlaceRestartMarker() {
  if (!(Config().ProductFlagsHigh & tformat::kHighRestartMarker)) return;
  const std::wstring path = qx::JoinPath(Folders().install_dir, L"reboot.dat");
  if (qx::WriteWholeFile(path, std::string_view()) == 0) qx::DeleteFile(path, qx::kDeleteAtRestart);
}

}  // namespace

// The quotes keep a key name with spaces together as one argument.
std::wstring UninstallArguments() { return L"/u:\"" + Wide(Config().UninstallKey) + L"\""; }

std::string ProductFlagsText(uint32_t low, uint32_t high) {
  // The high word is widened before the shift, as a 32-bit value cannot be shifted by 32. High 1
  // and low 5 give "4294967301"; high 0x80000000 and low 1 give "-9223372036854775807".
  return std::to_string(int64_t((uint64_t(high) << 32) | low));
}

// For "3.14.2" the parts are "3" and "14.2", and parsing the second stops at its point, so the
// result is 3 and 14. A part that does not start with a number gives 0. The outputs are untouched
// when false is returned.
bool VersionNumbers(std::string_view version, uint32_t& major, uint32_t& minor) {
  const size_t point = version.find('.');
  if (point == std::string_view::npos) return false;
  const std::string before(version.substr(0, point));
  const std::string after(version.substr(point + 1));
  major = uint32_t(std::strtol(before.c_str(), nullptr, 10));
  minor = uint32_t(std::strtol(after.c_str(), nullptr, 10));
  return true;
}

// The division rounds down: 1536 bytes give 1 and 1023 give 0. At 4 TiB the quotient is
// 4294967296, one more than 32 bits hold, and the result is 0.
uint32_t EstimatedSizeValue(uint64_t bytes) {
  const uint64_t kilobytes = bytes / 1024;
  return kilobytes > 0xFFFFFFFFu ? 0 : uint32_t(kilobytes);
}

void PlaceUninstallerIcon() {
  if (!UninstallSupport() || Config().UninstallerIcon.empty()) return;
  const std::wstring path = qx::JoinPath(Folders().uninstall_dir, L"uninstall.ico");
  if (qx::WriteWholeFile(path, Config().UninstallerIcon) != 0) {
    LogWide(L"Failed to install uninstaller icon to " + path + L"\r\n" + LastErrorText() + L"\r\n");
    return;
  }
  // Entered for removal only once the file is really there.
  AddRemovalEntry(path, kRemoveFile);
}

void RegisterUninstall() {
  if (UninstallSupport()) {
    PlaceUninstaller();
    std::wstring reason;
    const bool registered = WriteUninstallKey(reason);
    WriteInstallPathValue();
    if (!registered) {
      if (!reason.empty()) AppendError(L"System error: " + reason + L"\r\n");
      AppendError(L"Unable to save the uninstall information to the registry.  Uninstall will not work properly.\r\n\r\n");
    }
  }
  // Outside the condition above: the marker depends on its own flag and is also placed for
  // products without uninstall support.
  PlaceRestartMarker();
}

}  // namespace tess
