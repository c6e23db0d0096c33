// What an interactive run asks about the product's earlier installation
// before it installs into the same folder, and the rule that an older
// version must be uninstalled first.
#pragma once

#include "run/exit_codes.h"

#include <optional>

namespace tess {

// The must-uninstall rule: nothing when it does not apply; otherwise the run
// ends with the code returned (after the page, which may start the
// uninstaller, which starts this installer again when it is done).
std::optional<ExitCode> ApplyMustUninstallRule();

// The reinstall question and the minimum-version question; nothing when
// the run goes on, else the code it ends with.
std::optional<ExitCode> AskAboutPreviousInstallation();

}  // namespace tess
