/* A control-panel applet for the component tests: one applet, named by its
   string resource-free inquiry answer. */
#include <windows.h>
#include <cpl.h>

LONG APIENTRY CPlApplet(HWND window, UINT message, LPARAM first, LPARAM second) {
  (void)window;
  (void)first;
  switch (message) {
    case CPL_INIT: return 1;
    case CPL_GETCOUNT: return 1;
    case CPL_NEWINQUIRE: {
      NEWCPLINFOW* info = (NEWCPLINFOW*)second;
      ZeroMemory(info, sizeof *info);
      info->dwSize = sizeof *info;
      lstrcpyW(info->szName, L"Tessarine Test Applet");
      lstrcpyW(info->szInfo, L"A control-panel applet of the tests");
      return 0;
    }
    default: return 0;
  }
}
