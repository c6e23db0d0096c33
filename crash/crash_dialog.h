// The crash dialog: the report, an optional e-mail address and comments,
// "Copy Report" (the clipboard), "Inform Us" and "Exit".
#pragma once

#include "corelib/win.h"

#include <string>

namespace tess {

struct CrashDialogOutcome {
  int button = 0;  // IDC_CRASH_INFORM_US or IDC_CRASH_EXIT
  std::string email;
  std::string comments;
};

// Modal, without an owner. `can_send` enables "Inform Us".
CrashDialogOutcome ShowCrashDialog(const std::string& report, bool can_send);

// The text as the report box shows it, on the clipboard as 8-bit text.
bool CopyTextToClipboard(HWND owner, const std::string& text);

}  // namespace tess
