// The program image around the payload: finding ".setup" in the section
// table, the image checksum, and the uninstaller image (the program without
// its payload section).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tformat {

inline constexpr char kSetupSectionName[] = ".setup";

struct PeSection {
  std::string Name;  // up to 8 characters, cut at the first NUL
  uint32_t VirtualSize = 0;
  uint32_t VirtualAddress = 0;
  uint32_t SizeOfRawData = 0;
  uint32_t PointerToRawData = 0;
};

struct PeLayout {
  uint16_t PeOffset = 0;  // e_lfanew, low 16 bits
  uint16_t NumberOfSections = 0;
  uint16_t SizeOfOptionalHeader = 0;
  size_t SectionTableOffset = 0;
  std::vector<PeSection> Sections;  // those inside the bytes given
};

enum class SetupLookupStatus { Found, Missing, Corrupt };

struct SetupLookup {
  SetupLookupStatus status = SetupLookupStatus::Missing;
  int corruption = 0;  // 43, 44 or 9 with Corrupt
  PeLayout layout;
  size_t index = 0;  // of ".setup" in layout.Sections
  const PeSection& Section() const { return layout.Sections[index]; }
};

// `head` is the start of the file (the headers and the section table).
// Checks e_lfanew (43) and NumberOfSections (44), finds the first section
// named exactly ".setup" (Missing when none), PointerToRawData 0 is 9.
SetupLookup FindSetupSection(std::span<const uint8_t> head);

// The configuration checksum of the file prefix (bytes before the section's
// raw data) from e_lfanew + 92, just after the PE checksum field, to its end.
uint32_t ImageChecksum(std::span<const uint8_t> prefix, uint16_t peOffset);

// Turns the file prefix into the uninstaller image: appends `trailing` (the
// file's bytes after the section's raw data), drops the ".setup" entry from
// the section table and takes its raw size off SizeOfInitializedData and
// SizeOfImage. False, with `image` unchanged, when the prefix cannot hold the
// headers and table.
bool DeriveUninstallerImage(std::vector<uint8_t>& image, std::span<const uint8_t> trailing,
                            const SetupLookup& lookup);

}  // namespace tformat
