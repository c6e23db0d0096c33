/*
 * Turns configured commands into a batch file, runs it with the command interpreter and waits for
 * it. The commands are decoded to wide text, stripped of PAUSE lines when nobody is there to
 * answer, put behind the SET lines and encoded to bytes with a matching chcp line. RunBatch writes
 * these bytes to the installation or temporary folder, keeps the file open while the interpreter
 * runs, then logs the captured output and deletes both files. Failures to write or launch are
 * shown and logged.
 */
#include "run/batch_runner.h"

#include "corelib/code_page.h"
#include "corelib/file_ops.h"
#include "corelib/folders.h"
#include "corelib/path.h"
#include "corelib/private_file.h"
#include "corelib/system_info.h"
#include "corelib/timed_process.h"
#include "corelib/whole_file.h"
#include "payload/special_folders.h"
#include "run/install_folders.h"
#include "run/message_boxes.h"
#include "run/run_settings.h"
#include "run/running_log.h"

#include <iterator>

namespace tess {
namespace {

// The variables the script sees, in their order: the first ones quoted
// (paths and names may hold blanks and "&"), the rest plain.
constexpr std::wstring_view kQuotedVariables[] = {
    L"InstallDir",       L"Bits",           L"UninstallDir",     L"SharedDir",        L"InstallerFilepath",
    L"InstallerDir",     L"InstallerFilename", L"InstallerDrive", L"SystemDir",       L"DeviceDir",
    L"MediaDir",         L"FavoritesDir",   L"FavoritesAllDir",  L"FontDir",          L"DesktopDir",
    L"DesktopAllDir",    L"DesktopShortcuts", L"DocumentDir",    L"DocumentAllDir",   L"ProductName",
    L"CompanyName",      L"ProgramsDir",    L"ProgramsDir32",    L"ProgramsDir64",    L"StartMenuAllDir",
    L"StartMenuChosen",  L"StartMenuDir",   L"SMProgramsDir",    L"SMProgramsAllDir", L"StartupDir",
    L"StartupAllDir",    L"CommonDir",      L"CommonDir32",      L"CommonDir64",      L"Inetpub",
    L"AppDataDir",       L"AppDataAllDir",
};
// These become lines such as SET OSMajor=10, without quotes. A variable whose value may hold "&"
// belongs in the list above, since cmd would end the SET there and run the rest as a command.
constexpr std::wstring_view kPlainVariables[] = {
    L"InstallDrive", L"BootDrive", L"Version", L"OldVersion", L"Portable", L"OldVersionMajor",
    L"OldVersionMinor", L"OS", L"OSMajor", L"OSMinor", L"OSName",
};
static_assert(std::size(kQuotedVariables) + std::size(kPlainVariables) == 48);

// "  @pause " matches after trimming, while "pause >nul" and "@@pause" do not and stay in the
// script.
bool IsPauseLine(std::wstring_view line) {
  std::wstring_view text = qx::TrimBlanks(line);
  if (text.starts_with(L'@')) text = qx::TrimBlanks(text.substr(1));
  return qx::EqualsIgnoringCase(text, L"PAUSE");
}

std::wstring CommandInterpreter() {
  wchar_t expanded[MAX_PATH + 1];
  const DWORD n = ExpandEnvironmentStringsW(L"%comspec%", expanded, MAX_PATH + 1);
  // The count includes the terminating null, so 1 is an empty value and 0 a failure; more than the
  // buffer holds means that it did not fit. An undefined variable comes back as the unexpanded
  // text. Each of these cases falls back to cmd.exe in the system folder.
  if (n > 1 && n <= MAX_PATH + 1 && std::wstring_view(expanded) != L"%comspec%") return expanded;
  return qx::JoinPath(SystemFolder(), L"cmd.exe");
}

bool Utf8Capable() {
  const qx::OsVersionRecord& os = qx::OsVersion();
  return os.major > 6 || (os.major == 6 && os.minor >= 1);
}

// The system's error text without its trailing line break.
std::wstring ErrorText(DWORD error) {
  std::wstring text = qx::SystemErrorText(error);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
  return text;
}

void ReportFailure(const std::wstring& text) {
  ShowErrorBox(text);
  LogWide(text + L"\r\n");
}

// The folder serves both as the place of the batch files and as the script's working directory.
// The temporary folder steps in when the installation folder is not chosen or does not exist.
std::wstring BatchFolder() {
  const std::wstring& install_dir = Folders().install_dir;
  if (!install_dir.empty() && qx::FolderExists(install_dir)) return install_dir;
  return WithoutTrailingBackslash(TemporaryFolder());
}

// Creates the empty capture file; its short path, or empty when it could
// not be made (then the output is not redirected).
std::wstring CreateCaptureFile(const std::wstring& path) {
  qx::UniqueHandle file = qx::CreatePrivateFile(path);
  if (!file) {
    LogWide(L"Failed to create batch output capture file.  " + ErrorText(GetLastError()) + L"\r\n");
    return {};
  }
  // Asked for only now because Windows gives short paths only for files that exist. The handle
  // closes on return, leaving the file for the interpreter to open.
  return qx::ShortPath(path);
}

void LogCapturedOutput(const std::wstring& path) {
  std::string output;
  if (qx::ReadWholeFile(path, output) != 0) return;
  // Trimmed; what cmd writes is the console's code page, logged as read.
  const size_t first = output.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return;
  // For "\r\nok\r\n" the first kept character is at 2 and the last at 3, so 3 - 2 + 1 = 2
  // characters remain. The last position is valid because the check above found at least one
  // character to keep.
  output = output.substr(first, output.find_last_not_of(" \t\r\n") - first + 1);
  LogText(output);
  LogText("\r\n\r\n");
}

}  // namespace

std::wstring DecodeBatchCommands(std::string_view commands) {
  if (commands.starts_with('|')) return qx::Utf8ToWide(commands.substr(1));
  std::wstring wide;
  qx::CodePageToWide(commands, qx::kCodePageWestern, wide);
  return wide;
}

std::wstring WithoutPauseLines(std::wstring_view commands) {
  std::wstring result;
  size_t start = 0;
  while (start < commands.size()) {
    size_t end = commands.find_first_of(L"\r\n", start);
    if (end == std::wstring_view::npos) end = commands.size();
    size_t next = end;
    // A CR LF pair counts as one break, a lone CR or LF as one too. In "a\r\nPAUSE\r\nb" the
    // second line runs from 3 to 8 and the next starts at 10; dropping it with its own break
    // leaves "a\r\nb".
    if (next < commands.size()) next += commands.substr(next).starts_with(L"\r\n") ? 2 : 1;
    if (!IsPauseLine(commands.substr(start, end - start))) result += commands.substr(start, next - start);
    start = next;
  }
  return result;
}

// The SET lines come before the commands, so the commands can use the variables and also change
// them.
std::wstring BatchScript(std::wstring_view commands) {
  const FolderValues& folders = Folders();
  std::wstring script = L"@echo off\r\n";
  for (const std::wstring_view name : kQuotedVariables)
    script.append(L"SET \"").append(name).append(L"=").append(VariableValue(name, folders)).append(L"\"\r\n");
  for (const std::wstring_view name : kPlainVariables)
    script.append(L"SET ").append(name).append(L"=").append(VariableValue(name, folders)).append(L"\r\n");
  return script += commands;
}

std::string EncodeBatchScript(std::wstring_view script, bool utf8_capable) {
  std::string bytes;
  // The test covers the SET values too: one folder name with a letter outside ASCII moves the
  // whole script to UTF-8, even if the commands are plain. The chcp line is ASCII and reads the
  // same in either code page; it must come first because cmd decodes the lines after it by the
  // code page then in force.
  if (!utf8_capable || qx::IsAscii(script)) {
    std::string encoded;
    qx::WideToCodePage(script, qx::kCodePageWestern, encoded);
    bytes = "@chcp 1252 >nul\r\n" + encoded;
  } else {
    bytes = "@chcp 65001 >nul\r\n" + qx::WideToUtf8(script);
  }
  if (!bytes.ends_with("\r\n")) bytes += "\r\n";
  return bytes;
}

// The result tells whether the interpreter was started, not whether the commands succeeded: a
// batch that was stopped at the time limit still gives true. A null title means neither a log
// heading nor a capture file.
bool RunBatch(std::string_view commands, bool hidden, const wchar_t* title) {
  if (commands.empty()) return true;
  const RunSettings& s = Settings();
  if (s.silent_mode) hidden = true;
  if (title) LogConcatWide({L"\r\nRunning ", title, L"...\r\n"});

  const std::wstring interpreter = CommandInterpreter();
  if (!qx::FileExists(interpreter)) {
    LogWide(L"The CLI " + interpreter + L" does not exist!\r\n");
    return false;
  }

  std::wstring decoded = DecodeBatchCommands(commands);
  // In a hidden window nobody can press a key, so a PAUSE would hold the run until the time limit.
  // This follows the silent mode check, which sets hidden.
  if (s.automatic_mode || hidden) decoded = WithoutPauseLines(decoded);
  const std::string bytes = EncodeBatchScript(BatchScript(decoded), Utf8Capable());

  const std::wstring folder = BatchFolder();
  const std::wstring batch_path = qx::JoinPath(folder, kBatchFileName);
  // Held open without write or delete sharing until the interpreter is done,
  // so that nobody who can write in the folder can change what it runs.
  qx::UniqueHandle batch = qx::CreatePrivateFile(batch_path);
  DWORD written = 0;
  if (!batch || !WriteFile(batch.get(), bytes.data(), DWORD(bytes.size()), &written, nullptr) ||
      written != bytes.size() || !FlushFileBuffers(batch.get())) {
    // Saved before the handle is closed, since closing it may change the last error.
    const DWORD error = GetLastError();
    batch.reset();
    ReportFailure(L"Unable to create batch file \"" + batch_path + L"\".\r\n\r\n" + ErrorText(error));
    return false;
  }

  // With /c the interpreter ends after the script, which ends the wait.
  std::wstring command = L"\"" + interpreter + L"\" /c " + qx::ShortPath(batch_path);
  const std::wstring capture_path = qx::JoinPath(folder, kBatchCaptureName);
  bool capturing = false;
  if (title) {
    const std::wstring capture = CreateCaptureFile(capture_path);
    capturing = !capture.empty();
    // The error output too: what went wrong belongs in the log.
    if (capturing) command += L" > " + capture + L" 2>&1";
  }

  const qx::TimedRun run = qx::RunProcessWithin(command, folder, hidden, kBatchTimeLimitMs);
  // Read straight after the launch, before closing the batch file can replace it.
  const DWORD error = GetLastError();
  // Has to come before the deletion below, which would fail while this handle denies delete
  // sharing.
  batch.reset();
  if (!run.started) {
    ReportFailure(L"Unable to launch batch file \"" + batch_path + L"\".\r\n\r\n" + ErrorText(error));
  } else {
    if (run.timed_out) LogWide(L"The batch was stopped: it ran longer than its time limit of 30 minutes.\r\n");
    if (capturing) LogCapturedOutput(capture_path);
  }
  // The capture file goes on every path from here, also when the launch failed.
  if (title) DeleteFileW(capture_path.c_str());
  DeleteFileW(batch_path.c_str());
  return run.started;
}

}  // namespace tess
