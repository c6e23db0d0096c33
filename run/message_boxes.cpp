#include "run/message_boxes.h"
#include "run/dialog_owner.h"

#include "format/product_flags.h"
#include "payload/installer_config.h"
#include "payload/string_table.h"
#include "run/exit_procedures.h"
#include "run/run_settings.h"
#include "run/window_layout.h"

namespace tess {
namespace {

// The hook of the box being shown: a box is modal, so there is one at a time
// (a box shown from inside another's hook would find it gone already).
HHOOK& BoxHook() {
  static HHOOK hook = nullptr;
  return hook;
}

void RelabelButton(HWND box, int id, tformat::StringId text) {
  HWND button = GetDlgItem(box, id);
  if (!button) return;
  const std::wstring caption = GetString(text);
  if (!caption.empty()) SetWindowTextW(button, caption.c_str());
}

void DressBox(HWND box) {
  GiveProgramIcon(box);
  CentreOnOwnerArea(box);
  RelabelButton(box, IDYES, tformat::kStrYesButton);
  RelabelButton(box, IDNO, tformat::kStrNoButton);
  RelabelButton(box, IDCANCEL, tformat::kStrCancelButton);
  RelabelButton(box, IDRETRY, tformat::kStrRetryButton);
  if (Payload().product_flags2 & tformat::kFlags2ButtonPictures) {
    PutButtonPicture(box, GetDlgItem(box, IDOK), kPictureNextButton);
    PutButtonPicture(box, GetDlgItem(box, IDYES), kPictureNextButton);
    PutButtonPicture(box, GetDlgItem(box, IDNO), kPictureCancelButton);
    PutButtonPicture(box, GetDlgItem(box, IDCANCEL), kPictureCancelButton);
    PutButtonPicture(box, GetDlgItem(box, IDRETRY), kPictureRetryButton);
  }
  // A box's buttons are centred in a row of equal widths: each grows alone.
  for (int id : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO})
    if (HWND button = GetDlgItem(box, id)) WidenButtonRow(box, {button});
}

LRESULT CALLBACK BoxHookProc(int code, WPARAM wparam, LPARAM lparam) {
  const HHOOK hook = BoxHook();
  if (code == HCBT_ACTIVATE) {
    BoxHook() = nullptr;
    UnhookWindowsHookEx(hook);
    DressBox(reinterpret_cast<HWND>(wparam));
    return 0;
  }
  return CallNextHookEx(hook, code, wparam, lparam);
}

}  // namespace

int ShowMessage(const std::wstring& text, const std::wstring& caption, UINT style) {
  if (Settings().silent_mode) return (style & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
  if (!BoxHook()) BoxHook() = SetWindowsHookExW(WH_CBT, BoxHookProc, nullptr, GetCurrentThreadId());
  const std::wstring shown_caption = caption.empty() ? std::wstring(kProgramDisplayNameW) : caption;
  const int answer = MessageBoxW(DialogOwner(), text.c_str(), shown_caption.c_str(), style | MB_SETFOREGROUND);
  // No box came up (no desktop, say): the hook must not catch a later window.
  if (HHOOK hook = BoxHook()) {
    BoxHook() = nullptr;
    UnhookWindowsHookEx(hook);
  }
  return answer;
}

void ShowErrorBox(const std::wstring& text) {
  if (Settings().automatic_mode && !(Config().ProductFlagsHigh & tformat::kHighErrorBoxesInAutomaticMode)) return;
  std::wstring caption = GetString(tformat::kStrErrorCaption);
  if (caption.empty()) caption = L"Error";
  ShowMessage(text, caption, MB_OK | MB_ICONSTOP);
}

void ReportRefusal(const std::wstring& text) {
  WriteToStandardError(text);
  ShowErrorBox(text);
}

bool AskQuestion(const std::wstring& text, const std::wstring& caption) {
  return ShowMessage(text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

}  // namespace tess
