/*
 * Closes a run by showing its completion message, adding its section to Install.log and closing
 * the running log. WriteInstallLog drives this: ShowCompletion returns whether the user wants to
 * read the log, AppendToInstallLog writes the section and may withdraw that wish, and ViewLog
 * opens the result. InstallLogSection builds the text from the configuration, the folders, the
 * running log and the error log, so it has to run before CloseRunningLog. An empty error log is
 * what marks a run as successful.
 */
#include "format/product_flags.h"
#include "payload/text_format.h"
#include "format/version.h"
#include "run/run_state.h"
#include "engine/install_log.h"

#include "run/run_settings.h"
#include "corelib/code_page.h"
#include "corelib/date_time.h"
#include "corelib/disk_file.h"
#include "corelib/file_error.h"
#include "corelib/path.h"
#include "corelib/process.h"
#include "corelib/system_info.h"
#include "corelib/win.h"
#include "payload/installer_config.h"
#include "payload/string_table.h"
#include "run/exit_procedures.h"
#include "run/install_folders.h"

#include <shellapi.h>

#include <cstdarg>
#include <memory>

namespace tess {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The leading line breaks keep the asterisks on a line of their own even when the section before
// ends without one.
constexpr std::string_view kSeparator = "\r\n\r\n**********************************************\r\n";


// Null until SetFinishPage is called; ShowCompletion falls back to the message box as long as it
// is.
FinishPageFunction& FinishPage() {
  static FinishPageFunction show = nullptr;
  return show;
}

bool FinishActionConfigured() {
  const auto& c = Config();
  return !c.OpenFile1.empty() || !c.LaunchProgram.empty() || !c.OpenFile2.empty();
}

void MessageBoxText(const std::wstring& text, const std::wstring& caption, UINT type) {
  MessageBoxW(nullptr, text.c_str(), caption.c_str(), type | MB_SETFOREGROUND);
}

// Returns whether the user asked to see the log.
bool ShowCompletion(bool failed) {
  const auto& c = Config();
  // Tested before kLowNoCompletionMessage, so that flag silences the message of a successful run
  // but not the question after a failed one.
  if (failed) {
    const std::wstring text = FormatProductText(GetString(tformat::kStrInstallErrors), {InstallLogPath()});
    return MessageBoxW(nullptr, text.c_str(), GetString(tformat::kStrInstallErrorsCaption).c_str(), MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND) ==
           IDYES;
  }
  if (c.ProductFlagsLow & tformat::kLowNoCompletionMessage) return false;
  // Without a kept log there is nothing for the finish page to offer.
  const bool offer_log = (c.ProductFlagsLow & tformat::kLowKeepLog) && (c.ProductFlagsHigh & tformat::kHighOfferLogView);
  // A needed restart forces the message box even when a finish page is set. With LaunchProgram
  // configured and no restart the page is shown; the same product with restart_needed gets the
  // box.
  const bool plain_message = (!FinishActionConfigured() && !offer_log) || CurrentRun().restart_needed;
  if (plain_message || !FinishPage()) {
    MessageBoxText(GetString(tformat::kStrFinishText), GetString(tformat::kStrFinishTitle), MB_OK | MB_ICONINFORMATION);
  } else {
    FinishPage()();
  }
  // Only the question after a failure can answer true, so WriteInstallLog does not open the log
  // after a successful run.
  return false;
}

// The file as UTF-8 with a byte-order mark; older runs wrote code page 1252.
bool ConvertOldLog(qx::DiskFile& file, int32_t size) {
  std::string old(size_t(size), '\0');
  if (!file.ReadAt(old.data(), size, 0)) return false;
  // A file that already has the mark stays as it is, which keeps later runs from converting it
  // twice. A file shorter than the mark compares unequal and is converted.
  if (old.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0) return true;
  return file.RewriteContent(std::string(kByteOrderMark) + Utf8From1252(old));
}

// A failed run whose Install.log cannot be written still leaves its log: in
// a new file of the temporary folder, named on the standard error handle.
void WriteLogElsewhere(const std::string& error_log, bool reinstall, const std::wstring& wanted) {
  qx::DiskFile file;
  if (file.Open(std::wstring_view(L"log"), qx::kOpenNewTempWithExtension) != qx::kFileOk) return;
  // The file is new, so the section is requested as for an empty file and begins with the
  // byte-order mark.
  const std::string section = InstallLogSection(error_log, reinstall, true);
  if (!file.Write(section.data(), int32_t(section.size()))) return;
  WriteToStandardError(L"The installation log could not be written to \"" + wanted + L"\"; it is in \"" +
                       file.WideName() + L"\".");
}

void AppendToInstallLog(const std::string& error_log, bool reinstall, bool& view_log) {
  const std::wstring path = InstallLogPath();
  qx::DiskFile file;
  if (Folders().uninstall_dir.empty() || file.Open(path, qx::kOpenOrCreate) != qx::kFileOk) {
    // ViewLog opens InstallLogPath, not the copy in the temporary folder, so the wish to view is
    // dropped here. A successful run leaves no copy elsewhere.
    view_log = false;
    if (!error_log.empty()) WriteLogElsewhere(error_log, reinstall, path);
    return;
  }
  const int32_t size = file.Size();
  // Conversion has to precede the append: the new section is UTF-8, and one file must not mix it
  // with code page 1252.
  if (size < 0 || (size > 0 && !ConvertOldLog(file, size))) return;
  // The size is the one from before the conversion, and only whether it was zero still counts; the
  // seek below finds the real end. An old file holding just "é" grows from 1 byte to 5, three for
  // the mark and two for the letter.
  const std::string section = InstallLogSection(error_log, reinstall, size == 0);
  if (file.SeekFromEnd(0)) file.Write(section.data(), int32_t(section.size()));
}

std::wstring InstallerFolder() {
  std::wstring path = qx::OwnProgramPath();
  qx::ParentFolder(path);
  return path;
}

void ViewLog() {
  const std::wstring path = InstallLogPath();
  const std::wstring folder = InstallerFolder();
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, nullptr, path.c_str(), nullptr, folder.c_str(), SW_SHOWNORMAL));
  // ShellExecute reports success with a value above 32. Anything else, such as no program being
  // associated with .log files, leads to Notepad, with the path quoted because it may contain
  // spaces.
  if (result <= 32) qx::RunProcess(L"notepad.exe \"" + path + L"\"", 0);
}

}  // namespace

