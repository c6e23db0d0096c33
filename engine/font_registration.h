// Fonts (kind 4), right after their file is written: the system's font list
// (the Fonts key) names the font's full path, the font joins the font table
// of this logon, and the product's font list tells the uninstaller what to
// take away again: only what this run added, never a font or a Fonts value
// that was there before.
#pragma once

#include "engine/install_lists.h"

namespace tess {

// True when the font was added; a file that is not a font is logged and left out.
bool RegisterFont(const InstalledRecord& installed);

// One "title" "path" pair of the product's font list; a double quote inside
// a token is doubled.
std::string FontListEntry(std::string_view title_utf8, std::string_view narrow_path);

}  // namespace tess
