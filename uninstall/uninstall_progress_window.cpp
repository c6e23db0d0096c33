/*
 * Shows a modeless progress window during the removal and receives the run's progress as its
 * ProgressSink. Opening creates the dialog, then registers the sink; closing goes the other way
 * round. No message loop of its own runs here, so the update methods pump pending messages to keep
 * the window painted. The free functions share one static window object, and its handle tells
 * whether the window is open.
 */
#include "uninstall/uninstall_progress_window.h"

#include "corelib/handles.h"
#include "corelib/window_drawing.h"
#include "corelib/message_pump.h"
#include "format/string_ids.h"
#include "payload/installer_config.h"
#include "payload/string_table.h"
#include "run/background_window.h"
#include "run/dialog_owner.h"
#include "run/progress.h"
#include "run/run_settings.h"
#include "run/window_layout.h"
#include "uninstall/uninstall_dialog_ids.h"

#include <commctrl.h>

#include <string>

namespace tess {
namespace {

using qx::BitmapSize;
using qx::RectIn;
using qx::StretchPart;
using qx::WindowText;

// The progress template of page layout style 2 (banner across the top).
constexpr wchar_t kTemplate[] = L"ProgressDlg3";
constexpr int kBannerPicture = 3;

HBITMAP BannerPicture() {
  // Loaded at the first draw and kept for the later ones; after a failed load the next draw tries
  // again.
  static qx::UniqueGdiObject banner;
  if (!banner) banner.reset(LoadImageW(Settings().instance, MAKEINTRESOURCEW(kBannerPicture), IMAGE_BITMAP, 0, 0, 0));
  return static_cast<HBITMAP>(banner.get());
}

class UninstallProgressWindow final : public ProgressSink {
 public:
  bool Open() {
    // The progress bar's class has to be registered before a dialog template that uses it can be
    // created.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    window_ = CreateDialogParamW(Settings().instance, kTemplate, BackgroundWindowHandle(), Procedure,
                                 reinterpret_cast<LPARAM>(this));
    if (!window_) return false;
    ShowWindow(window_, SW_SHOW);
    // Registered after the window exists, because the sink's methods use window_ without testing
    // it. Pumping then lets the window paint before the removal starts its work.
    SetProgressSink(this);
    qx::PumpPendingMessages();
    return true;
  }

  void Close() {
    // The sink goes first, so no progress report can reach a destroyed window. DestroyWindow then
    // sends WM_DESTROY before it returns, which hands the dialog owner role back.
    SetProgressSink(nullptr);
    if (window_) DestroyWindow(window_);
    window_ = nullptr;
  }

  bool IsOpen() const { return window_ != nullptr; }

  void SetPosition(int percent) override {
    SendDlgItemMessageW(window_, IDC_UNINSTALL_PROGRESS_BAR, PBM_SETPOS, WPARAM(percent), 0);
    qx::PumpPendingMessages();
  }
  void SetStatus(std::wstring_view text) override { SetItemText(IDC_UNINSTALL_TEXT, text); }
  void KeepResponsive() override { qx::PumpPendingMessages(); }
  void SetFileName(std::wstring_view text) { SetItemText(IDC_UNINSTALL_FILE_NAME, text); }

 private:
  void SetItemText(int id, std::wstring_view text) {
    // A string_view need not end in a null character, so the text is copied before it goes to
    // Windows.
    SetDlgItemTextW(window_, id, std::wstring(text).c_str());
    qx::PumpPendingMessages();
  }

  void Initialise(HWND dialog) {
    // WM_INITDIALOG arrives while CreateDialogParamW is still running, so Open has not stored the
    // handle yet.
    window_ = dialog;
    const std::wstring caption = GetString(tformat::kStrUninstallerCaption);
    SetWindowTextW(dialog, caption.c_str());
    SetDlgItemTextW(dialog, IDC_UNINSTALL_HEADER_CAPTION, caption.c_str());
    SetDlgItemTextW(dialog, IDC_UNINSTALL_BANNER_CAPTION,
                    ReplaceProductPlaceholders(Wide(Config().BannerCaption)).c_str());
    SetDlgItemTextW(dialog, IDC_UNINSTALL_TEXT, GetString(tformat::kStrUninstallProgressText).c_str());
    HWND cancel = GetDlgItem(dialog, IDC_UNINSTALL_CANCEL);
    SetWindowTextW(cancel, GetString(tformat::kStrCancelButton).c_str());
    EnableWindow(cancel, FALSE);
    WidenButtonRow(dialog, {cancel});
    SendDlgItemMessageW(dialog, IDC_UNINSTALL_PROGRESS_BAR, PBM_SETRANGE32, 0, 100);
    // The bar starts at the last reported progress, as the window may open when part of the work
    // is done.
    SendDlgItemMessageW(dialog, IDC_UNINSTALL_PROGRESS_BAR, PBM_SETPOS, WPARAM(LastProgress()), 0);
    GiveProgramIcon(dialog);
    CentreOnOwnerArea(dialog);
    // Dialogs that ask DialogOwner() from now on belong to this window, until WM_DESTROY restores
    // the background window.
    SetDialogOwner(dialog);
  }

