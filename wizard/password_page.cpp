/*
 * Asks for the installation's password and ends with Next only when the typed text equals the
 * configured one. A wrong entry leads to a pause, a message and another try on the same page, so
 * the page is left by the right password or by Cancel.
 */
#include "crash/report_secrets.h"
#include "payload/installer_config.h"
#include "payload/string_table.h"
#include "run/message_boxes.h"
#include "wizard/page_controls.h"
#include "wizard/pages.h"
#include "wizard/page_dialog.h"

#include <algorithm>

namespace tess {
namespace {

constexpr int kPasswordUnits = 64;  // characters the field takes
constexpr DWORD kWrongPasswordWait = 500;  // ms before saying so: slows guessing

class PasswordPage final : public Page {
 public:
  // A single template: the side-picture layout has no suffix.
  PasswordPage() : Page(L"EnterPassword", PageLayout::kSidePicture) {}

 protected:
  std::wstring Title() const override { return String(tformat::kStrPasswordCaption); }
  std::wstring Text() const override { return String(tformat::kStrPasswordText); }
  std::wstring NextCaption() const override { return L"OK"; }

  bool OnInit() override {
    SetDlgItemTextW(window(), kCtlPasswordLabel, String(tformat::kStrPasswordLabel).c_str());
    SendMessageW(Item(kCtlPassword), EM_LIMITTEXT, kPasswordUnits, 0);
    SetFocus(Item(kCtlPassword));
    return false;
  }

  bool OnNext() override {
    HWND field = Item(kCtlPassword);
    wchar_t typed[kPasswordUnits + 1] = {};
    // The buffer has 65 units: the 64 the field accepts and the terminator.
    const int length = GetWindowTextW(field, typed, kPasswordUnits + 1);
    const std::u16string& password = Config().Password;
    // Compares unit by unit, so case counts. The lengths are checked first, which keeps std::equal
    // within the typed text.
    const bool same = size_t(length) == password.size() &&
                      std::equal(password.begin(), password.end(), typed, [](char16_t a, wchar_t b) { return a == char16_t(b); });
    // A mistyped password may be another one of the user's: no crash report carries it.
    if (!same && length > 0) AddReportSecret(std::wstring_view(typed, size_t(length)));
    // Cleared after its last readers, the comparison and AddReportSecret, and before the wait and
    // the message box.
    SecureZeroMemory(typed, sizeof typed);
    if (same) return true;
    // Blocks the dialog's thread, so the page does not respond during the wait.
    Sleep(kWrongPasswordWait);
    std::wstring caption = String(tformat::kStrErrorCaption);
    if (caption.empty()) caption = L"Error";
    ShowMessage(String(tformat::kStrWrongPassword), caption, MB_OK | MB_ICONSTOP);
    SetForegroundWindow(window());
    SendMessageW(window(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(field), TRUE);
    // Selects the whole entry, so that typing replaces it.
    SendMessageW(field, EM_SETSEL, 0, -1);
    return false;
  }
};

}  // namespace

bool ShowPasswordPage() {
  PasswordPage page;
  return page.Run() == kCtlNext;
}
}  // namespace tess
