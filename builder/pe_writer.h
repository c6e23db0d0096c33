// The stub's portable-executable headers as the builder sees them, and adding
// the payload section after the last one.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "builder/build_error.h"

namespace tbuild {

inline constexpr uint32_t kSectionInitializedData = 0x00000040;
inline constexpr uint32_t kSectionMemRead = 0x40000000;

struct PeLayout {
  uint32_t peOffset = 0;  // e_lfanew
  uint16_t sectionCount = 0;
  uint32_t sectionTableOffset = 0;
  uint32_t fileAlignment = 0;
  uint32_t sectionAlignment = 0;
  uint32_t sizeOfHeaders = 0;
  uint32_t sizeOfImage = 0;
  bool hasCertificate = false;  // an Authenticode signature is attached
};

struct PeSection {
  std::string name;
  uint32_t virtualSize = 0;
  uint32_t virtualAddress = 0;
  uint32_t sizeOfRawData = 0;
  uint32_t pointerToRawData = 0;
  uint32_t characteristics = 0;
};

Result<PeLayout> ParsePe(std::span<const uint8_t> image);
std::vector<PeSection> ReadSections(std::span<const uint8_t> image, const PeLayout& layout);

// `size` rounded up so that the section keeps SizeOfImage aligned after the
// uninstaller derivation takes SizeOfRawData away again.
uint32_t AlignedSectionSize(const PeLayout& layout, uint64_t size);

struct AddedSection {
  uint32_t pointerToRawData = 0;
  uint32_t virtualAddress = 0;
};

// Where a new section would go, after checking that the stub can take one;
// lets the builder write the section's data before the headers are final.
struct SectionPlan {
  size_t entryOffset = 0;  // of the new section header
  AddedSection placement;
};
Result<SectionPlan> PlanSection(std::span<const uint8_t> image, std::string_view name,
                                std::string_view stubName);

// Adds a section header named `name` for `rawSize` bytes (a multiple of the
// section alignment), pads the image to the raw data's position and updates
// NumberOfSections, SizeOfImage and SizeOfInitializedData. The caller appends
// the raw data. `stubName` names the stub in errors.
Result<AddedSection> AddSection(std::vector<uint8_t>& image, std::string_view name,
                                uint32_t rawSize, std::string_view stubName);

uint32_t ReadLe32(std::span<const uint8_t> bytes, size_t offset);
uint16_t ReadLe16(std::span<const uint8_t> bytes, size_t offset);
void WriteLe32(std::span<uint8_t> bytes, size_t offset, uint32_t value);
void WriteLe16(std::span<uint8_t> bytes, size_t offset, uint16_t value);

}  // namespace tbuild