std::wstring InstallLogPath() { return qx::JoinPath(Folders().uninstall_dir, L"Install.log"); }

void SetFinishPage(FinishPageFunction show) { FinishPage() = show; }

std::string InstallLogSection(const std::string& error_log, bool reinstall, bool empty_file) {
  const auto& c = Config();
  std::wstring head = L"Installation log for: " + Wide(c.DisplayName) + L"\r\n";
  head += L"Install date: " + qx::AnsiToWide(qx::DateTime::Now().Format("yy/mm/dd HH:ii:ss")) + L"\r\n";
  if (UninstallSupport())
    head += std::wstring(L"Install type: ") + (reinstall ? L"Reinstall" : L"New") + L"\r\n";
  head += L"Install location: " + Folders().install_dir + L"\r\n";
  head += std::wstring(L"Installer version: ") + tformat::kEngineVersionW + L"\r\n";
  if (!c.DisplayVersion.empty()) head += L"Product version: " + qx::AnsiToWide(c.DisplayVersion) + L"\r\n";
  if (!Folders().previous_version.empty())
    head += L"Overwriting version: " + Folders().previous_version + L"\r\n";
  head += L"Operating system: " + qx::AnsiToWide(qx::OsName(0)) + L"\r\n\r\n";

  std::string section(empty_file ? kByteOrderMark : kSeparator);
  section += LogUtf8(head);
  section += RunningLogContent();
  section += "\r\n";
  if (!error_log.empty()) {
    section += "*** FAILURE SUMMARY ***\r\n";
    // The error log is kept as ANSI text, so it is widened first and then encoded like the rest of
    // the section.
    section += LogUtf8(qx::AnsiToWide(error_log));
  } else {
    section += LogUtf8(GetString(tformat::kStrFinishTitle)) + "\r\n";
  }
  return section;
}

void WriteInstallLog(const std::string& error_log, bool reinstall, bool interactive) {
  const bool failed = !error_log.empty();
  bool view_log = false;
  if (interactive && !Settings().automatic_mode) view_log = ShowCompletion(failed);
  // A failed run is logged even when the product keeps no log. The call can clear view_log, so it
  // has to come before the test below.
  if (failed || (Config().ProductFlagsLow & tformat::kLowKeepLog)) AppendToInstallLog(error_log, reinstall, view_log);
  if (view_log) ViewLog();
  CloseRunningLog();
}

}  // namespace tess
