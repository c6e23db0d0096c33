/*
 * Applies the close rules of the installation phase, trims the rule list and waits briefly while
 * still serving window messages. Without rules it returns at once, with no delay.
 */
#include "wizard/running_programs.h"

#include "corelib/message_pump.h"
#include "format/config_record.h"
#include "format/string_ids.h"
#include "payload/installer_config.h"
#include "payload/string_table.h"
#include "run/close_rules.h"
#include "run/dialog_owner.h"

#include <vector>

namespace tess {
namespace {

// Time for the programs asked to close to end before the installer looks
// at their files.
constexpr DWORD kSettleMs = 333;

void ServeMessagesFor(DWORD ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    qx::PumpPendingMessages();
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= ms) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - elapsed, QS_ALLINPUT);
  }
}

}  // namespace

void CloseRunningPrograms() {
  std::vector<tformat::AutoCloseRule>& rules = MutableConfig().AutoCloseRules;
  if (rules.empty()) return;
  ApplyCloseRules(tformat::kClosePhaseInstall, GetString(tformat::kStrCloseProgramInstaller),
                  GetString(tformat::kStrInstallerCaption));
  // Trimming has to follow ApplyCloseRules(), since the rules removed here may belong to the
  // installation phase.
  std::erase_if(rules, [](const tformat::AutoCloseRule& rule) {
    return !(rule.PhaseMask & tformat::kClosePhaseBeforeConfirmation);
  });
  ServeMessagesFor(kSettleMs);
  if (HWND own = DialogOwner()) SetForegroundWindow(own);
}

}  // namespace tess
