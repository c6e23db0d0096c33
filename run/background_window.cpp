#include "run/background_window.h"

#include "corelib/code_page.h"
#include "format/product_flags.h"
#include "format/string_ids.h"
#include "payload/installer_config.h"
#include "payload/string_table.h"
#include "run/background_painting.h"
#include "run/dialog_owner.h"
#include "run/run_settings.h"

#include <optional>

namespace tess {
namespace {

constexpr wchar_t kClassName[] = L"ZUD Window Class";
constexpr char kClassNameAnsi[] = "ZUD Window Class";

struct BackgroundState {
  HWND window = nullptr;
  bool mono = false;  // one colour: equal colours, or the gradient failed once
  std::wstring default_title;  // string 0 when the window was made or last redrawn
  std::optional<BackgroundPicture> picture;
};

BackgroundState& State() {
  static BackgroundState state;
  return state;
}

// Paints the layers from back to front: gradient or plain colour first, then the picture over it.
void EraseBackground(HDC dc, const RECT& client) {
  BackgroundState& s = State();
  const tformat::InstallerConfig& c = Config();
  const COLORREF top = ConfigColour(c.TopColor), bottom = ConfigColour(c.BottomColor);
  if (!s.mono) {
    const GradientMethod method = SystemGradientAvailable() ? GradientMethod::kSystem : GradientMethod::kBands;
    // A failed gradient sets mono, so this same call goes on to fill the area with the top colour,
    // covering whatever the gradient left. Later erases skip the attempt until the window is
    // created anew.
    if (!FillGradient(dc, client, top, bottom, method)) s.mono = true;
  }
  if (s.mono) {
    qx::UniqueBrush brush(CreateSolidBrush(top));
    if (brush) FillRect(dc, &client, brush.get());
  }
  if (s.picture && c.BitmapSize > 0) s.picture->Draw(dc, client, c.BitmapSize, c.StretchMode);
}

void PaintTexts(HDC dc, const RECT& client) {
  const tformat::InstallerConfig& c = Config();
  BackgroundText title;
  title.text = c.DisplayTitle.empty() ? State().default_title : Wide(c.DisplayTitle);
  title.fonts = c.TitleFont;
  title.start_points = c.TitleSize * 26;
  title.colour = ConfigColour(c.TitleColor);
  title.position = c.TitlePosition;
  title.shadow = c.TitleShadow;
  DrawBackgroundText(dc, client, title);

  BackgroundText copyright;
  copyright.text = Wide(c.CopyrightText);
  copyright.fonts = c.CopyrightFont;
  copyright.start_points = c.CopyrightSize * 16;
  copyright.colour = ConfigColour(c.CopyrightColor);
  copyright.position = c.CopyrightPos;
  DrawBackgroundText(dc, client, copyright);
}

// Serves both the wide and the ANSI window class.
LRESULT CALLBACK BackgroundProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ERASEBKGND: {
      RECT client{};
      GetClientRect(window, &client);
      EraseBackground(reinterpret_cast<HDC>(wparam), client);
      // Nonzero tells Windows that the background is done; the classes have no background brush
      // that could do it instead.
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(window, &ps);
      if (dc) {
        RECT client{};
        GetClientRect(window, &client);
        PaintTexts(dc, client);
      }
      // Also reached when BeginPaint gave no device context. Without the pair, the area stays
      // invalid and Windows keeps sending WM_PAINT.
      EndPaint(window, &ps);
      return 0;
    }
    case WM_CLOSE:
      // It goes with the run (the exit procedure), never on its own: the
      // pages and message boxes it owns would go with it.
      return 0;
    default:
      break;
  }
  // The default procedure has to match the kind of window, or text such as the caption would be
  // read in the wrong encoding.
  return IsWindowUnicode(window) ? DefWindowProcW(window, message, wparam, lparam)
                                 : DefWindowProcA(window, message, wparam, lparam);
}

// Gives the work area. If it cannot be had or is empty, the whole-screen flag is set and a 1 by 1
// rectangle returned; ShowBackgroundWindow then sees the flag and maximizes the window, so the
// tiny size does not matter. It must therefore run before that flag is tested.
RECT TargetRectangle() {
  RECT area{};
  if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0) && area.right > area.left && area.bottom > area.top)
    return area;
  MutableConfig().ProductFlagsHigh |= tformat::kHighWholeScreen;
  return {0, 0, 1, 1};
}

