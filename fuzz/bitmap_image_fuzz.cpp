// A picture from a project or from a stored uninstall folder is read before it
// is drawn: every input is refused or gives parts that lie inside it, with a
// pixel size that matches its width, height and depth.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "format/bitmap_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  std::string why;
  const auto layout = tformat::ReadBitmapLayout(file, &why);
  if (!layout) {
    if (why.empty()) std::abort();
    return 0;
  }
  if (layout->info_offset + layout->info_size > size) std::abort();
  if (layout->bits_offset < layout->info_offset + layout->info_size) std::abort();
  if (layout->bits_offset + layout->bits_size > size) std::abort();
  const uint64_t stride = (uint64_t(layout->width) * layout->bit_count + 31) / 32 * 4;
  const uint64_t rows = layout->height < 0 ? uint64_t(-int64_t(layout->height)) : uint64_t(layout->height);
  if (stride * rows != layout->bits_size || layout->width <= 0 || rows == 0) std::abort();
  return 0;
}
