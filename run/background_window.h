// The full-screen window behind the wizard and the uninstaller: gradient or
// plain colour, picture, title and copyright line. It owns the pages and the
// message boxes while it exists.
#pragma once

#include "corelib/win.h"

namespace tess {

// Creates and shows the window when the product asks for one (the uninstaller
// after loading the values Uninstall.DAT stored); nullptr otherwise.
HWND ShowBackgroundWindow();

// The window while it exists, nullptr otherwise.
HWND BackgroundWindowHandle();

// Draws the title and copyright again in the current language.
void RedrawBackgroundWindow();

void DestroyBackgroundWindow();

}  // namespace tess
