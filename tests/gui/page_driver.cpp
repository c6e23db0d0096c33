// Starts a setup and drives its windows the way a user would, by the dialog
// ids of their controls (never by screen position), printing what it finds,
// one line each, in UTF-8:
//
//   page_driver.exe SETUP [COMMAND...]
//
//   args=TEXT       the setup's command line arguments (before other commands)
//   before=PROGRAM  a program started before the setup, once its window is
//                   shown (after args=, before other commands); prints
//                   "program started"
//   program         waits up to 5 s for that program to end; prints
//                   "program exit CODE" or "program running"
//   endprogram      the user closes that program's window (WM_CLOSE)
//   wait            the next new window of the setup becomes the current one;
//                   prints "window CAPTION"
//   back            the window before the current one becomes current again
//   text=ID         prints "text ID=TEXT" (65535 is a message box's text)
//   set=ID:TEXT     sets a control's text
//   click=ID        clicks a button
//   select=ID:N     selects item N of a list box, as a click would
//   items=ID        prints "items ID=A|B|..." of a list box
//   enabled=ID, visible=ID, checked=ID   print "enabled ID=0|1" and so on
//   check=ID:0|1    sets a check box
//   key=return|escape|tab   a key on the control with the focus
//   alt=LETTER      Alt and a letter, as the mnemonic of a caption
//   focus           prints "focus ID" of the control with the focus
//   close           closes the window by its close box
//   layout          prints "control ID L T R B visible" for every child
//   shot=PATH       saves the current window as it is on the screen (24-bit BMP)
//   screen=PATH     saves the whole screen (the desktop the driver runs on)
//   touch=PATH      creates an empty file (a signal a waiting batch polls for)
//   exit            waits for the setup to end; prints "exit CODE"
//
// A window or exit not seen within 30 s prints "timeout" and ends the setup.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr DWORD kPatienceMs = 30000;

PROCESS_INFORMATION g_setup{};
PROCESS_INFORMATION g_program{};
std::vector<HWND> g_windows;  // current at the back
std::set<HWND> g_seen;

void Print(const std::wstring& line) {
  const std::wstring text = line + L"\n";
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), utf8.data(), n, nullptr, nullptr);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), utf8.data(), DWORD(utf8.size()), &written, nullptr);
}

[[noreturn]] void GiveUp(const std::wstring& why) {
  Print(L"timeout " + why);
  TerminateProcess(g_setup.hProcess, 99);
  ExitProcess(1);
}

std::wstring TextOf(HWND window) {
  const int length = int(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
  std::wstring text(size_t(std::max(length, 0)) + 1, L'\0');
  SendMessageW(window, WM_GETTEXT, WPARAM(text.size()), reinterpret_cast<LPARAM>(text.data()));
  text.resize(wcslen(text.c_str()));
  return text;
}

std::wstring Escaped(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    if (c == L'\r') out += L"\\r";
    else if (c == L'\n') out += L"\\n";
    else out += c;
  }
  return out;
}

HWND Current() {
  if (g_windows.empty()) GiveUp(L"no window");
  return g_windows.back();
}

HWND Control(int id) {
  HWND control = GetDlgItem(Current(), id);
  if (!control) Print(L"missing " + std::to_wstring(id));
  return control;
}

struct Search {
  DWORD process;
  HWND found;
};

BOOL CALLBACK FindNew(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  wchar_t klass[16] = {};
  GetClassNameW(window, klass, 16);
  if (process != search->process || !IsWindowVisible(window) || !IsWindowEnabled(window) || wcscmp(klass, L"#32770") != 0 ||
      g_seen.count(window))
    return TRUE;
  search->found = window;
  return FALSE;
}

void WaitForWindow() {
  const ULONGLONG until = GetTickCount64() + kPatienceMs;
  while (GetTickCount64() < until) {
    // Windows of ended pages may be gone and their handles reused.
    for (auto it = g_seen.begin(); it != g_seen.end();) it = IsWindow(*it) ? std::next(it) : g_seen.erase(it);
    Search search{g_setup.dwProcessId, nullptr};
    EnumWindows(FindNew, reinterpret_cast<LPARAM>(&search));
    if (search.found) {
      Sleep(150);  // let it finish its initialisation and first paint
      g_seen.insert(search.found);
      g_windows.push_back(search.found);
      Print(L"window " + Escaped(TextOf(search.found)));
      return;
    }
    if (WaitForSingleObject(g_setup.hProcess, 50) == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(g_setup.hProcess, &code);
      Print(L"exit " + std::to_wstring(code));
      ExitProcess(0);
    }
  }
  GiveUp(L"waiting for a window");
}

