// Every input ends in a configuration or a corruption code. The first byte
// chooses what the rest is: a configuration stream, or a whole ".setup"
// section whose configuration block is decoded and read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "format/checksum.h"
#include "format/config_block.h"
#include "format/config_fields.h"
#include "format/config_reader.h"
#include "format/payload_header.h"

namespace {

void Check(int code, const tformat::InstallerConfig& config) {
  if (code < 0) std::abort();
  if (code == 0) (void)tformat::ListConfigFields(config);
}

void ReadStream(std::span<const uint8_t> stream, bool adjust) {
  tformat::InstallerConfig config;
  tformat::ConfigReadOptions options;
  options.applyAdjustments = adjust;
  options.silentMode = adjust;
  Check(tformat::ReadConfiguration(stream, config, options), config);
}

// As the engine reads: the stream shared with the record, its checksum summed
// while inflating (which must equal the sum over the whole stream).
void ReadDecoded(std::vector<uint8_t> stream, uint32_t streamChecksum, uint32_t expected) {
  if (streamChecksum != tformat::ConfigChecksum(stream.data(), stream.size())) std::abort();
  tformat::InstallerConfig config;
  tformat::ConfigReadOptions options;
  options.silentMode = true;
  options.expectedChecksum = expected;
  options.streamChecksum = streamChecksum;
  Check(tformat::ReadConfiguration(std::make_shared<const std::vector<uint8_t>>(std::move(stream)), config, options),
        config);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  if ((data[0] & 1) == 0) {
    ReadStream(rest, (data[0] & 2) != 0);
    return 0;
  }
  const auto parsed = tformat::ParsePayloadHeader(rest);
  if (parsed.status != tformat::HeaderStatus::Ok) return 0;
  std::vector<uint8_t> stream;
  uint32_t streamChecksum = 0;
  if (tformat::DecodeConfigBlock(tformat::ConfigBlockBytes(rest, parsed.header), parsed.header, stream, {},
                                 &streamChecksum) != 0) {
    return 0;
  }
  ReadDecoded(std::move(stream), streamChecksum, parsed.header.ConfigChecksum);
  return 0;
}
