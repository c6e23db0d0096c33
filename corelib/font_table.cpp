/*
 * Chooses the font list's registry path by platform and broadcasts font changes.
 */
#include "corelib/font_table.h"

#include "corelib/system_info.h"
#include "corelib/win.h"

namespace qx {

const wchar_t* SystemFontsKey() {
  return OsVersion().platform == 1 ? L"Software\\Microsoft\\Windows\\CurrentVersion\\Fonts"
                                   : L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
}

void BroadcastFontChange() {
  // The timeout applies to each window in turn, so several slow ones add up.
  SendMessageTimeoutW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0, SMTO_ABORTIFHUNG, 1000, nullptr);
}

}  // namespace qx
