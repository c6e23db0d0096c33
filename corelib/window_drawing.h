// Small window and bitmap helpers shared by the dialogs that paint their own
// banners: a window's text, a bitmap's size, a control's place in its
// parent, and a stretched copy of part of a bitmap.
#pragma once

#include "corelib/win.h"

#include <string>

namespace qx {

std::wstring WindowText(HWND window);
// {0, 0} when `bitmap` is none or not a bitmap.
SIZE BitmapSize(HBITMAP bitmap);
// The rectangle of `control` in the client coordinates of `parent`.
RECT RectIn(HWND control, HWND parent);
// Stretches the part `source` of `bitmap` into `target` of `dc`.
void StretchPart(HDC dc, const RECT& target, HBITMAP bitmap, const RECT& source);

}  // namespace qx
