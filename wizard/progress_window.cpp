/*
 * Shows the progress of an installation or uninstallation in a dialog that is also the registered
 * progress sink. CreateProgressWindow() builds the dialog, registers it and keeps it in a
 * function-local static, after which position and status reports land in its controls.
 * DestroyProgressWindow() takes the native window down first and frees the object afterwards.
 */
#include "corelib/message_pump.h"
#include "format/product_flags.h"
#include "payload/installer_config.h"
#include "payload/string_table.h"
#include "run/background_window.h"
#include "run/exit_procedures.h"
#include "run/message_boxes.h"
#include "run/progress.h"
#include "run/run_settings.h"
#include "wizard/page_controls.h"
#include "wizard/page_styles.h"
#include "wizard/pages.h"

#include <commctrl.h>

#include <memory>

namespace tess {
namespace {

// DialogPosition: bits 0-1 across (1 left, 2 right, 3 centred), bits 3-4
// down (8 top, 16 bottom, 24 centred).
void PlaceByDialogPosition(HWND window) {
  RECT area{};
  // Over a whole-screen background window the full screen is used, including the strip a taskbar
  // takes from the work area.
  const bool whole_screen = BackgroundWindowHandle() && (Config().ProductFlagsHigh & tformat::kHighWholeScreen);
  if (whole_screen) {
    area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  } else {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  }
  RECT own{};
  GetWindowRect(window, &own);
  const LONG w = own.right - own.left, h = own.bottom - own.top;
  const uint32_t position = Config().DialogPosition;
  // Centring is the starting value for both axes, so 0 and 3 across, or 0 and 24 down, leave it as
  // it is. Position 18 is 2 + 16: in an area 1920 wide, a dialog of 500 moves from x = 710 to 1420
  // and sits on the bottom edge.
  LONG x = area.left + (area.right - area.left - w) / 2;
  LONG y = area.top + (area.bottom - area.top - h) / 2;
  if ((position & 3) == 1) x = area.left;
  if ((position & 3) == 2) x = area.right - w;
  if ((position & 24) == 8) y = area.top;
  if ((position & 24) == 16) y = area.bottom - h;
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

class ProgressWindow final : public Page, public ProgressSink {
 public:
  ProgressWindow() : Page(L"ProgressDlg", LayoutOf(tformat::PageStyleIndex::Progress)) {}

  void SetPosition(int percent) override { SendMessageW(Item(kCtlProgressBar), PBM_SETPOS, WPARAM(percent), 0); }
  void SetStatus(std::wstring_view text) override {
    SetDlgItemTextW(window(), kCtlStatus, std::wstring(text).c_str());
  }
  // The dialog is created without a modal loop, so painting and Cancel clicks are served through
  // this pump while the work goes on.
  void KeepResponsive() override { qx::PumpPendingMessages(); }

 protected:
  std::wstring Title() const override {
    return String(Settings().uninstall_mode ? tformat::kStrUninstallerCaption : tformat::kStrInstalling);
  }
  std::wstring Text() const override {
    return String(Settings().uninstall_mode ? tformat::kStrUninstallProgressText : tformat::kStrProgressText);
  }
  std::wstring NextCaption() const override { return {}; }

  bool OnInit() override {
    PlaceByDialogPosition(window());
    SendMessageW(Item(kCtlProgressBar), PBM_SETRANGE32, 0, 100);
    // The sink is registered only after the dialog exists, so progress and status reported earlier
    // are fetched here.
    SendMessageW(Item(kCtlProgressBar), PBM_SETPOS, WPARAM(LastProgress()), 0);
    SetDlgItemTextW(window(), kCtlStatus, LastStatus().c_str());
    const bool no_cancel = Settings().uninstall_mode || (Config().ProductFlagsLow & tformat::kLowNoCancelDuringProgress);
    EnableWindow(Item(kCtlCancel), !no_cancel);
    return false;
  }

  bool OnCancel() override {
    if (AskQuestion(String(tformat::kStrCancelQuestion), String(tformat::kStrQuestionCaption))) CancelProcedure();
    return false;
  }

  bool OnMessage(UINT message, WPARAM, LPARAM, INT_PTR& result) override {
    // An installation half done must not be cut off by the end of the session.
    if (message != WM_QUERYENDSESSION) return false;
    // FALSE answers the query with a refusal to end the session; returning true marks the message
    // as handled.
    result = FALSE;
    return true;
  }

  // Unregisters the sink as the window goes, so that later reports do not reach a destroyed
  // dialog.
  void OnDestroy() override { SetProgressSink(nullptr); }
};

std::unique_ptr<ProgressWindow>& TheProgressWindow() {
  static std::unique_ptr<ProgressWindow> window;
  return window;
}

}  // namespace

void CreateProgressWindow() {
  if (!(Config().ProductFlagsHigh & tformat::kHighProgressWindow) || Settings().silent_mode) return;
  auto window = std::make_unique<ProgressWindow>();
  // On failure the local pointer frees the object and no sink is set.
  if (!window->Create()) return;
  SetProgressSink(window.get());
  // Moving the pointer leaves the object's address unchanged, so the sink registered above stays
  // valid.
  TheProgressWindow() = std::move(window);
}

void DestroyProgressWindow() {
  if (!TheProgressWindow()) return;
  // The object must outlive its native window, because destroying the window still sends messages
  // to it.
  DestroyWindow(TheProgressWindow()->window());
  TheProgressWindow().reset();
}

}  // namespace tess
