// The crash dialog of a crashed program, driven by control id: "Copy Report"
// puts the report on the clipboard, "Exit" leaves it in Install.log and sends
// nothing, "Inform Us" posts the form to the support address.
#include "crash/crash_dialog_ids.h"
#include "crash_probe_support.h"
#include "loopback_http_server.h"
#include "run/exit_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tess {
namespace {

constexpr DWORD kWaitMs = 60000;

// The prefix's default desktop may have been started by a program without a
// display, and then no window on it can be shown. The dialogs go to a desktop
// of this test's own instead, whose desktop process starts with this display.
const std::wstring& TestDesktop() {
  static const std::wstring name = [] {
    const std::wstring desktop = L"CrashDialogTest" + std::to_wstring(GetCurrentProcessId());
    if (HDESK handle = CreateDesktopW(desktop.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr))
      SetThreadDesktop(handle);  // kept for the life of the test program
    return desktop;
  }();
  return name;
}

// A probe on the test's desktop.
bool StartOnTestDesktop(test::ProbeRun& run, const wchar_t* fault, const wchar_t* thread,
                        const std::wstring& support_url = L"") {
  run.desktop = TestDesktop();
  return run.Start(fault, thread, L"dialog", support_url);
}

struct FindDialog {
  DWORD process_id;
  HWND found;
};

BOOL CALLBACK MatchDialog(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<FindDialog*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t title[64] = L"";
  if (owner == search->process_id && IsWindowVisible(window) && GetWindowTextW(window, title, 64) &&
      std::wstring(title) == L"Illegal Operation") {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// The probe's crash dialog, once it is on the screen.
HWND WaitForDialog(const test::ProbeRun& run) {
  for (DWORD waited = 0; waited < kWaitMs; waited += 50) {
    FindDialog search{run.process.dwProcessId, nullptr};
    EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&search));
    if (search.found) return search.found;
    if (WaitForSingleObject(run.process.hProcess, 50) == WAIT_OBJECT_0) return nullptr;
  }
  return nullptr;
}

std::string ControlText(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  const LRESULT length = SendMessageA(control, WM_GETTEXTLENGTH, 0, 0);
  std::string text(size_t(length) + 1, '\0');
  text.resize(size_t(SendMessageA(control, WM_GETTEXT, WPARAM(text.size()), reinterpret_cast<LPARAM>(text.data()))));
  return text;
}

void Click(HWND dialog, int id) { SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

std::string ClipboardText() {
  std::string text;
  if (!OpenClipboard(nullptr)) return text;
  if (HANDLE data = GetClipboardData(CF_TEXT)) {
    if (const char* bytes = static_cast<const char*>(GlobalLock(data))) {
      text = bytes;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

void EmptyTheClipboard() {
  if (OpenClipboard(nullptr)) {
    EmptyClipboard();
    CloseClipboard();
  }
}

// A multipart body's fields in order (name, value).
std::vector<std::pair<std::string, std::string>> FormFields(const std::string& content_type, const std::string& body) {
  std::vector<std::pair<std::string, std::string>> fields;
  const std::string key = "boundary=";
  const size_t at = content_type.find(key);
  if (at == std::string::npos) return fields;
  const std::string delimiter = "--" + content_type.substr(at + key.size());
  size_t part = body.find(delimiter);
  while (part != std::string::npos && body.compare(part + delimiter.size(), 2, "--") != 0) {
    const size_t head = part + delimiter.size() + 2;
    const size_t head_end = body.find("\r\n\r\n", head);
    if (head_end == std::string::npos) break;
    const std::string header = body.substr(head, head_end - head);
    const size_t name = header.find("name=\"") + 6;
    const size_t next = body.find("\r\n" + delimiter, head_end + 4);
    if (next == std::string::npos) break;
    fields.emplace_back(header.substr(name, header.find('"', name) - name),
                        body.substr(head_end + 4, next - head_end - 4));
    part = next + 2;
  }
  return fields;
}

TEST(CrashDialog, CopyReportPutsTheShownReportOnTheClipboardAndExitKeepsItInTheLog) {
  test::ProbeRun run;
  ASSERT_TRUE(StartOnTestDesktop(run, L"write", L"second"));
  HWND dialog = WaitForDialog(run);
  ASSERT_NE(dialog, nullptr);
  // No support form configured: nothing can be sent.
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_CRASH_INFORM_US)));
  EXPECT_NE(ControlText(dialog, IDC_CRASH_APOLOGY).find("Please report this problem to Vantorell"), std::string::npos);

  const std::string shown = ControlText(dialog, IDC_CRASH_REPORT);
  ASSERT_TRUE(shown.starts_with("Exception: Illegal memory access.\r\n")) << shown;
  SetDlgItemTextA(dialog, IDC_CRASH_EMAIL, "user@example.com");
  EmptyTheClipboard();
  Click(dialog, IDC_CRASH_COPY_REPORT);
  // The report as shown, without what the user typed.
  EXPECT_EQ(ClipboardText(), shown);
  EXPECT_TRUE(IsWindow(dialog));  // the dialog stays open

  Click(dialog, IDC_CRASH_EXIT);
  EXPECT_EQ(run.Wait(kWaitMs), kExitFatal);
  const std::string log = run.ReadFile(L"Install.log");
  EXPECT_NE(log.find("INSTALLER CRASHED!\r\n" + shown), std::string::npos) << log;
}

TEST(CrashDialog, AMainThreadEndingMeanwhileWaitsForTheAnswer) {
  test::ProbeRun run;
  ASSERT_TRUE(StartOnTestDesktop(run, L"write", L"exit"));
  HWND dialog = WaitForDialog(run);
  ASSERT_NE(dialog, nullptr);
  for (DWORD waited = 0; waited < kWaitMs && run.ReadFile(L"exiting").empty(); waited += 50) Sleep(50);
  ASSERT_EQ(run.ReadFile(L"exiting"), "1");
  // The main thread is in its exit procedure: the process stays for the user.
  EXPECT_EQ(run.Wait(1000), -1);
  ASSERT_TRUE(IsWindow(dialog));
  Click(dialog, IDC_CRASH_EXIT);
  EXPECT_EQ(run.Wait(kWaitMs), kExitFatal);
  EXPECT_NE(run.ReadFile(L"Install.log").find("INSTALLER CRASHED!\r\nException: Illegal memory access."),
            std::string::npos);
}

TEST(CrashDialog, ExitSendsNothing) {
  test::LoopbackHttpServer server;
  ASSERT_FALSE(server.Url().empty());
  test::ProbeRun run;
  ASSERT_TRUE(StartOnTestDesktop(run, L"nullcall", L"main", server.Url()));
  HWND dialog = WaitForDialog(run);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_CRASH_INFORM_US)));
  // The window menu's close is an Exit too.
  PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(run.Wait(kWaitMs), kExitFatal);
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_NE(run.ReadFile(L"Install.log").find("INSTALLER CRASHED!"), std::string::npos);
}