  // The banner, and its two captions over the banner's own pixels.
  bool Draw(const DRAWITEMSTRUCT& item) {
    HBITMAP bitmap = BannerPicture();
    const SIZE size = BitmapSize(bitmap);
    const RECT& target = item.rcItem;
    if (item.CtlID == IDC_UNINSTALL_BANNER) {
      if (bitmap && size.cx > 0) {
        StretchPart(item.hDC, target, bitmap, RECT{0, 0, size.cx, size.cy});
      } else {
        FillRect(item.hDC, &target, GetSysColorBrush(COLOR_WINDOW));
      }
      return true;
    }
    if (item.CtlID != IDC_UNINSTALL_BANNER_CAPTION && item.CtlID != IDC_UNINSTALL_HEADER_CAPTION) return false;
    const RECT banner = RectIn(GetDlgItem(window_, IDC_UNINSTALL_BANNER), window_);
    const RECT own = RectIn(item.hwndItem, window_);
    const LONG bw = banner.right - banner.left, bh = banner.bottom - banner.top;
    // The size tests also protect the divisions below from a banner control without width or
    // height.
    if (bitmap && size.cx > 0 && bw > 0 && bh > 0) {
      // Maps the caption's place on the banner to bitmap pixels, so its background continues the
      // picture. With a banner 400 wide at left 0 and a bitmap 800 wide, a caption from 10 to 210
      // takes columns 20 to 420. Multiplying before dividing keeps the integer result accurate.
      const RECT source{(own.left - banner.left) * size.cx / bw, (own.top - banner.top) * size.cy / bh,
                        (own.right - banner.left) * size.cx / bw, (own.bottom - banner.top) * size.cy / bh};
      StretchPart(item.hDC, target, bitmap, source);
    } else {
      FillRect(item.hDC, &target, GetSysColorBrush(COLOR_WINDOW));
    }
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(window_, WM_GETFONT, 0, 0));
    if (item.CtlID == IDC_UNINSTALL_BANNER_CAPTION) {
      // The bold variant of the dialog's font is made once and reused; if that fails, the caption
      // is drawn in the normal font.
      if (!bold_) {
        LOGFONTW description{};
        GetObjectW(font, sizeof description, &description);
        description.lfWeight = FW_BOLD;
        bold_.reset(CreateFontIndirectW(&description));
      }
      if (bold_) font = static_cast<HFONT>(bold_.get());
    }
    const std::wstring text = WindowText(item.hwndItem);
    HGDIOBJ old = SelectObject(item.hDC, font);
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, RGB(0, 0, 0));
    RECT text_rect = target;
    DrawTextW(item.hDC, text.c_str(), int(text.size()), &text_rect,
              DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS);
    // The device context belongs to the sender of WM_DRAWITEM, so its earlier font is put back.
    SelectObject(item.hDC, old);
    return true;
  }

  static INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
      // Stored before Initialise runs, so messages caused by filling the controls already find the
      // object.
      SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      reinterpret_cast<UninstallProgressWindow*>(lparam)->Initialise(dialog);
      return TRUE;
    }
    auto* self = reinterpret_cast<UninstallProgressWindow*>(GetWindowLongPtrW(dialog, DWLP_USER));
    // Some messages, such as WM_SETFONT, come before WM_INITDIALOG, when no pointer is stored yet.
    if (!self) return FALSE;
    switch (message) {
      case WM_DRAWITEM:
        return self->Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam)) ? TRUE : FALSE;
      case WM_COMMAND:
        // Esc, Enter and the close box: the removal cannot be stopped.
        return TRUE;
      case WM_QUERYENDSESSION:
        // A dialog procedure passes a message's result through DWLP_MSGRESULT and returns TRUE to
        // say it is set. FALSE as the result refuses to end the Windows session during the
        // removal.
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, FALSE);
        return TRUE;
      case WM_DESTROY:
        // The role is given back only if this dialog still holds it, so an owner set in the
        // meantime is kept.
        if (DialogOwner() == dialog) SetDialogOwner(BackgroundWindowHandle());
        return FALSE;
      default:
        return FALSE;
    }
  }

  HWND window_ = nullptr;
  qx::UniqueGdiObject bold_;
};

UninstallProgressWindow& TheWindow() {
  static UninstallProgressWindow window;
  return window;
}

}  // namespace

// With the window already open this succeeds without creating a second one.
bool OpenUninstallProgressWindow() { return TheWindow().IsOpen() || TheWindow().Open(); }

void CloseUninstallProgressWindow() {
  if (TheWindow().IsOpen()) TheWindow().Close();
}

bool UninstallProgressWindowOpen() { return TheWindow().IsOpen(); }

void ShowRemovalName(std::wstring_view path) {
  if (TheWindow().IsOpen()) {
    TheWindow().SetFileName(path);
  } else {
    // Without the window the name goes out as ordinary status text.
    ShowStatus(path);
  }
}

}  // namespace tess
