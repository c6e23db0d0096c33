// Removal of the fonts an installation added (the ProductFonts value of the
// product's Uninstall key): each font's entry in the system's font list, its
// place in the font table and its file, by the path the installation wrote.
#pragma once

#include "corelib/win.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tess {

// The (display name, file) pairs of a ProductFonts text: double-quoted
// tokens, white space before each skipped, a doubled quote inside standing
// for one; reading stops at a missing or empty token. Both as stored (UTF-8
// name, narrow path form).
std::vector<std::pair<std::string, std::string>> ParseProductFonts(std::string_view text);

// Removes what ProductFonts lists (asking first when the product wants it),
// then stores an empty ProductFonts so a second run does not repeat it;
// the system hears of the change when a font went. Never reports failures.
void RemoveProductFonts(HKEY product_key);

}  // namespace tess
