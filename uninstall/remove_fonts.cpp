/*
 * Removes the fonts listed in the product's ProductFonts value. The value holds quoted name and
 * file pairs; each pair, once confirmed, loses its registry entry, its loaded font and its file,
 * in that order. Afterwards the list is emptied and other programs are told once.
 */
#include "uninstall/remove_fonts.h"

#include "corelib/code_page.h"
#include "corelib/font_table.h"
#include "corelib/path.h"
#include "format/product_flags.h"
#include "format/string_ids.h"
#include "payload/string_table.h"
#include "payload/text_format.h"
#include "uninstall/removal_support.h"

namespace tess {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

// The next double-quoted token; false when there is none.
bool NextToken(std::string_view& text, std::string& token) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  if (text.empty() || text.front() != '"') return false;
  token.clear();
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] != '"') {
      token += text[i];
      continue;
    }
    // A doubled quote is one quote of the text; a single one closes the token.
    if (i + 1 < text.size() && text[i + 1] == '"') {
      token += '"';
      ++i;
      continue;
    }
    // The token is cut from the caller's view, so the next call continues behind it.
    text.remove_prefix(i + 1);
    return true;
  }
  return false;  // no closing quote
}

// The font's entry goes only while it still names this file: a later
// installation may have pointed the name at a font of its own.
void DeleteFontEntry(const std::wstring& name, const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, qx::SystemFontsKey(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS)
    return;
  wchar_t data[MAX_PATH * 2] = {};
  // One element is held back from the read and stays zero, so the text is terminated. A value too
  // long for the buffer fails the query, and the entry stays.
  DWORD size = sizeof data - sizeof(wchar_t), type = 0;
  if (RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ) && qx::SamePath(data, path))
    RegDeleteValueW(key, name.c_str());
  RegCloseKey(key);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ParseProductFonts(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> fonts;
  std::string name, file;
  // Reading stops at the first missing or empty token; complete pairs before it are kept, and a
  // name without a file is dropped.
  while (NextToken(text, name) && !name.empty() && NextToken(text, file) && !file.empty())
    fonts.emplace_back(name, file);
  return fonts;
}

void RemoveProductFonts(HKEY product_key) {
  const uint32_t flags = ProductFlagWord1(product_key);
  bool removed = false;
  // The pairs own their strings, so they outlive the temporary text they were parsed from.
  for (const auto& [stored_name, stored_file] : ParseProductFonts(ProductKeyText(product_key, L"ProductFonts"))) {
    const std::wstring name = qx::Utf8ToWide(stored_name);
    if (!RemovalConfirmed(flags, tformat::kLowAskBeforeEachFont,
                          FormatProductText(GetString(tformat::kStrFontQuestion), {name}),
                          GetString(tformat::kStrFontCaption)))
      continue;
    const std::wstring path = qx::FromNarrowPath(stored_file);
    DeleteFontEntry(name, path);
    // The font is unloaded before its file is deleted, because a file in use as a font can resist
    // deletion.
    RemoveFontResourceW(path.c_str());
    DeleteFileW(path.c_str());
    removed = true;
  }
  // Writes just a terminating zero. Fonts the user chose to keep leave the list as well, so a
  // later run does not ask about them.
  RegSetValueExW(product_key, L"ProductFonts", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), sizeof(wchar_t));
  if (removed) qx::BroadcastFontChange();
}

}  // namespace tess