// Lets the setup handle what was posted before the next command looks.
void Settle() {
  WaitForInputIdle(g_setup.hProcess, 2000);
  Sleep(100);
}

HWND Focused() {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(g_setup.dwThreadId, &info)) return nullptr;
  return info.hwndFocus;
}

std::pair<int, std::wstring> IdAndValue(const std::wstring& argument) {
  const size_t colon = argument.find(L':');
  return {_wtoi(argument.c_str()), colon == std::wstring::npos ? L"" : argument.substr(colon + 1)};
}

void Layout() {
  HWND window = Current();
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    Print(L"control " + std::to_wstring(GetDlgCtrlID(child)) + L" " + std::to_wstring(r.left) + L" " +
          std::to_wstring(r.top) + L" " + std::to_wstring(r.right) + L" " + std::to_wstring(r.bottom) + L" " +
          (IsWindowVisible(child) ? L"1" : L"0"));
  }
  RECT client{};
  GetClientRect(window, &client);
  Print(L"client " + std::to_wstring(client.right) + L" " + std::to_wstring(client.bottom));
}

// A host path (from the test) as the prefix sees it, through drive Z:.
std::wstring WindowsPath(std::wstring path) {
  if (path.empty() || path[0] != L'/') return path;
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return L"Z:" + path;
}

void Shot(HWND window, const std::wstring& path) {
  if (window != GetDesktopWindow())
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Sleep(300);
  RECT r{};
  GetWindowRect(window, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  GdiFlush();
  const DWORD row = DWORD((w * 3 + 3) & ~3);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info.bmiHeader;
  file.bfSize = file.bfOffBits + row * DWORD(h);
  HANDLE out = CreateFileW(WindowsPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(out, &file, sizeof file, &written, nullptr);
  WriteFile(out, &info.bmiHeader, sizeof info.bmiHeader, &written, nullptr);
  WriteFile(out, bits, row * DWORD(h), &written, nullptr);
  CloseHandle(out);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  Print(L"shot " + path);
}

BOOL CALLBACK FindProgramWindow(HWND window, LPARAM data) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != g_program.dwProcessId || !IsWindowVisible(window)) return TRUE;
  *reinterpret_cast<HWND*>(data) = window;
  return FALSE;
}

HWND ProgramWindow() {
  HWND found = nullptr;
  EnumWindows(FindProgramWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

bool StartProgram(const std::wstring& path) {
  std::wstring command_line = L"\"" + WindowsPath(path) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &g_program)) {
    Print(L"cannot start " + command_line);
    return false;
  }
  const ULONGLONG until = GetTickCount64() + kPatienceMs;
  while (!ProgramWindow()) {
    if (GetTickCount64() > until || WaitForSingleObject(g_program.hProcess, 50) == WAIT_OBJECT_0) {
      Print(L"program did not show its window");
      return false;
    }
  }
  Print(L"program started");
  return true;
}

void ReportProgram() {
  if (WaitForSingleObject(g_program.hProcess, 5000) != WAIT_OBJECT_0) return Print(L"program running");
  DWORD code = 0;
  GetExitCodeProcess(g_program.hProcess, &code);
  Print(L"program exit " + std::to_wstring(code));
}

