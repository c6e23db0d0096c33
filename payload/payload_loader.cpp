#include "payload/payload_loader.h"

#include "app/exit_procedures.h"
#include "app/run_settings.h"
#include "format/config_block.h"
#include "format/config_reader.h"
#include "format/corruption.h"
#include "format/payload_header.h"
#include "format/pe_image.h"
#include "payload/config_hooks.h"
#include "payload/corruption_failure.h"
#include "payload/installer_config.h"
#include "payload/special_folders.h"

#include <span>

namespace tess {
namespace {

constexpr uint32_t kHighVerifyImage = 0x1;

// The readable bytes of the program's own mapping from `at` on.
std::span<const uint8_t> MappedFrom(const uint8_t* at) {
  MEMORY_BASIC_INFORMATION info{};
  if (VirtualQuery(at, &info, sizeof info) != sizeof info || info.State != MEM_COMMIT) return {};
  const auto* end = static_cast<const uint8_t*>(info.BaseAddress) + info.RegionSize;
  return {at, size_t(end - at)};
}

bool ReadAt(HANDLE file, uint64_t offset, size_t size, std::vector<uint8_t>& out) {
  out.resize(size);
  LARGE_INTEGER pos;
  pos.QuadPart = LONGLONG(offset);
  if (!SetFilePointerEx(file, pos, nullptr, FILE_BEGIN)) return false;
  for (size_t done = 0; done < size;) {
    DWORD got = 0;
    const DWORD want = DWORD(std::min<size_t>(size - done, 1u << 24));
    if (!ReadFile(file, out.data() + done, want, &got, nullptr) || got == 0) return false;
    done += got;
  }
  return true;
}

[[noreturn]] void NoInstallationData() {
  FatalMessage(
      L"This program performs installations and uninstallations.\r\nThere is no installation data "
      L"present.\r\nNo uninstallation parameters were specified.\r\n\r\nYou should not delete this "
      L"program or execute it directly.");
}

[[noreturn]] void VersionMismatch(const std::string& found) {
  const std::wstring name = kProgramDisplayNameW;
  FatalMessage(L"The installer version (37.0.5) does not match the version of " + name + L" (" +
               std::wstring(found.begin(), found.end()) + L").  Close all applications and reinstall " +
               name + L".");
}

tformat::SetupLookup& Lookup() {
  static tformat::SetupLookup lookup;
  return lookup;
}

}  // namespace

ConfigurationStream UnpackConfigurationBlock(HANDLE own_file) {
  const auto* base = reinterpret_cast<const uint8_t*>(GetModuleHandleW(nullptr));
  tformat::SetupLookup& lookup = Lookup();
  lookup = tformat::FindSetupSection(MappedFrom(base));
  if (lookup.status == tformat::SetupLookupStatus::Missing) NoInstallationData();
  if (lookup.status == tformat::SetupLookupStatus::Corrupt) CorruptionFailure(lookup.corruption);
  const tformat::PeSection& section = lookup.Section();
  LARGE_INTEGER pos;
  pos.QuadPart = section.PointerToRawData;
  if (!SetFilePointerEx(own_file, pos, nullptr, FILE_BEGIN)) CorruptionFailure(tformat::kSetupSeekFailed);

  const std::span<const uint8_t> mapped = MappedFrom(base + section.VirtualAddress);
  const tformat::HeaderParse parse = tformat::ParsePayloadHeader(mapped);
  if (parse.status == tformat::HeaderStatus::VersionMismatch) VersionMismatch(parse.header.Version);
  if (parse.status == tformat::HeaderStatus::Corrupt) CorruptionFailure(parse.corruption);
  const tformat::PayloadHeader& header = parse.header;

  PayloadInfo& info = Payload();
  info.product_flags2 = header.ProductFlags2;
  info.block_table = header.BlockTable;
  info.cipher_key = header.CipherKey;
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
    CorruptionFailure(tformat::kConfigInflate);
  return {std::make_shared<const std::vector<uint8_t>>(std::move(stream)), checksum};
}

void ReadConfigurationRecord(const ConfigurationStream& stream) {
  tformat::ConfigReadOptions options;
  options.silentMode = Settings().silent_mode;
  if (Settings().has_product_name) options.productName = U16(Settings().product_name);
  options.expectedChecksum = Payload().config_checksum;
  options.streamChecksum = stream.checksum;
  options.windowsFolder = U16(WindowsFolder());
  EngineConfigHooks hooks;
  const int code = tformat::ReadConfiguration(stream.bytes, Config(), options, &hooks);
  if (code != 0) CorruptionFailure(code);
  CurrentLanguage() = Config().DefaultLanguage;
}

void CheckImage(HANDLE own_file) {
  const tformat::SetupLookup& lookup = Lookup();
  const tformat::PeSection& section = lookup.Section();
  std::vector<uint8_t> prefix;
  if (!ReadAt(own_file, 0, section.PointerToRawData, prefix)) CorruptionFailure(tformat::kImagePrefixRead);
  PayloadInfo& info = Payload();
  if ((Config().ProductFlagsHigh & kHighVerifyImage) &&
      tformat::ImageChecksum(prefix, lookup.layout.PeOffset) != info.image_checksum)
    CorruptionFailure(tformat::kImageChecksum);

  LARGE_INTEGER file_size{};
  GetFileSizeEx(own_file, &file_size);
  if (!(info.product_flags2 & tformat::kFlags2UninstallerImage)) {
    info.uninstaller_image_size = uint64_t(file_size.QuadPart);
    return;
  }
  const int64_t after = int64_t(section.PointerToRawData) + section.SizeOfRawData;
  std::vector<uint8_t> trailing;
  if (file_size.QuadPart > after && !ReadAt(own_file, uint64_t(after), size_t(file_size.QuadPart - after), trailing))
    CorruptionFailure(tformat::kTrailingBytesRead);
  if (!tformat::DeriveUninstallerImage(prefix, trailing, lookup)) CorruptionFailure(tformat::kTrailingBytesRead);
  info.uninstaller_image = std::move(prefix);
  info.uninstaller_image_size = info.uninstaller_image.size();
}

void LoadPayload(HANDLE own_file) {
  ReadConfigurationRecord(UnpackConfigurationBlock(own_file));
  CheckImage(own_file);
}

}  // namespace tess
