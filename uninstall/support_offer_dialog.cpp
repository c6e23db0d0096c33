/*
 * Asks in a modal dialog, before a removal, whether the user would rather have the support link,
 * and reduces the outcome to accepted or declined. DialogBoxParamW blocks while Procedure runs:
 * WM_INITDIALOG fills the controls through Initialise, and a button, Esc or the close box ends the
 * dialog with one of two control ids. The texts come from the string table, so that has to be
 * filled beforehand.
 */
#include "uninstall/support_offer_dialog.h"

#include "format/string_ids.h"
#include "payload/string_table.h"
#include "run/dialog_owner.h"
#include "run/run_settings.h"
#include "run/window_layout.h"
#include "uninstall/uninstall_dialog_ids.h"

namespace tess {
namespace {

void Initialise(HWND dialog) {
  SetWindowTextW(dialog, GetString(tformat::kStrSupportOfferTitle).c_str());
  SetDlgItemTextW(dialog, IDC_UNINSTALL_TEXT, GetString(tformat::kStrSupportOffer).c_str());
  HWND accept = GetDlgItem(dialog, IDC_UNINSTALL_ACCEPT);
  HWND decline = GetDlgItem(dialog, IDC_UNINSTALL_CANCEL);
  // Accepting repeats the window title, while declining carries the uninstall text, because
  // declining continues the removal.
  SetWindowTextW(accept, GetString(tformat::kStrSupportOfferTitle).c_str());
  SetWindowTextW(decline, GetString(tformat::kStrUninstallButton).c_str());
  WidenButtonRow(dialog, {decline, accept});
  GiveProgramIcon(dialog);
  CentreOnOwnerArea(dialog);
  SetForegroundWindow(dialog);
}

INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      Initialise(dialog);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case IDC_UNINSTALL_ACCEPT:
        case IDOK:
          EndDialog(dialog, IDC_UNINSTALL_ACCEPT);
          return TRUE;
        case IDC_UNINSTALL_CANCEL:
        case IDCANCEL:  // Esc and the close box
          EndDialog(dialog, IDC_UNINSTALL_CANCEL);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

}  // namespace

SupportOfferAnswer ShowSupportOffer() {
  // A dialog that cannot be shown offers nothing: the removal goes on.
  const INT_PTR result = DialogBoxParamW(Settings().instance, L"SupportOffer", DialogOwner(), Procedure, 0);
  // A failed DialogBoxParamW returns 0 or -1; neither equals 1001, so failure counts as declined.
  return result == IDC_UNINSTALL_ACCEPT ? SupportOfferAnswer::kAccepted : SupportOfferAnswer::kDeclined;
}

}  // namespace tess
