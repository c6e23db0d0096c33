// The uninstaller's own icon: the icon resources of a program file replaced
// with the images of an .ico file, so that the system shows the product's
// uninstall icon for it.
#pragma once

#include <span>
#include <string_view>

#include <cstdint>

namespace tess {

enum class IconReplacement { kReplaced, kCannotOpen, kFailed };

// Icon resources 1..n (language 1033) and the icon group 1 built from the
// .ico image's directory. kFailed when the image does not parse or an update
// fails, kCannotOpen when the file takes no resource update; the file then
// stays as it was.
IconReplacement ReplaceIconResources(std::wstring_view file, std::span<const uint8_t> icon);

}  // namespace tess
