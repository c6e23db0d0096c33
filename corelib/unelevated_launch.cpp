#include "corelib/unelevated_launch.h"

#include "corelib/bstr.h"
#include "corelib/handles.h"
#include "corelib/path.h"
#include "corelib/win.h"

#include <exdisp.h>
#include <oleauto.h>
#include <servprov.h>
#include <shellapi.h>
#include <shldisp.h>
#include <shlobj.h>

namespace qx {
namespace {

// The interfaces of the desktop's shell, named here so no GUID library is
// needed.
constexpr CLSID kShellWindows = {0x9BA05972, 0xF6A8, 0x11CF, {0xA4, 0x42, 0x00, 0xA0, 0xC9, 0x0A, 0x8F, 0x39}};
constexpr IID kShellWindowsInterface = {0x85CB6900, 0x4D95, 0x11CF, {0x96, 0x0C, 0x00, 0x80, 0xC7, 0xF4, 0xEE, 0x85}};
constexpr GUID kTopLevelBrowser = {0x4C96BE40, 0x915C, 0x11CF, {0x99, 0xD3, 0x00, 0xAA, 0x00, 0x4A, 0xE8, 0x37}};
constexpr IID kServiceProvider = {0x6D5140C1, 0x7436, 0x11CE, {0x80, 0x34, 0x00, 0xAA, 0x00, 0x60, 0x09, 0xFA}};
constexpr IID kShellBrowser = {0x000214E2, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID kDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID kShellFolderViewDual = {0xE7A1AF80, 0x4D96, 0x11CF, {0x96, 0x0C, 0x00, 0x80, 0xC7, 0xF4, 0xEE, 0x85}};
constexpr IID kShellDispatch2 = {0xA4C6892C, 0x3BA9, 0x11D2, {0x9D, 0xEA, 0x00, 0xC0, 0x4F, 0xB1, 0x61, 0x62}};


VARIANT TextVariant(const Bstr& text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = text.get();
  return v;
}

bool ProcessIsElevated() {
  UniqueHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  return GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size) &&
         elevation.TokenIsElevated != 0;
}

// The shell dispatch object of the desktop's folder view: what it starts runs
// in the shell's process, with the signed-in user's own rights.
bool DesktopShellDispatch(ComPtr<IShellDispatch2>& shell) {
  ComPtr<IShellWindows> windows;
  if (FAILED(CoCreateInstance(kShellWindows, nullptr, CLSCTX_LOCAL_SERVER, kShellWindowsInterface,
                              windows.put_void())))
    return false;
  VARIANT location;
  VariantInit(&location);
  location.vt = VT_I4;
  location.lVal = CSIDL_DESKTOP;
  VARIANT empty;
  VariantInit(&empty);
  long hwnd = 0;
  ComPtr<IDispatch> desktop;
  if (windows->FindWindowSW(&location, &empty, SWC_DESKTOP, &hwnd, SWFO_NEEDDISPATCH, desktop.put()) != S_OK ||
      !desktop)
    return false;
  ComPtr<IServiceProvider> provider;
  if (FAILED(desktop->QueryInterface(kServiceProvider, provider.put_void()))) return false;
  ComPtr<IShellBrowser> browser;
  if (FAILED(provider->QueryService(kTopLevelBrowser, kShellBrowser, browser.put_void()))) return false;
  ComPtr<IShellView> view;
  if (FAILED(browser->QueryActiveShellView(view.put())) || !view) return false;
  ComPtr<IDispatch> background;
  if (FAILED(view->GetItemObject(SVGIO_BACKGROUND, kDispatch, background.put_void()))) return false;
  ComPtr<IShellFolderViewDual> folder_view;
  if (FAILED(background->QueryInterface(kShellFolderViewDual, folder_view.put_void()))) return false;
  ComPtr<IDispatch> application;
  if (FAILED(folder_view->get_Application(application.put())) || !application) return false;
  return SUCCEEDED(application->QueryInterface(kShellDispatch2, shell.put_void())) && shell;
}

bool OpenThroughDesktopShell(const std::wstring& target, const std::wstring& arguments, const std::wstring& folder) {
  ComPtr<IShellDispatch2> shell;
  if (!DesktopShellDispatch(shell)) return false;
  const Bstr file(target), args(arguments), dir(folder), verb(L"open");
  VARIANT show;
  VariantInit(&show);
  show.vt = VT_I4;
  show.lVal = SW_SHOWNORMAL;
  return SUCCEEDED(shell->ShellExecute(file.get(), TextVariant(args), TextVariant(dir), TextVariant(verb), show));
}

}  // namespace

bool ShellRouteAvailable() {
  ComPtr<IShellDispatch2> shell;
  return DesktopShellDispatch(shell);
}

bool OpenUnelevated(const std::wstring& target, const std::wstring& arguments, const std::wstring& folder) {
  // Elevated, the shell's own route would give the program the installer's
  // rights; the desktop's shell runs with the user's. Not elevated, or without
  // a desktop shell to ask (some systems and emulators have none), the two are
  // the same.
  // The desktop shell says nothing about a program it could not find: a
  // missing file is caught here.
  if (IsAbsolutePath(target) && GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  if (ProcessIsElevated() && OpenThroughDesktopShell(target, arguments, folder)) return true;
  const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", target.c_str(),
      arguments.empty() ? nullptr : arguments.c_str(), folder.empty() ? nullptr : folder.c_str(), SW_SHOWNORMAL));
  return result > 32;
}

}  // namespace qx
