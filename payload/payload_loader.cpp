/*
 * Loads the installer's payload from its own image in three steps: the section is found and its
 * configuration inflated, the record is read from that stream, and the file on disk is checked.
 * The order is fixed, because later steps use what earlier ones left in Payload(), Config() and
 * the section lookup kept here. The first step that fails ends the load and its result goes to the
 * caller.
 */
#include "payload/payload_loader.h"

#include "format/config_block.h"
#include "format/config_reader.h"
#include "format/corruption.h"
#include "format/firewall_rules.h"
#include "format/payload_header.h"
#include "format/pe_image.h"
#include "payload/installer_config.h"
#include "payload/special_folders.h"
#include "payload/string_table.h"

#include <span>

namespace tess {
namespace {


// The readable bytes of the program's own mapping from `at` on.
std::span<const uint8_t> MappedFrom(const uint8_t* at) {
  // VirtualQuery reports a run of pages with like attributes, so the span ends where these change,
  // which need not be the end of a section. Uncommitted memory gives an empty span.
  MEMORY_BASIC_INFORMATION info{};
  if (VirtualQuery(at, &info, sizeof info) != sizeof info || info.State != MEM_COMMIT) return {};
  const auto* end = static_cast<const uint8_t*>(info.BaseAddress) + info.RegionSize;
  return {at, size_t(end - at)};
}

// True only when all `size` bytes have arrived; the end of the file before that is a failure. A
// size of 0 succeeds once the seek does.
bool ReadAt(HANDLE file, uint64_t offset, size_t size, std::vector<uint8_t>& out) {
  out.resize(size);
  LARGE_INTEGER pos;
  pos.QuadPart = LONGLONG(offset);
  if (!SetFilePointerEx(file, pos, nullptr, FILE_BEGIN)) return false;
  for (size_t done = 0; done < size;) {
    DWORD got = 0;
    // Pieces of at most 16 MB keep each request well within a DWORD.
    const DWORD want = DWORD(std::min<size_t>(size - done, 1u << 24));
    if (!ReadFile(file, out.data() + done, want, &got, nullptr) || got == 0) return false;
    done += got;
  }
  return true;
}

PayloadLoadResult Corrupt(int code) { return {PayloadStop::kCorrupt, code, {}}; }

// Filled by UnpackConfigurationBlock and read again by CheckImage, which needs the section's place
// and the PE offset.
tformat::SetupLookup& Lookup() {
  static tformat::SetupLookup lookup;
  return lookup;
}

}  // namespace

PayloadLoadResult UnpackConfigurationBlock(HANDLE own_file, ConfigurationStream& out) {
  const auto* base = reinterpret_cast<const uint8_t*>(GetModuleHandleW(nullptr));
  tformat::SetupLookup& lookup = Lookup();
  lookup = tformat::FindSetupSection(MappedFrom(base));
  if (lookup.status == tformat::SetupLookupStatus::Missing) return {PayloadStop::kNoInstallationData, 0, {}};
  if (lookup.status == tformat::SetupLookupStatus::Corrupt) return Corrupt(lookup.corruption);
  const tformat::PeSection& section = lookup.Section();
  LARGE_INTEGER pos;
  pos.QuadPart = section.PointerToRawData;
  // The payload's bytes come from the mapping below, not from this handle; a failed seek still
  // ends the load under its own code.
  if (!SetFilePointerEx(own_file, pos, nullptr, FILE_BEGIN)) return Corrupt(tformat::kSetupSeekFailed);

  const std::span<const uint8_t> mapped = MappedFrom(base + section.VirtualAddress);
  const tformat::HeaderParse parse = tformat::ParsePayloadHeader(mapped);
  if (parse.status == tformat::HeaderStatus::VersionMismatch)
    return {PayloadStop::kVersionMismatch, 0, parse.header.Version};
  if (parse.status == tformat::HeaderStatus::Corrupt) return Corrupt(parse.corruption);
  const tformat::PayloadHeader& header = parse.header;

  // Stored before inflating, so a failure there leaves the header's facts in Payload() while `out`
  // stays untouched.
  PayloadInfo& info = Payload();
  info.product_flags2 = header.ProductFlags2;
  info.block_table = header.BlockTable;
  info.cipher_key = header.CipherKey;
  // Points into the module's own mapping and owns nothing; it holds as long as the program stays
  // loaded.
  info.section = mapped.data();
  info.section_file_offset = section.PointerToRawData;
  info.section_raw_size = section.SizeOfRawData;
  info.archive_offset = uint32_t(header.ArchiveOffset());
  info.payload_size = header.PayloadSize;
  info.archive_size = header.ArchiveSize;
  info.archive_checksum = header.ArchiveChecksum;
  info.image_checksum = header.ImageChecksum;
  info.config_checksum = header.ConfigChecksum;

  std::vector<uint8_t> stream;
  uint32_t checksum = 0;
  if (tformat::DecodeConfigBlock(tformat::ConfigBlockBytes(mapped, header), header, stream, {}, &checksum) != 0)
    return Corrupt(tformat::kConfigInflate);
  out = {std::make_shared<const std::vector<uint8_t>>(std::move(stream)), checksum};
  return {};
}

PayloadLoadResult ReadConfigurationRecord(const ConfigurationStream& stream, const PayloadLoadOptions& load) {
  tformat::ConfigReadOptions options;
  options.silentMode = load.silent_mode;
  if (load.product_name) options.productName = U16(*load.product_name);
  // Comes from the header, so the unpacking step must have run before; the checksum summed while
  // inflating goes along for the reader.
  options.expectedChecksum = Payload().config_checksum;
  options.streamChecksum = stream.checksum;
  options.windowsFolder = U16(WindowsFolder());
  // Until the record has been read to its end, its table may be cut short.
  WithholdStringTable();
  const int code = tformat::ReadConfiguration(stream.bytes, MutableConfig(), options, load.hooks);
  // Both failure returns come before AcceptStringTable, so the table stays withheld after a bad
  // record or bad firewall rules.
  if (code != 0) return Corrupt(code);
  // Checked before anything is installed, rather than half-way through.
  if (const int rules = tformat::CheckFirewallRules(Config().FirewallRules)) return Corrupt(rules);
  AcceptStringTable();
  CurrentLanguage() = Config().DefaultLanguage;
  return {};
}

PayloadLoadResult CheckImage(HANDLE own_file) {
  const tformat::SetupLookup& lookup = Lookup();
  const tformat::PeSection& section = lookup.Section();
  std::vector<uint8_t> prefix;
  // The bytes in front of the section serve the checksum and the uninstaller image alike, so they
  // are read even when the checksum is not asked for.
  if (!ReadAt(own_file, 0, section.PointerToRawData, prefix)) return Corrupt(tformat::kImagePrefixRead);
  PayloadInfo& info = Payload();
  if ((Config().ProductFlagsHigh & tformat::kHighVerifyImage) &&
      tformat::ImageChecksum(prefix, lookup.layout.PeOffset) != info.image_checksum)
    return Corrupt(tformat::kImageChecksum);

  LARGE_INTEGER file_size{};
  GetFileSizeEx(own_file, &file_size);
  // Without this flag no separate image is built, and the size recorded is that of the whole file.
  if (!(info.product_flags2 & tformat::kFlags2UninstallerImage)) {
    info.uninstaller_image_size = uint64_t(file_size.QuadPart);
    return {};
  }
  // Added in 64 bits, since two 32-bit values can pass 4 GB. A section at 0x1000 with 0x5000 raw
  // bytes puts the trailing data at 0x6000; a file that ends there has none, and `trailing` stays
  // empty.
  const int64_t after = int64_t(section.PointerToRawData) + section.SizeOfRawData;
  std::vector<uint8_t> trailing;
  if (file_size.QuadPart > after && !ReadAt(own_file, uint64_t(after), size_t(file_size.QuadPart - after), trailing))
    return Corrupt(tformat::kTrailingBytesRead);
  if (!tformat::DeriveUninstallerImage(prefix, trailing, lookup)) return Corrupt(tformat::kTrailingBytesRead);
  info.uninstaller_image = std::move(prefix);
  // Taken from the member, because `prefix` has been moved from by now.
  info.uninstaller_image_size = info.uninstaller_image.size();
  return {};
}

PayloadLoadResult LoadPayload(HANDLE own_file, const PayloadLoadOptions& options) {
  ConfigurationStream stream;
  if (PayloadLoadResult result = UnpackConfigurationBlock(own_file, stream); !result.ok()) return result;
  if (PayloadLoadResult result = ReadConfigurationRecord(stream, options); !result.ok()) return result;
  return CheckImage(own_file);
}

}  // namespace tess
