// Small text helpers shared by the registry files (not part of the interface).
#pragma once

#include "corelib/code_page.h"
#include "corelib/win.h"

#include <cwchar>
#include <string>
#include <string_view>

namespace qx::registry_detail {

inline bool StartsWithIgnoringCase(std::wstring_view text, std::wstring_view prefix) {
  if (text.size() < prefix.size()) return false;
  return _wcsnicmp(text.data(), prefix.data(), prefix.size()) == 0;
}

inline std::wstring_view TrimTrailingBackslashes(std::wstring_view text) {
  while (!text.empty() && text.back() == L'\\') text.remove_suffix(1);
  return text;
}

// Win32 errors wrapped in a result code come back as themselves.
inline DWORD ErrorFromHResult(HRESULT hr) {
  return HRESULT_FACILITY(hr) == FACILITY_WIN32 ? DWORD(HRESULT_CODE(hr)) : DWORD(hr);
}

}  // namespace qx::registry_detail
