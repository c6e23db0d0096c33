// The engine's pictures a project replaces: the side picture of the pages
// (bitmap resource 2) and the banner (bitmap resource 3). The new pictures go
// into a section of their own; the stub's resource entries are pointed at them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builder/build_error.h"

namespace tbuild {

inline constexpr uint16_t kSidePictureResource = 2;
inline constexpr uint16_t kBannerPictureResource = 3;
inline constexpr char kPictureSectionName[] = ".pics";

struct PictureReplacement {
  uint16_t resource = 0;
  std::string dib;  // info header, colour table and pixels, packed
};

// The packed form of a bitmap file image; nothing (with `why`) when it cannot be shown.
std::optional<std::string> PackedBitmap(std::string_view bmp_file, std::string* why);

// Where each language's data entry of bitmap `resource` lies in `image`
// (file offsets of the 16-byte entries); empty when the stub has none.
std::vector<size_t> BitmapResourceEntries(const std::vector<uint8_t>& image, uint16_t resource);

Status ReplacePictureResources(std::vector<uint8_t>& image, const std::vector<PictureReplacement>& pictures,
                               std::string_view stubName);

}  // namespace tbuild
