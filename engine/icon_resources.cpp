/*
 * Puts the images of an .ico file into a program file as its icon resources. ReplaceIconResources
 * opens a ResourceUpdate, ParseIcon checks the icon and slices it into images, and each image is
 * stored under its number before GroupDirectory's table that refers to those numbers. Nothing
 * reaches the program file until Commit, so an early return leaves it unchanged.
 */
#include "engine/icon_resources.h"

#include "corelib/win.h"

#include <cstring>
#include <string>
#include <vector>

namespace tess {
namespace {

constexpr WORD kLanguage = 1033;
constexpr size_t kDirectoryHeader = 6;  // reserved, type, count
constexpr size_t kEntrySize = 16;       // width ... bytes in image, offset of image
constexpr size_t kGroupEntrySize = 14;  // the entry's first 12 bytes and the resource's name

// Reads little-endian, so bytes 34 12 give 0x1234; the caller must make sure that both bytes
// exist.
uint16_t U16At(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
uint32_t U32At(std::span<const uint8_t> b, size_t at) { return U16At(b, at) | uint32_t(U16At(b, at + 2)) << 16; }

// Both spans point into the caller's icon bytes, which must outlive the parsed list.
struct IconImage {
  std::span<const uint8_t> entry;  // its 16-byte directory entry
  std::span<const uint8_t> bytes;
};

// The images of an .ico file; empty when the directory or an image lies
// outside the bytes.
std::vector<IconImage> ParseIcon(std::span<const uint8_t> icon) {
  if (icon.size() < kDirectoryHeader || U16At(icon, 0) != 0 || U16At(icon, 2) != 1) return {};
  const size_t count = U16At(icon, 4);
  if (count == 0 || icon.size() < kDirectoryHeader + count * kEntrySize) return {};
  std::vector<IconImage> images;
  for (size_t k = 0; k < count; ++k) {
    const auto entry = icon.subspan(kDirectoryHeader + k * kEntrySize, kEntrySize);
    const uint32_t size = U32At(entry, 8), offset = U32At(entry, 12);
    // The offset is tested first so that the subtraction cannot wrap. In a file of 1000 bytes,
    // offset 900 leaves 100, and an image of 200 is rejected.
    if (size == 0 || offset > icon.size() || size > icon.size() - offset) return {};
    images.push_back({entry, icon.subspan(offset, size)});
  }
  return images;
}

std::vector<uint8_t> GroupDirectory(const std::vector<IconImage>& images) {
  std::vector<uint8_t> group(kDirectoryHeader + images.size() * kGroupEntrySize);
  group[2] = 1;
  group[4] = uint8_t(images.size());
  group[5] = uint8_t(images.size() >> 8);
  for (size_t k = 0; k < images.size(); ++k) {
    uint8_t* out = group.data() + kDirectoryHeader + k * kGroupEntrySize;
    // The first 12 bytes are the same in both layouts; the 4-byte file offset after them gives way
    // to a 2-byte resource number.
    std::memcpy(out, images[k].entry.data(), 12);
    // These numbers start at 1 and must match the names under which ReplaceIconResources stores
    // the images.
    out[12] = uint8_t(k + 1);
    out[13] = uint8_t((k + 1) >> 8);
  }
  return group;
}

// A resource update that is discarded unless committed.
class ResourceUpdate {
 public:
  explicit ResourceUpdate(const std::wstring& file) : handle_(BeginUpdateResourceW(file.c_str(), FALSE)) {}
  ~ResourceUpdate() {
    if (handle_) EndUpdateResourceW(handle_, TRUE);
  }
  ResourceUpdate(const ResourceUpdate&) = delete;
  ResourceUpdate& operator=(const ResourceUpdate&) = delete;

  explicit operator bool() const { return handle_ != nullptr; }
  bool Put(LPCWSTR type, WORD name, std::span<const uint8_t> bytes) {
    return UpdateResourceW(handle_, type, MAKEINTRESOURCEW(name), kLanguage, const_cast<uint8_t*>(bytes.data()),
                           DWORD(bytes.size())) != FALSE;
  }
  bool Commit() {
    const bool done = EndUpdateResourceW(handle_, FALSE) != FALSE;
    // The handle is finished even when the commit fails, so it is cleared to keep the destructor
    // from ending it twice.
    handle_ = nullptr;
    return done;
  }

 private:
  HANDLE handle_;
};

}  // namespace

IconReplacement ReplaceIconResources(std::wstring_view file, std::span<const uint8_t> icon) {
  ResourceUpdate update{std::wstring(file)};
  // The file is opened before the icon is parsed, so a file that cannot be opened is reported as
  // such even when the icon is bad too.
  if (!update) return IconReplacement::kCannotOpen;
  const std::vector<IconImage> images = ParseIcon(icon);
  if (images.empty() || images.size() > 0xFFFF) return IconReplacement::kFailed;
  for (size_t k = 0; k < images.size(); ++k) {
    if (!update.Put(RT_ICON, WORD(k + 1), images[k].bytes)) return IconReplacement::kFailed;
  }
  const std::vector<uint8_t> group = GroupDirectory(images);
  // The commit runs only if the group was stored; otherwise the destructor discards the images
  // already put.
  return update.Put(RT_GROUP_ICON, 1, group) && update.Commit() ? IconReplacement::kReplaced
                                                                 : IconReplacement::kFailed;
}

}  // namespace tess
