// The full-screen window behind the wizard and the uninstaller: gradient or
// plain colour, picture, title and copyright line. It owns the pages and the
// message boxes while it exists.
#pragma once

#include "corelib/win.h"

namespace tess {

// Creates and shows the window when the product asks for one and the run is
// not silent (the uninstaller after loading the values Uninstall.DAT stored);
// nullptr otherwise. Once made, the same window is returned. It becomes the
// dialog owner. A picture that cannot be decoded is left out.
HWND ShowBackgroundWindow();

// The window while it exists, nullptr otherwise.
HWND BackgroundWindowHandle();

// Takes string 0 of the current language as the default title (drawn when
// the product has no DisplayTitle) and draws the window again. Until it is
// called, the window keeps the title of the language it was made in.
void RedrawBackgroundWindow();

void DestroyBackgroundWindow();

}  // namespace tess
