// The system's font list (the Fonts key of HKLM, which names each font's
// file) and the notice that fonts changed.
#pragma once

namespace qx {

const wchar_t* SystemFontsKey();

// Every top-level window hears that the fonts changed; a window that does
// not answer within a second is passed over.
void BroadcastFontChange();

}  // namespace qx
