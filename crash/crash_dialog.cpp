/*
 * Shows the crash report in a modal dialog and copies text to the clipboard. ShowCrashDialog keeps
 * the outcome and a DialogState on its own stack and passes the state's address through
 * WM_INITDIALOG into the dialog's user data, where later messages pick it up. The dialog procedure
 * fills in the e-mail address and comments only for "Inform Us"; the chosen button comes back
 * through EndDialog. The call blocks until the dialog ends, so the borrowed pointers stay valid
 * throughout.
 */
#include "crash/crash_dialog.h"

#include "corelib/handles.h"
#include "crash/crash_dialog_ids.h"
#include "crash/support_form.h"

#include <algorithm>
#include <cstdio>

namespace tess {
namespace {

struct FontTraits {
  using pointer = HFONT;
  static pointer Invalid() { return nullptr; }
  static bool IsValid(pointer f) { return f != nullptr; }
  static void Close(pointer f) { DeleteObject(f); }
};
struct GlobalTraits {
  using pointer = HGLOBAL;
  static pointer Invalid() { return nullptr; }
  static bool IsValid(pointer g) { return g != nullptr; }
  static void Close(pointer g) { GlobalFree(g); }
};

struct DialogState {
  const std::string* report = nullptr;
  bool can_send = false;
  CrashDialogOutcome* outcome = nullptr;
};

// Created once and kept for the process.
HFONT ReportFont() {
  static const qx::UniqueResource<FontTraits> font([] {
    HDC screen = GetDC(nullptr);
    // A negative height asks for the character height without internal leading. Ten points at 96
    // dots per inch give MulDiv(10, 96, 72) = 13, so -13; 96 is also used when no screen context
    // is available.
    const int height = -MulDiv(10, screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96, 72);
    if (screen) ReleaseDC(nullptr, screen);
    return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New");
  }());
  return font.get();
}

std::string ItemText(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  const int length = item ? GetWindowTextLengthA(item) : 0;
  if (length <= 0) return {};
  // The extra byte is for the terminator GetWindowTextA writes. The reported length can exceed the
  // real one, so the text is cut to the count actually copied.
  std::string text(size_t(length) + 1, '\0');
  const int copied = GetWindowTextA(item, text.data(), length + 1);
  text.resize(size_t(std::max(copied, 0)));
  return text;
}

void CentreOnScreen(HWND dialog) {
  RECT r{};
  GetWindowRect(dialog, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  // A dialog larger than the screen would get a negative origin: 1200 wide on 1024 gives -88,
  // raised to 0 so that its top left corner stays visible.
  const int x = std::max(0, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
  const int y = std::max(0, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Initialise(HWND dialog, const DialogState& state) {
  SetDlgItemTextA(dialog, IDC_CRASH_REPORT, state.report->c_str());
  char apology[512];
  std::snprintf(apology, sizeof apology,
                "We apologize for the inconvenience, but the program has performed an illegal operation and must "
                "close.  Please report this problem to %s by clicking the \"Inform Us\" button below.",
                kCompanyShortName);
  SetDlgItemTextA(dialog, IDC_CRASH_APOLOGY, apology);
  SetWindowTextW(dialog, L"Illegal Operation");
  // The control does not own the font it is given, so the font must outlive the dialog.
  SendDlgItemMessageW(dialog, IDC_CRASH_REPORT, WM_SETFONT, reinterpret_cast<WPARAM>(ReportFont()), FALSE);
  EnableWindow(GetDlgItem(dialog, IDC_CRASH_INFORM_US), state.can_send);
  CentreOnScreen(dialog);
}

INT_PTR CALLBACK CrashDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  // Null for messages that arrive before WM_INITDIALOG; only the "Inform Us" case uses it.
  auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      Initialise(dialog, *reinterpret_cast<DialogState*>(lparam));
      return TRUE;  // the default focus
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case IDC_CRASH_INFORM_US:
          if (!state->can_send) return TRUE;
          state->outcome->email = ItemText(dialog, IDC_CRASH_EMAIL);
          state->outcome->comments = ItemText(dialog, IDC_CRASH_COMMENTS);
          EndDialog(dialog, IDC_CRASH_INFORM_US);
          return TRUE;
        case IDC_CRASH_COPY_REPORT:
          CopyTextToClipboard(dialog, ItemText(dialog, IDC_CRASH_REPORT));
          return TRUE;
        case IDC_CRASH_EXIT:
        case IDCANCEL:
          EndDialog(dialog, IDC_CRASH_EXIT);
          return TRUE;
      }
      return FALSE;
    case WM_SYSCOMMAND:
      // The system uses the low four bits itself: a click on the close box can arrive as 0xF063,
      // which masks to SC_CLOSE, 0xF060.
      if ((wparam & 0xFFF0) == SC_CLOSE) {
        EndDialog(dialog, IDC_CRASH_EXIT);
        return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

}  // namespace

bool CopyTextToClipboard(HWND owner, const std::string& text) {
  // SetClipboardData needs a movable block, and CF_TEXT a terminating zero, hence the extra byte.
  qx::UniqueResource<GlobalTraits> memory(GlobalAlloc(GMEM_MOVEABLE, text.size() + 1));
  if (!memory) return false;
  void* bytes = GlobalLock(memory.get());
  if (!bytes) return false;
  std::copy(text.c_str(), text.c_str() + text.size() + 1, static_cast<char*>(bytes));
  GlobalUnlock(memory.get());
  if (!OpenClipboard(owner)) return false;
  EmptyClipboard();
  // On success the clipboard owns the memory.
  const bool placed = SetClipboardData(CF_TEXT, memory.get()) != nullptr;
  if (placed) memory.release();
  CloseClipboard();
  return placed;
}

CrashDialogOutcome ShowCrashDialog(const std::string& report, bool can_send) {
  CrashDialogOutcome outcome;
  DialogState state{&report, can_send, &outcome};
  const INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), L"ExceptionDlg", nullptr, CrashDialogProc,
                                         reinterpret_cast<LPARAM>(&state));
  // DialogBoxParamW returns -1 when the dialog cannot be created; that counts as "Exit", so
  // nothing is sent.
  outcome.button = result == IDC_CRASH_INFORM_US ? IDC_CRASH_INFORM_US : IDC_CRASH_EXIT;
  return outcome;
}

}  // namespace tess
