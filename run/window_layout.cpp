/*
 * Readies a window for display: icons, position, button pictures and button widths. Pictures and
 * their scaled copies stay in function-local statics, since a button holds a bare handle that it
 * does not own. PutButtonPicture has to run before WidenButtonRow, because the row is measured
 * from the captions, including the blank put in front, and from the pictures the buttons already
 * hold.
 */
#include "run/window_layout.h"

#include "corelib/handles.h"
#include "format/product_flags.h"
#include "payload/installer_config.h"
#include "run/background_window.h"
#include "run/run_settings.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tess {
namespace {

constexpr int kPictureUnits = 10;  // dialog units of a button picture, each way

// Loaded once and kept for the whole run: buttons show them until they close.
HBITMAP ButtonPicture(int id) {
  static qx::UniqueGdiObject pictures[8];
  if (id < 0 || id >= 8) return nullptr;
  // A failed load leaves the slot empty, so the next call tries again.
  if (!pictures[id]) {
    // The grey of the pictures' background becomes the button face.
    pictures[id].reset(LoadImageW(Settings().instance, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS));
  }
  return static_cast<HBITMAP>(pictures[id].get());
}

int DialogUnitsToPixelsX(HWND dialog, int units) {
  RECT r{0, 0, units, units};
  MapDialogRect(dialog, &r);
  return r.right;
}

int CaptionWidth(HWND button) {
  const int length = GetWindowTextLengthW(button);
  std::wstring text(size_t(length) + 1, L'\0');
  GetWindowTextW(button, text.data(), length + 1);
  text.resize(size_t(length));
  // The ampersand marks the shortcut key and is not drawn as such, so it must not count towards
  // the width.
  text.erase(std::remove(text.begin(), text.end(), L'&'), text.end());
  HDC dc = GetDC(button);
  if (!dc) return 0;
  // Text is measured in the font selected into the device context, so the button's own font goes
  // in first.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(button, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(button, dc);
  return size.cx;
}

}  // namespace

void GiveProgramIcon(HWND window) {
  if (!(Config().ProductFlagsHigh & tformat::kHighProgramIconInDialogs)) return;
  SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(Settings().large_icon));
  SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(Settings().small_icon));
}

void CentreOnOwnerArea(HWND window) {
  RECT area{};
  HWND background = BackgroundWindowHandle();
  // A minimised background window has no useful rectangle to centre on, so the work area replaces
  // it.
  if (!background || !GetWindowRect(background, &area) || IsIconic(background))
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  RECT own{};
  GetWindowRect(window, &own);
  const int width = own.right - own.left;
  const int height = own.bottom - own.top;
  // A window wider than the area starts at its left edge instead of beyond it. In an area 1000
  // wide, a window of 400 gets an offset of 300.
  const int x = area.left + std::max(0L, (area.right - area.left - width) / 2);
  const int y = area.top + std::max(0L, (area.bottom - area.top - height) / 2);
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void PutButtonPicture(HWND dialog, HWND button, int picture) {
  HBITMAP bitmap = ButtonPicture(picture);
  if (!button || !bitmap) return;
  const int side = DialogUnitsToPixelsX(dialog, kPictureUnits);
  // The resource is stretched to the scaled size once per button size.
  HBITMAP scaled = static_cast<HBITMAP>(CopyImage(bitmap, IMAGE_BITMAP, side, side, 0));
  static std::vector<qx::UniqueGdiObject> kept;  // live as long as the buttons may show them
  kept.emplace_back(scaled);
  SendMessageW(button, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(scaled ? scaled : bitmap));
  const int length = GetWindowTextLengthW(button);
  std::wstring text(size_t(length) + 1, L'\0');
  GetWindowTextW(button, text.data(), length + 1);
  text.resize(size_t(length));
  // The test for a leading blank keeps a second call from adding another.
  if (text.empty() || text[0] != L' ') SetWindowTextW(button, (L" " + text).c_str());
}

void WidenButtonRow(HWND dialog, std::initializer_list<HWND> right_to_left) {
  const int margin = DialogUnitsToPixelsX(dialog, 8);
  // The growth of the buttons done so far. If the first grows by 15 and the second by 10, the
  // first keeps its right edge, the second moves its right edge by 15 and its left edge by 25, and
  // a third moves by 25.
  int shift = 0;
  for (HWND button : right_to_left) {
    if (!button) continue;
    RECT r{};
    GetWindowRect(button, &r);
    // SetWindowPos takes a child's place in its parent's client coordinates, not in screen
    // coordinates.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    int needed = CaptionWidth(button) + margin;
    if (SendMessageW(button, BM_GETIMAGE, IMAGE_BITMAP, 0)) needed += DialogUnitsToPixelsX(dialog, kPictureUnits + 2);
    const int width = r.right - r.left;
    const int grow = std::max(0, needed - width);
    r.right -= shift;
    r.left -= shift + grow;
    shift += grow;
    SetWindowPos(button, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

}  // namespace tess
