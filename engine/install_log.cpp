#include "engine/install_log.h"

#include "app/run_settings.h"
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
#include "wizard/install_folders.h"

#include <shellapi.h>

#include <cstdarg>
#include <memory>

namespace tess {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kSeparator = "\r\n\r\n**********************************************\r\n";
constexpr wchar_t kInstallerVersion[] = L"37.0.5";

constexpr uint32_t kLowUninstallSupport = 0x4;
constexpr uint32_t kLowKeepLog = 0x40;
constexpr uint32_t kLowRestartPending = 0x4000;
constexpr uint32_t kLowNoCompletionMessage = 0x400000;
constexpr uint32_t kHighOfferLogView = 0x2000000;

std::unique_ptr<qx::DiskFile>& RunningLog() {
  static std::unique_ptr<qx::DiskFile> file;
  return file;
}

FinishPageFunction& FinishPage() {
  static FinishPageFunction show = nullptr;
  return show;
}

void WriteRunningLog(std::string_view utf8) {
  auto& file = RunningLog();
  if (!file || utf8.empty()) return;
  file->Write(utf8.data(), int32_t(utf8.size()));
}

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::string Utf8From1252(std::string_view text) {
  if (IsAscii(text)) return std::string(text);
  std::wstring wide;
  qx::CodePageToWide(text, qx::kCodePageWestern, wide);
  return LogUtf8(wide);
}

std::wstring FromAnsi(std::string_view text) {
  std::wstring wide;
  qx::CodePageToWide(text, qx::kCodePageAnsi, wide);
  return wide;
}

// The configured text is a format for one path. Only its first "%s" and "%%"
// are honoured: any other conversion in a product's text would read arguments
// that were never passed.
std::wstring FormatWithPath(const std::wstring& format, const std::wstring& path) {
  std::wstring out;
  bool substituted = false;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == L'%' && i + 1 < format.size()) {
      if (format[i + 1] == L'%') {
        out += L'%';
        ++i;
        continue;
      }
      if (format[i + 1] == L's' && !substituted) {
        out += path;
        substituted = true;
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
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
  auto& c = Config();
  if (failed) {
    const std::wstring text = FormatWithPath(GetString(40), InstallLogPath());
    return MessageBoxW(nullptr, text.c_str(), GetString(41).c_str(), MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND) ==
           IDYES;
  }
  if (c.ProductFlagsLow & kLowNoCompletionMessage) return false;
  // Without a kept log there is nothing for the finish page to offer.
  if (!(c.ProductFlagsLow & kLowKeepLog)) c.ProductFlagsHigh &= ~kHighOfferLogView;
  const bool plain_message = (!FinishActionConfigured() && !(c.ProductFlagsHigh & kHighOfferLogView)) ||
                             (c.ProductFlagsLow & kLowRestartPending);
  if (plain_message || !FinishPage()) {
    MessageBoxText(GetString(42), GetString(43), MB_OK | MB_ICONINFORMATION);
  } else {
    FinishPage()();
  }
  return false;
}

// The file as UTF-8 with a byte-order mark; older runs wrote code page 1252.
bool ConvertOldLog(qx::DiskFile& file, int32_t size) {
  std::string old(size_t(size), '\0');
  if (!file.ReadAt(old.data(), size, 0)) return false;
  if (old.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0) return true;
  return file.RewriteContent(std::string(kByteOrderMark) + Utf8From1252(old));
}

void AppendToInstallLog(const std::string& error_log, bool reinstall, bool& view_log) {
  const std::wstring path = InstallLogPath();
  qx::DiskFile file;
  if (Folders().uninstall_dir.empty() || file.Open(path, qx::kOpenOrCreate) != qx::kFileOk) {
    view_log = false;
    return;
  }
  const int32_t size = file.Size();
  if (size < 0 || (size > 0 && !ConvertOldLog(file, size))) return;
  const std::string section = InstallLogSection(error_log, reinstall, size == 0);
  if (file.SeekFromEnd(0)) file.Write(section.data(), int32_t(section.size()));
}

std::wstring InstallerFolder() {
  std::wstring path(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
  path.resize(n < path.size() ? n : 0);
  qx::ParentFolder(path);
  return path;
}

void ViewLog() {
  const std::wstring path = InstallLogPath();
  const std::wstring folder = InstallerFolder();
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, nullptr, path.c_str(), nullptr, folder.c_str(), SW_SHOWNORMAL));
  if (result <= 32) qx::RunProcess(L"notepad.exe \"" + path + L"\"", 0);
}

}  // namespace

bool OpenRunningLog() {
  auto& file = RunningLog();
  if (file) return true;
  auto opened = std::make_unique<qx::DiskFile>();
  if (opened->Open(std::wstring_view(), qx::kOpenNewTemp) != qx::kFileOk) return false;
  file = std::move(opened);
  return true;
}

void CloseRunningLog() {
  auto& file = RunningLog();
  if (!file) return;
  const std::wstring name = file->WideName();
  file.reset();
  if (!name.empty()) DeleteFileW(name.c_str());
}

