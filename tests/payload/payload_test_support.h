// Small helpers shared by the payload tests under Wine.
#pragma once

#include <cstdlib>
#include <cwctype>
#include <string>

namespace tess::testing {

// Whether the tests run in one of the 64-bit prefixes (scripts/wine-run names it).
inline bool In64BitPrefix() {
  const char* prefix = std::getenv("TESSARINE_PREFIX");
  return prefix && std::string(prefix).rfind("p64", 0) == 0;
}

inline std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = wchar_t(std::towlower(c));
  return text;
}

}  // namespace tess::testing
