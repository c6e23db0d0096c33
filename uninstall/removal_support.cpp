/*
 * Reads settings from the product's registry key and puts the questions asked before a removal.
 * The flag word read by ProductFlagWord1 is what callers hand to RemovalConfirmed, together with
 * the bit for their kind of item.
 */
#include "uninstall/removal_support.h"

#include "run/dialog_owner.h"
#include "run/message_boxes.h"
#include "run/run_settings.h"

#include <cstdlib>
#include <vector>

namespace tess {

std::string ProductKeyText(HKEY product_key, const wchar_t* name) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(product_key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || size == 0) return {};
  if (type != REG_SZ && type != REG_EXPAND_SZ) return {};
  // The 8-bit interface: the text as the installation's 8-bit writes stored it.
  std::string narrow_name;
  // Each character is cut to 8 bits, so value names must be plain ASCII.
  for (const wchar_t* p = name; *p; ++p) narrow_name += char(*p);
  std::vector<char> data(size_t(size) + 2);
  DWORD bytes = DWORD(data.size());
  if (RegQueryValueExA(product_key, narrow_name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                       &bytes) != ERROR_SUCCESS)
    return {};
  // The byte count can include the terminating zero, which must not become part of the text.
  std::string text(data.data(), bytes);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

uint32_t ProductFlagWord1(HKEY product_key) {
  const std::string text = ProductKeyText(product_key, L"ProductFlags");
  // Missing text reads as 0, which sets no ask bit. "4294967298" is 2^32 + 2 and gives 2.
  return uint32_t(uint64_t(std::strtoll(text.c_str(), nullptr, 10)) & 0xFFFFFFFFu);
}

bool SixtyFourBitProduct(HKEY product_key) {
  DWORD value = 0, size = sizeof value, type = 0;
  return RegQueryValueExW(product_key, L"Bitness", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
             ERROR_SUCCESS &&
         type == REG_DWORD && value == 1;
}

bool RemovalConfirmed(uint32_t flag_word1, uint32_t ask_bit, const std::wstring& text, const std::wstring& caption) {
  // Automatic mode comes first, so no question can hold up an unattended run.
  if (Settings().automatic_mode || !(flag_word1 & ask_bit)) return true;
  return AskQuestion(text, caption);
}

void ReactivateProgressWindow() {
  if (HWND owner = DialogOwner()) SetForegroundWindow(owner);
}

}  // namespace tess