HWND CreateWide(HINSTANCE instance, const RECT& r, DWORD style) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc{};
    // Gradient, picture and texts are laid out from the client size, so a change of width or
    // height has to repaint everything, not just the uncovered strip.
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = BackgroundProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = kClassName;
    // Remembered only on success, so a failed registration is tried again at the next call.
    registered = RegisterClassW(&wc) != 0;
  }
  return CreateWindowExW(0, kClassName, Wide(Config().TaskbarText).c_str(), style, r.left, r.top,
                         r.right - r.left, r.bottom - r.top, nullptr, nullptr, instance, nullptr);
}

HWND CreateAnsi(HINSTANCE instance, const RECT& r, DWORD style) {
  WNDCLASSA wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = BackgroundProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.lpszClassName = kClassNameAnsi;
  // The result is not checked: if the class is already there, registering fails but the window can
  // still be created; otherwise CreateWindowExA fails and returns null.
  RegisterClassA(&wc);
  std::string caption;
  qx::WideToCodePage(Wide(Config().TaskbarText), qx::kCodePageWestern, caption);
  return CreateWindowExA(0, kClassNameAnsi, caption.c_str(), style, r.left, r.top, r.right - r.left,
                         r.bottom - r.top, nullptr, nullptr, instance, nullptr);
}

}  // namespace

HWND ShowBackgroundWindow() {
  BackgroundState& s = State();
  if (s.window) return s.window;
  const tformat::InstallerConfig& c = Config();
  if (Settings().silent_mode || (c.ProductFlagsLow & tformat::kLowNoBackgroundWindow)) return nullptr;

  // Set afresh for each new window, which also forgets an earlier gradient failure.
  s.mono = c.TopColor == c.BottomColor;
  s.default_title = GetString(tformat::kStrWindowTitle);
  // A picture that cannot be decoded is left out; the window is drawn without it.
  if (!c.BackgroundBitmap.empty()) s.picture = BackgroundPicture::Decode(c.BackgroundBitmap);

  const RunSettings& settings = Settings();
  HINSTANCE instance = settings.instance ? settings.instance : GetModuleHandleW(nullptr);
  const RECT r = TargetRectangle();
  const DWORD style = WS_POPUP | WS_CLIPCHILDREN | (settings.minimized_mode ? WS_MINIMIZE : 0);
  HWND window = CreateWide(instance, r, style);
  if (!window) window = CreateAnsi(instance, r, style);
  if (!window) return nullptr;
  s.window = window;

  if (settings.large_icon) SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(settings.large_icon));
  if (settings.small_icon) SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(settings.small_icon));
  // Windows may replace the command of a process's first ShowWindow call with the one its launcher
  // passed. Hiding first uses that up, so the next call's choice counts.
  ShowWindow(window, SW_HIDE);
  ShowWindow(window, (Config().ProductFlagsHigh & tformat::kHighWholeScreen) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  // Comes after the normal or maximized show, so that restoring the window brings back that state.
  if (settings.minimized_mode) ShowWindow(window, SW_MINIMIZE);
  SetForegroundWindow(window);
  SetActiveWindow(window);
  // RDW_UPDATENOW paints before the call returns, so the window is complete even if the run does
  // not process messages for a while.
  RedrawWindow(window, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  SetDialogOwner(window);
  return window;
}

HWND BackgroundWindowHandle() { return State().window; }

void RedrawBackgroundWindow() {
  BackgroundState& s = State();
  s.default_title = GetString(tformat::kStrWindowTitle);
  // The erase is needed as well as the paint: without it the new title would be drawn over the old
  // one.
  if (s.window) RedrawWindow(s.window, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW);
}

void DestroyBackgroundWindow() {
  BackgroundState& s = State();
  if (!s.window) return;
  ShowWindow(s.window, SW_MINIMIZE);
  DestroyWindow(s.window);
  // An owner set by someone else in the meantime is left alone. Clearing the handle afterwards
  // lets ShowBackgroundWindow create a new window.
  if (DialogOwner() == s.window) SetDialogOwner(nullptr);
  s.window = nullptr;
}

}  // namespace tess
