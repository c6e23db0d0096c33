/*
 * Finds the FileVersion string in a file's version resource and brings it to the form the
 * comparison takes. ReadFileVersionText loads the resource block, gathers language and code page
 * pairs, and has QueryText look under each pair until one yields text. That text is turned into
 * UTF-8 and passed through NormalizeVersionText. A failure at any step gives an empty string, so a
 * caller cannot tell a missing resource from an unreadable one.
 */
#include "engine/file_version.h"

#include <cstdio>
#include <vector>

#include "corelib/code_page.h"
#include "corelib/handles.h"
#include "corelib/win.h"

namespace tess {
namespace {

// The version library is looked up when first needed, so a system without it
// loses only this test.
using SizeFn = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
using InfoFn = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
using QueryFn = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);

struct VersionFunctions {
  SizeFn size = qx::LookupFunction<SizeFn>(L"version.dll", "GetFileVersionInfoSizeW");
  InfoFn info = qx::LookupFunction<InfoFn>(L"version.dll", "GetFileVersionInfoW");
  QueryFn query = qx::LookupFunction<QueryFn>(L"version.dll", "VerQueryValueW");
};

// The local static is built once, on the first call, so all later calls share the same three
// pointers.
const VersionFunctions& Functions() {
  static const VersionFunctions functions;
  return functions;
}

std::wstring QueryText(const VersionFunctions& f, const std::vector<BYTE>& block, const wchar_t* path) {
  void* value = nullptr;
  UINT length = 0;
  if (!f.query(block.data(), path, &value, &length) || !value || length == 0) return {};
  const auto* text = static_cast<const wchar_t*>(value);
  std::wstring out(text, length);
  // The reported length counts the terminator, which must not end up in the string: "1.0" arrives
  // with length 4 and is cut to 3.
  if (const size_t nul = out.find(L'\0'); nul != std::wstring::npos) out.resize(nul);
  return out;
}

}  // namespace

std::string NormalizeVersionText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == ',') c = '.';
  }
  // The four blanks are compared directly because isspace is undefined for the negative char
  // values that UTF-8 bytes can have.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  size_t begin = 0;
  size_t end = out.size();
  while (begin < end && blank(out[begin])) ++begin;
  while (end > begin && blank(out[end - 1])) --end;
  return out.substr(begin, end - begin);
}

std::string ReadFileVersionText(std::wstring_view path) {
  const VersionFunctions& f = Functions();
  if (!f.size || !f.info || !f.query) return {};
  const std::wstring name(path);
  DWORD handle = 0;
  const DWORD size = f.size(name.c_str(), &handle);
  if (size == 0) return {};
  std::vector<BYTE> block(size);
  if (!f.info(name.c_str(), 0, size, block.data())) return {};

  void* translations = nullptr;
  UINT length = 0;
  std::vector<std::pair<WORD, WORD>> candidates;
  if (f.query(block.data(), L"\\VarFileInfo\\Translation", &translations, &length) && translations) {
    const auto* pairs = static_cast<const WORD*>(translations);
    // The length is in bytes and a pair takes two words: 8 bytes give pairs at words 0 and 2,
    // while 6 bytes give one pair and the odd word is ignored.
    for (UINT i = 0; i + 1 < length / sizeof(WORD); i += 2) candidates.emplace_back(pairs[i], pairs[i + 1]);
  }
  // Tables without a translation list are usually US English, Unicode or Western.
  candidates.emplace_back(0x0409, 0x04B0);
  // The fallbacks come after the file's own pairs, so they count only when none of those gave
  // text; a duplicate merely repeats a query.
  candidates.emplace_back(0x0409, 0x04E4);
  for (const auto& [language, code_page] : candidates) {
    wchar_t query[64];
    // Four hex digits for each WORD make a fixed 36-character path, such as
    // \StringFileInfo\040904b0\FileVersion, which fits the buffer with its terminator.
    swprintf(query, 64, L"\\StringFileInfo\\%04x%04x\\FileVersion", language, code_page);
    const std::wstring text = QueryText(f, block, query);
    if (!text.empty()) {
      return NormalizeVersionText(qx::WideToUtf8(text));
    }
  }
  return {};
}

}  // namespace tess
