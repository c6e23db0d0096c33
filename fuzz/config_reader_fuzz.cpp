// Every input ends in a configuration or a corruption code. The first byte
// chooses what the rest is: a configuration stream, or a whole ".setup"
// section whose configuration block is decoded and read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "format/config_block.h"
#include "format/config_fields.h"
#include "format/config_reader.h"
#include "format/payload_header.h"

namespace {

void ReadStream(std::span<const uint8_t> stream, bool adjust, std::optional<uint32_t> checksum) {
  tformat::InstallerConfig config;
  tformat::ConfigReadOptions options;
  options.applyAdjustments = adjust;
  options.silentMode = adjust;
  options.expectedChecksum = checksum;
  const int code = tformat::ReadConfiguration(stream, config, options);
  if (code < 0) std::abort();
  if (code == 0) (void)tformat::ListConfigFields(config);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  if ((data[0] & 1) == 0) {
    ReadStream(rest, (data[0] & 2) != 0, std::nullopt);
    return 0;
  }
  const auto parsed = tformat::ParsePayloadHeader(rest);
  if (parsed.status != tformat::HeaderStatus::Ok) return 0;
  std::vector<uint8_t> stream;
  if (tformat::DecodeConfigBlock(tformat::ConfigBlockBytes(rest, parsed.header), parsed.header, stream) != 0) {
    return 0;
  }
  ReadStream(stream, true, parsed.header.ConfigChecksum);
  return 0;
}
