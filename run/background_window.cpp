#include "run/background_window.h"

namespace tess {

HWND ShowBackgroundWindow() { return nullptr; }
HWND BackgroundWindowHandle() { return nullptr; }
void RedrawBackgroundWindow() {}
void DestroyBackgroundWindow() {}

}  // namespace tess
