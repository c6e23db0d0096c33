// A registry value named by one path: root, key and value name in one text
// ("HKLM\Software\Vendor\Product\Path", with or without a leading backslash).
#pragma once

#include <string>
#include <string_view>

namespace tess {

// Empty when the root is unknown, the key cannot be opened or the value is missing.
std::wstring ReadRegistryPathValue(std::wstring_view path);

}  // namespace tess
