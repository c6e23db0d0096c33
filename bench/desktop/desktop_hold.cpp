// Keeps the Wine prefix's desktop alive while a benchmark runs. Windows
// always has a desktop; under Wine the desktop process closes soon (seconds)
// after its last GUI program ends and starts again with the next one, which
// costs every GUI program (ours and NSIS's) a few tenths of a second per run
// that no Windows machine pays. This program owns one hidden window, so the
// desktop stays up, and ends when it is closed, when its Unix process is
// killed, or after the given number of minutes (default 180) as a guard
// against a benchmark that died without ending it.
//
//   desktop-hold.exe [minutes]
#include <cwchar>

#include "corelib/win.h"

namespace {

constexpr UINT_PTR kLifetimeTimer = 1;

LRESULT CALLBACK HoldProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_TIMER && wparam == kLifetimeTimer) {
    DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR args, int) {
  long minutes = args && *args ? std::wcstol(args, nullptr, 10) : 180;
  if (minutes <= 0 || minutes > 24 * 60) minutes = 180;
  WNDCLASSW type{};
  type.lpfnWndProc = HoldProc;
  type.hInstance = instance;
  type.lpszClassName = L"TessarineBenchDesktopHold";
  if (!RegisterClassW(&type)) return 2;
  HWND window = CreateWindowExW(0, type.lpszClassName, L"desktop hold", WS_OVERLAPPED, 0, 0, 1, 1, nullptr,
                                nullptr, instance, nullptr);
  if (!window) return 2;
  SetTimer(window, kLifetimeTimer, UINT(minutes * 60 * 1000), nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
