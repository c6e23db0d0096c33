// A program that crashes on purpose, for the crash tests:
//   crash_probe <fault> <thread> <mode> <folder> [support form URL]
// fault: write (to address 0x10), nullcall (a call through a null pointer),
//        overflow (endless recursion), cookie (0xC0000409, a failed stack
//        check as the system raises it);
// thread: main, second, or both (two threads fault at the same moment);
//         exit or return: a second thread faults and, while its report is
//         made, the main thread ends normally (through the exit procedure,
//         or by returning from the entry point) and writes <folder>\exiting;
// mode: record (each report is appended to <folder>\report.txt), faulty
//       (a report that crashes while it is made), dialog (the
//       installer's own crash reporting, Install.log in <folder>), silent (the
//       same in a silent run).
#include "corelib/code_page.h"
#include "corelib/win.h"
#include "crash/crash_handler.h"
#include "crash/crash_report.h"
#include "crash/crash_reporting.h"
#include "crash/support_form.h"
#include "engine/install_log.h"
#include "run/exit_procedures.h"
#include "run/install_folders.h"
#include "run/run_settings.h"
#include "run/running_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::wstring g_folder;
const char* g_fault = "";
// Set when the main thread is to race the report to a normal exit.
HANDLE g_reporting = nullptr;
HANDLE g_exiting = nullptr;

int RecordReport(const tess::CrashRecord& record) {
  if (g_reporting) {
    // The report is written only once the main thread is well into its exit.
    SetEvent(g_reporting);
    WaitForSingleObject(g_exiting, 10000);
    Sleep(500);
  }
  std::string report;
  tess::WriteCrashReport(record, report);
  const std::wstring path = g_folder + L"\\report.txt";
  if (FILE* file = _wfopen(path.c_str(), L"ab")) {
    std::fwrite(report.data(), 1, report.size(), file);
    std::fclose(file);
  }
  return 0;
}

int FaultyReport(const tess::CrashRecord& record) {
  RecordReport(record);
  *reinterpret_cast<volatile int*>(0x20) = 1;
  return 0;
}

void WriteLog() { tess::WriteInstallLog(tess::ErrorLog(), false, false); }

__attribute__((noinline)) int Recurse(int depth) {
  volatile char frame[1024];
  frame[0] = char(depth);
  if (depth < 0) return 0;
  return Recurse(depth + 1) + frame[0];
}

__attribute__((noinline)) void Fault() {
  if (!std::strcmp(g_fault, "write")) {
    *reinterpret_cast<volatile int*>(0x10) = 1;
  } else if (!std::strcmp(g_fault, "nullcall")) {
    void (*volatile function)() = nullptr;
    function();
  } else if (!std::strcmp(g_fault, "overflow")) {
    Recurse(1);
  } else if (!std::strcmp(g_fault, "cookie")) {
    RaiseException(0xC0000409, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  }
}

DWORD WINAPI FaultThread(void*) {
  Fault();
  return 0;
}

HANDLE g_start = nullptr;

DWORD WINAPI FaultTogether(void*) {
  WaitForSingleObject(g_start, INFINITE);
  Fault();
  return 0;
}

struct DialogSearch {
  DWORD process_id;
  bool found;
};

BOOL CALLBACK MatchCrashDialog(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<DialogSearch*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t title[64] = L"";
  search->found = owner == search->process_id && IsWindowVisible(window) && GetWindowTextW(window, title, 64) &&
                  std::wstring(title) == L"Illegal Operation";
  return !search->found;
}

bool CrashDialogShown() {
  DialogSearch search{GetCurrentProcessId(), false};
  EnumWindows(MatchCrashDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Starts the faulting thread and returns once its report is being made: the
// record callback says so, the dialog is seen on the screen, a silent report
// is given a moment.
bool FaultWhileMainGoesOn(const std::wstring& mode) {
  g_reporting = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g_exiting = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, FaultThread, nullptr, 0, nullptr);
  if (!g_reporting || !g_exiting || !thread) return false;
  CloseHandle(thread);
  if (mode == L"record") {
    WaitForSingleObject(g_reporting, 10000);
  } else if (mode == L"dialog") {
    for (int i = 0; i < 400 && !CrashDialogShown(); ++i) Sleep(50);
  } else {
    Sleep(200);
  }
  if (FILE* file = _wfopen((g_folder + L"\\exiting").c_str(), L"wb")) {
    std::fputs("1", file);
    std::fclose(file);
  }
  SetEvent(g_exiting);
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 5) return 64;
  static std::string fault = qx::ToAnsi(argv[1]);
  g_fault = fault.c_str();
  const std::wstring thread = argv[2], mode = argv[3];
  g_folder = argv[4];
  if (argc > 5) tess::SetSupportForm({qx::ToAnsi(argv[5]), "support@example.com"});

  if (mode == L"record") {
    tess::SetCrashCallback(RecordReport);
  } else if (mode == L"faulty") {
    tess::SetCrashCallback(FaultyReport);
  } else {
    tess::Folders().uninstall_dir = g_folder;
    tess::Settings().silent_mode = mode == L"silent";
    tess::Settings().automatic_mode = tess::Settings().silent_mode;
    tess::InstallCrashReporting(WriteLog);
  }
  if (thread == L"exit" || thread == L"return") {
    if (!FaultWhileMainGoesOn(mode)) return 65;
    if (thread == L"exit") tess::ExitProcedure(tess::kExitInstalled);
    return tess::kExitInstalled;
  }
  if (thread == L"both") {
    g_start = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE threads[2] = {CreateThread(nullptr, 0, FaultTogether, nullptr, 0, nullptr),
                         CreateThread(nullptr, 0, FaultTogether, nullptr, 0, nullptr)};
    if (!g_start || !threads[0] || !threads[1]) return 65;
    SetEvent(g_start);
    WaitForMultipleObjects(2, threads, TRUE, INFINITE);
  } else if (thread == L"second") {
    HANDLE handle = CreateThread(nullptr, 0, FaultThread, nullptr, 0, nullptr);
    if (!handle) return 65;
    WaitForSingleObject(handle, INFINITE);
  } else {
    Fault();
  }
  return 0;  // the fault did not end the process
}
