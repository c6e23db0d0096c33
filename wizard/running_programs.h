// The product's programs that are still running, dealt with before the
// installation folder is chosen so that their files can be replaced.
#pragma once

namespace tess {

// Applies the installer's close rules (the asking ones show the installer's
// question; Cancel there runs the cancel procedure), keeps only the rules the
// uninstaller applies for Uninstall.DAT, lets the closed programs go and
// brings the installer's window back to the front.
void CloseRunningPrograms();

}  // namespace tess
