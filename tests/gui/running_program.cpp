// A product's program that is running while a setup works: one top-level
// window of class "TessarineProbeApp" titled by its argument. How it ended
// shows in its exit code: 10 after WM_CLOSE, 20 after a posted WM_QUIT
// (a terminated process ends with whatever code its terminator gave).
#include <windows.h>

namespace {

constexpr int kClosedCode = 10, kQuitCode = 20;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_DESTROY) {
    PostQuitMessage(kClosedCode);
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"TessarineProbeApp";
  RegisterClassW(&window_class);
  HWND window = CreateWindowW(L"TessarineProbeApp", argc > 1 ? argv[1] : L"Probe App", WS_OVERLAPPEDWINDOW, 10, 10,
                              200, 100, nullptr, nullptr, window_class.hInstance, nullptr);
  if (!window) return 1;
  ShowWindow(window, SW_SHOWNORMAL);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return message.wParam ? int(message.wParam) : kQuitCode;
}
