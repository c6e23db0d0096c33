// Where the component tests find the components the build made (see
// CMakeLists.txt beside this file), and what they know about them.
#pragma once

#include <string>
#include <string_view>

#include "corelib/win.h"

namespace tess::testing {

inline std::wstring TestComponent(std::wstring_view name) {
  return std::wstring(L"" TESS_TEST_COMPONENTS) + L"\\" + std::wstring(name);
}

// The class test_server.dll registers and serves.
inline constexpr CLSID kTestServerClass = {0x6c1e3f9a, 0x5b2d, 0x4e71, {0x9a, 0x3c, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}};
// test_library.tlb's library, version 1.0.
inline constexpr GUID kTestLibrary = {0x5d2c8b71, 0x3f4e, 0x4a9b, {0x8c, 0x6d, 0x7e, 0x1f, 0x2a, 0x3b, 0x4c, 0x5d}};
inline constexpr wchar_t kTestPackageCode[] = L"{4B1F7E2A-6C3D-4E58-9A71-2B3C4D5E6F70}";
inline constexpr wchar_t kRestartPackageCode[] = L"{4B1F7E2A-6C3D-4E58-9A71-2B3C4D5E6F80}";
// The family test_font.ttf brings.
inline constexpr wchar_t kTestFontFamily[] = L"TessTestFnt";

}  // namespace tess::testing
