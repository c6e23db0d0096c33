/*
 * Points a stub's existing bitmap resource entries at new pictures in an added section.
 * ReplacePictureResources first finds the entries and packs the pictures, then adds the section,
 * and rewrites the entries last, since the section's address is known only then.
 * BitmapResourceEntries walks the resource tree through its three levels, type, id and language,
 * while Image::Offset turns addresses of the loaded image into file offsets on the way.
 */
#include "builder/picture_resources.h"

#include "builder/pe_writer.h"
#include "format/bitmap_image.h"

#include <span>

namespace tbuild {
namespace {

constexpr uint32_t kResourceDirectory = 2;  // index in the optional header's data directories
constexpr uint32_t kBitmapType = 2;
constexpr uint32_t kSubdirectory = 0x80000000u;

struct Image {
  std::span<const uint8_t> bytes;
  std::vector<PeSection> sections;

  // For a section at address 0x5000 with raw data at 0x3000, rva 0x5010 gives 0x3010. Returns
  // nothing when the range leaves the section's raw data, as a zero-filled tail in memory has no
  // bytes in the file.
  std::optional<size_t> Offset(uint32_t rva, size_t length) const {
    for (const PeSection& s : sections) {
      const uint32_t span = std::max(s.virtualSize, s.sizeOfRawData);
      if (rva < s.virtualAddress || rva - s.virtualAddress >= span) continue;
      const uint64_t at = uint64_t(s.pointerToRawData) + (rva - s.virtualAddress);
      if (rva - s.virtualAddress + length > s.sizeOfRawData || at + length > bytes.size()) return std::nullopt;
      return size_t(at);
    }
    return std::nullopt;
  }
};

// The entry of directory `dir` (a file offset) with numeric id `id`: its
// OffsetToData field, relative to the resource base.
std::optional<uint32_t> FindEntry(const Image& img, size_t dir, uint32_t id) {
  if (dir + 16 > img.bytes.size()) return std::nullopt;
  const size_t named = ReadLe16(img.bytes, dir + 12), ids = ReadLe16(img.bytes, dir + 14);
  // Entries with a name come before those with an id, so the search skips them: with one named
  // entry it starts at dir + 24.
  for (size_t i = named; i < named + ids; ++i) {
    const size_t e = dir + 16 + 8 * i;
    if (e + 8 > img.bytes.size()) return std::nullopt;
    if (ReadLe32(img.bytes, e) == id) return ReadLe32(img.bytes, e + 4);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> PackedBitmap(std::string_view bmp, std::string* why) {
  const auto layout = tformat::ReadBitmapLayout(bmp, why);
  if (!layout) return std::nullopt;
  // Joining the two ranges drops the file header and any gap before the pixels.
  return std::string(bmp.substr(layout->info_offset, layout->info_size)) +
         std::string(bmp.substr(layout->bits_offset, layout->bits_size));
}

std::vector<size_t> BitmapResourceEntries(const std::vector<uint8_t>& bytes, uint16_t resource) {
  std::vector<size_t> entries;
  auto layout = ParsePe(bytes);
  if (!layout) return entries;
  Image img{bytes, ReadSections(bytes, *layout)};
  const size_t opt = layout->peOffset + 24;
  const size_t dirs = opt + (ReadLe16(bytes, opt) == 0x10B ? 96 : 112);
  if (ReadLe32(bytes, dirs - 4) <= kResourceDirectory || dirs + 8 * (kResourceDirectory + 1) > bytes.size())
    return entries;
  const uint32_t base_rva = ReadLe32(bytes, dirs + 8 * kResourceDirectory);
  const std::optional<size_t> base = base_rva ? img.Offset(base_rva, 16) : std::nullopt;
  if (!base) return entries;
  auto subdirectory = [&](std::optional<uint32_t> field) -> std::optional<size_t> {
    // A set high bit marks a directory and the rest is its offset from the base: 0x80000030 means
    // base_rva + 0x30. A field without the bit points at data, so the walk cannot go on there.
    if (!field || !(*field & kSubdirectory)) return std::nullopt;
    return img.Offset(base_rva + (*field & ~kSubdirectory), 16);
  };
  const auto names = subdirectory(FindEntry(img, *base, kBitmapType));
  if (!names) return entries;
  const auto languages = subdirectory(FindEntry(img, *names, resource));
  if (!languages) return entries;
  const size_t named = ReadLe16(bytes, *languages + 12), ids = ReadLe16(bytes, *languages + 14);
  for (size_t i = 0; i < named + ids; ++i) {
    const size_t e = *languages + 16 + 8 * i;
    if (e + 8 > bytes.size()) break;
    const uint32_t field = ReadLe32(bytes, e + 4);
    if (field & kSubdirectory) continue;
    if (auto data = img.Offset(base_rva + field, 16)) entries.push_back(*data);
  }
  return entries;
}

Status ReplacePictureResources(std::vector<uint8_t>& image, const std::vector<PictureReplacement>& pictures,
                               std::string_view stubName) {
  if (pictures.empty()) return Ok();
  std::vector<std::vector<size_t>> entries;
  std::string data;
  std::vector<uint32_t> starts;
  for (const PictureReplacement& p : pictures) {
    // Looked up before anything is changed, so a missing resource leaves the image as it was. The
    // offsets stay valid, because the new section goes behind the existing bytes.
    entries.push_back(BitmapResourceEntries(image, p.resource));
    if (entries.back().empty())
      return BuildError{"the engine has no bitmap resource " + std::to_string(p.resource) + " to replace",
                        std::string(stubName)};
    // Starts each picture on a multiple of 8: after 13 bytes the next one begins at 16.
    data.resize((data.size() + 7) / 8 * 8, '\0');
    starts.push_back(uint32_t(data.size()));
    data += p.dib;
  }
  auto layout = ParsePe(image);
  if (!layout) return BuildError{layout.error().message, std::string(stubName)};
  const uint32_t raw = AlignedSectionSize(*layout, data.size());
  auto added = AddSection(image, kPictureSectionName, raw, stubName);
  if (!added) return added.error();
  image.insert(image.end(), data.begin(), data.end());
  image.resize(size_t(added->pointerToRawData) + raw, 0);
  for (size_t k = 0; k < pictures.size(); ++k) {
    for (size_t entry : entries[k]) {
      // The entry's first two fields are the address and the size; the code page and the reserved
      // field after them stay. If a resource is listed twice, the later picture wins.
      WriteLe32(image, entry, added->virtualAddress + starts[k]);
      WriteLe32(image, entry + 4, uint32_t(pictures[k].dib.size()));
    }
  }
  return Ok();
}

}  // namespace tbuild
