/*
 * Reads window texts, bitmap sizes and control positions, and copies bitmap parts with scaling,
 * keeping no state between calls.
 */
#include "corelib/window_drawing.h"

namespace qx {

std::wstring WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(size_t(length) + 1, L'\0');
  GetWindowTextW(window, text.data(), length + 1);
  text.resize(size_t(length));
  return text;
}

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP info{};
  if (!bitmap || !GetObjectW(bitmap, sizeof info, &info)) return {0, 0};
  return {info.bmWidth, info.bmHeight};
}

RECT RectIn(HWND control, HWND parent) {
  RECT r{};
  GetWindowRect(control, &r);
  // Passing both corners in one call lets the system keep left and right in order for a mirrored
  // parent.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void StretchPart(HDC dc, const RECT& target, HBITMAP bitmap, const RECT& source) {
  HDC memory = CreateCompatibleDC(dc);
  if (!memory) return;
  HGDIOBJ old = SelectObject(memory, bitmap);
  SetStretchBltMode(dc, HALFTONE);
  // HALFTONE mode requires the brush origin to be set again afterwards.
  SetBrushOrgEx(dc, 0, 0, nullptr);
  StretchBlt(dc, target.left, target.top, target.right - target.left, target.bottom - target.top, memory, source.left,
             source.top, source.right - source.left, source.bottom - source.top, SRCCOPY);
  // The caller's bitmap must be deselected before the memory DC goes.
  SelectObject(memory, old);
  DeleteDC(memory);
}

}  // namespace qx
