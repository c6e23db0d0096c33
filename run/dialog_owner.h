// The window that owns the run's message boxes and pages: the background
// window or the current page; none before either exists.
#pragma once

#include "corelib/win.h"

namespace tess {

void SetDialogOwner(HWND owner);
HWND DialogOwner();

}  // namespace tess
