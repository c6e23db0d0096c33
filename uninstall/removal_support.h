// What the component removal routines read from the product's Uninstall key
// (its values as the installation wrote them) and how they ask before they
// remove a thing the user may still want.
#pragma once

#include "corelib/win.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tess {

// An 8-bit text value; empty when missing.
std::string ProductKeyText(HKEY product_key, const wchar_t* name);

// Flag word 1: the low 32 bits of ProductFlags (decimal text of a 64-bit number).
uint32_t ProductFlagWord1(HKEY product_key);

// Bitness 1: a 64-bit product, whose counts live in the 64-bit registry view.
bool SixtyFourBitProduct(HKEY product_key);

// True without asking in automatic mode or when `flag_word1` lacks `ask_bit`;
// otherwise the uninstaller's Yes/No question.
bool RemovalConfirmed(uint32_t flag_word1, uint32_t ask_bit, const std::wstring& text, const std::wstring& caption);

// Brings the uninstaller's window to the front again after a program or a
// library's function may have taken it.
void ReactivateProgressWindow();

}  // namespace tess