void Run(const std::wstring& command) {
  const size_t eq = command.find(L'=');
  const std::wstring verb = command.substr(0, eq);
  const std::wstring argument = eq == std::wstring::npos ? L"" : command.substr(eq + 1);
  const auto [id, value] = IdAndValue(argument);
  if (verb == L"wait") return WaitForWindow();
  if (verb == L"back") {
    if (g_windows.size() > 1) g_windows.pop_back();
    return;
  }
  if (verb == L"exit") {
    if (WaitForSingleObject(g_setup.hProcess, kPatienceMs) != WAIT_OBJECT_0) GiveUp(L"waiting for the end");
    DWORD code = 0;
    GetExitCodeProcess(g_setup.hProcess, &code);
    Print(L"exit " + std::to_wstring(code));
    return;
  }
  if (verb == L"program") return ReportProgram();
  if (verb == L"endprogram") {
    if (HWND window = ProgramWindow()) PostMessageW(window, WM_CLOSE, 0, 0);
    WaitForSingleObject(g_program.hProcess, kPatienceMs);
    return;
  }
  if (verb == L"layout") return Layout();
  if (verb == L"shot") return Shot(Current(), argument);
  if (verb == L"screen") return Shot(GetDesktopWindow(), argument);
  if (verb == L"touch") {
    HANDLE file = CreateFileW(WindowsPath(argument).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    Print(L"touched " + argument);
    return;
  }
  if (verb == L"close") {
    PostMessageW(Current(), WM_SYSCOMMAND, SC_CLOSE, 0);
    return Settle();
  }
  if (verb == L"key") {
    const WPARAM key = argument == L"return" ? VK_RETURN : argument == L"escape" ? VK_ESCAPE : VK_TAB;
    HWND target = Focused();
    PostMessageW(target ? target : Current(), WM_KEYDOWN, key, 1);
    PostMessageW(target ? target : Current(), WM_KEYUP, key, 0xC0000001);
    return Settle();
  }
  if (verb == L"alt" && !argument.empty()) {
    HWND target = Focused();
    PostMessageW(target ? target : Current(), WM_SYSCHAR, WPARAM(argument[0]), LPARAM(0x20000001));
    return Settle();
  }
  if (verb == L"focus") {
    HWND focus = Focused();
    Print(L"focus " + std::to_wstring(focus ? GetDlgCtrlID(focus) : 0));
    return;
  }
  HWND control = Control(id);
  if (!control) return;
  if (verb == L"text") {
    Print(L"text " + std::to_wstring(id) + L"=" + Escaped(TextOf(control)));
  } else if (verb == L"set") {
    SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value.c_str()));
    Settle();
  } else if (verb == L"click") {
    PostMessageW(Current(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
    Settle();
  } else if (verb == L"select") {
    SendMessageW(control, LB_SETCURSEL, WPARAM(_wtoi(value.c_str())), 0);
    PostMessageW(Current(), WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(control));
    Settle();
  } else if (verb == L"items") {
    std::wstring items;
    const int count = int(SendMessageW(control, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      const int length = int(SendMessageW(control, LB_GETTEXTLEN, WPARAM(i), 0));
      std::wstring item(size_t(std::max(length, 0)) + 1, L'\0');
      SendMessageW(control, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(item.data()));
      item.resize(wcslen(item.c_str()));
      items += (i ? L"|" : L"") + item;
    }
    Print(L"items " + std::to_wstring(id) + L"=" + items);
  } else if (verb == L"enabled") {
    Print(L"enabled " + std::to_wstring(id) + L"=" + (IsWindowEnabled(control) ? L"1" : L"0"));
  } else if (verb == L"visible") {
    Print(L"visible " + std::to_wstring(id) + L"=" + (IsWindowVisible(control) ? L"1" : L"0"));
  } else if (verb == L"checked") {
    Print(L"checked " + std::to_wstring(id) + L"=" +
          (SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? L"1" : L"0"));
  } else if (verb == L"check") {
    SendMessageW(control, BM_SETCHECK, value == L"1" ? BST_CHECKED : BST_UNCHECKED, 0);
  } else {
    Print(L"unknown " + command);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    Print(L"usage: page_driver SETUP [COMMAND...]");
    return 2;
  }
  int first = 2;
  std::wstring arguments;
  if (argc > 2 && wcsncmp(argv[2], L"args=", 5) == 0) {
    arguments = argv[2] + 5;
    first = 3;
  }
  if (argc > first && wcsncmp(argv[first], L"before=", 7) == 0) {
    if (!StartProgram(argv[first] + 7)) return 2;
    ++first;
  }
  std::wstring command_line = L"\"" + WindowsPath(argv[1]) + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &g_setup)) {
    Print(L"cannot start " + command_line);
    return 2;
  }
  for (int i = first; i < argc; ++i) Run(argv[i]);
  if (WaitForSingleObject(g_setup.hProcess, 0) != WAIT_OBJECT_0) {
    TerminateProcess(g_setup.hProcess, 98);
    WaitForSingleObject(g_setup.hProcess, 5000);
  }
  if (g_program.hProcess && WaitForSingleObject(g_program.hProcess, 0) != WAIT_OBJECT_0) {
    TerminateProcess(g_program.hProcess, 97);
    WaitForSingleObject(g_program.hProcess, 5000);
  }
  return 0;
}