TEST(CrashDialog, InformUsPostsTheFormWithWhatTheUserTyped) {
  test::LoopbackHttpServer server;
  ASSERT_FALSE(server.Url().empty());
  test::ProbeRun run;
  ASSERT_TRUE(StartOnTestDesktop(run, L"cookie", L"second", server.Url()));
  HWND dialog = WaitForDialog(run);
  ASSERT_NE(dialog, nullptr);
  const std::string shown = ControlText(dialog, IDC_CRASH_REPORT);
  SetDlgItemTextA(dialog, IDC_CRASH_EMAIL, " user@example.com ");
  SetDlgItemTextA(dialog, IDC_CRASH_COMMENTS, "clicked Next\r\ntwice");
  Click(dialog, IDC_CRASH_INFORM_US);

  ASSERT_TRUE(server.WaitForRequests(1, kWaitMs));
  EXPECT_EQ(run.Wait(kWaitMs), kExitFatal);
  const test::ReceivedRequest request = server.Requests()[0];
  EXPECT_TRUE(request.request_line.starts_with("POST /formmail.php HTTP/1.")) << request.request_line;
  const std::string content_type = request.Header("Content-Type");
  EXPECT_TRUE(content_type.starts_with("multipart/form-data; boundary=")) << content_type;
  EXPECT_EQ(request.Header("Content-Length"), std::to_string(request.body.size()));

  const auto fields = FormFields(content_type, request.body);
  ASSERT_EQ(fields.size(), 4u) << request.body;
  EXPECT_EQ(fields[0], (std::pair<std::string, std::string>("from", "support@example.com")));
  EXPECT_EQ(fields[1].first, "body");
  EXPECT_EQ(fields[1].second, shown + "\r\nEmail: user@example.com\r\n\r\nComments:\r\nclicked Next\r\ntwice");
  EXPECT_EQ(fields[2].first, "subject");
  EXPECT_TRUE(fields[2].second.starts_with("Exception - Installer ")) << fields[2].second;
  EXPECT_TRUE(fields[2].second.ends_with(": crash_probe.exe")) << fields[2].second;
  EXPECT_EQ(fields[3], (std::pair<std::string, std::string>(
                           "headers",
                           "X-Vantorell-Internal: 2\r\nX-Exception-Email: user@example.com\r\nReply-To: user@example.com\r\n")));
}

}  // namespace
}  // namespace tess