bool RunningLogIsOpen() { return RunningLog() != nullptr; }

std::string RunningLogContent() {
  auto& file = RunningLog();
  if (!file) return {};
  const int32_t size = file->Size();
  if (size <= 0) return {};
  std::string content(size_t(size), '\0');
  if (!file->ReadAt(content.data(), size, 0)) return {};
  return content;
}

std::string LogUtf8(std::wstring_view text) {
  std::wstring clean(text);
  for (size_t i = 0; i < clean.size(); ++i) {
    const bool high = clean[i] >= 0xD800 && clean[i] <= 0xDBFF;
    const bool low = clean[i] >= 0xDC00 && clean[i] <= 0xDFFF;
    if (high && i + 1 < clean.size() && clean[i + 1] >= 0xDC00 && clean[i + 1] <= 0xDFFF) {
      ++i;
    } else if (high || low) {
      clean[i] = L'?';
    }
  }
  return qx::WideToUtf8(clean);
}

void LogText(std::string_view text) {
  if (!RunningLog() || text.empty()) return;
  if (text.front() == '|') {
    WriteRunningLog(text.substr(1));
  } else {
    WriteRunningLog(Utf8From1252(text));
  }
}

void LogString(const qx::String& text) { LogText(text.View()); }

void LogWide(std::wstring_view text) {
  if (RunningLog()) WriteRunningLog(LogUtf8(text));
}

void LogWide(const qx::String& text) { LogWide(text.WView()); }

void LogFormat(const char* format, ...) {
  if (!RunningLog()) return;
  qx::String text;
  va_list args;
  va_start(args, format);
  text.FormatV(format, args);
  va_end(args);
  LogText(text.View());
}

void LogFormatWide(const wchar_t* format, ...) {
  if (!RunningLog()) return;
  qx::String text;
  va_list args;
  va_start(args, format);
  text.FormatWV(format, args);
  va_end(args);
  LogWide(text.WView());
}

void LogConcat(const char* first, ...) {
  std::string text;
  va_list args;
  va_start(args, first);
  for (const char* part = first; part; part = va_arg(args, const char*)) text += part;
  va_end(args);
  LogText(text);
}

void LogConcatWide(const wchar_t* first, ...) {
  std::wstring text;
  va_list args;
  va_start(args, first);
  for (const wchar_t* part = first; part; part = va_arg(args, const wchar_t*)) text += part;
  va_end(args);
  LogWide(text);
}

void LogConcat(std::initializer_list<std::string_view> texts) {
  std::string text;
  for (const std::string_view part : texts) text += part;
  LogText(text);
}

void LogConcatWide(std::initializer_list<std::wstring_view> texts) {
  std::wstring text;
  for (const std::wstring_view part : texts) text += part;
  LogWide(text);
}

std::string& ErrorLog() {
  static std::string log;
  return log;
}

std::wstring InstallLogPath() { return qx::JoinPath(Folders().uninstall_dir, L"Install.log"); }

void SetFinishPage(FinishPageFunction show) { FinishPage() = show; }

std::string InstallLogSection(const std::string& error_log, bool reinstall, bool empty_file) {
  const auto& c = Config();
  std::wstring head = L"Installation log for: " + Wide(c.DisplayName) + L"\r\n";
  head += L"Install date: " + FromAnsi(qx::DateTime::Now().Format("yy/mm/dd HH:ii:ss")) + L"\r\n";
  if (c.ProductFlagsLow & kLowUninstallSupport)
    head += std::wstring(L"Install type: ") + (reinstall ? L"Reinstall" : L"New") + L"\r\n";
  head += L"Install location: " + Folders().install_dir + L"\r\n";
  head += std::wstring(L"Installer version: ") + kInstallerVersion + L"\r\n";
  if (!c.DisplayVersion.empty()) head += L"Product version: " + FromAnsi(c.DisplayVersion) + L"\r\n";
  if (!Folders().previous_version.empty())
    head += L"Overwriting version: " + Folders().previous_version + L"\r\n";
  head += L"Operating system: " + FromAnsi(qx::OsName(0)) + L"\r\n\r\n";

  std::string section(empty_file ? kByteOrderMark : kSeparator);
  section += LogUtf8(head);
  section += RunningLogContent();
  section += "\r\n";
  if (!error_log.empty()) {
    section += "*** FAILURE SUMMARY ***\r\n";
    section += LogUtf8(FromAnsi(error_log));
  } else {
    section += LogUtf8(GetString(43)) + "\r\n";
  }
  return section;
}

void WriteInstallLog(const std::string& error_log, bool reinstall, bool interactive) {
  const bool failed = !error_log.empty();
  bool view_log = false;
  if (interactive && !Settings().automatic_mode) view_log = ShowCompletion(failed);
  if (failed || (Config().ProductFlagsLow & kLowKeepLog)) AppendToInstallLog(error_log, reinstall, view_log);
  if (view_log) ViewLog();
  CloseRunningLog();
}

}  // namespace tess
