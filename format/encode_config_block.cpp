// The builder's side of the configuration block, apart from the decoder so
// that the engine's link leaves out zlib's compressor.
#include "format/config_block.h"

#include <utility>

#include "format/blowfish.h"
#include "format/checksum.h"

namespace tformat {

bool EncodeConfigBlock(std::span<const uint8_t> stream, const std::optional<std::array<uint8_t, 8>>& key,
                       EncodedConfigBlock& out, const DeflateOptions& options) {
  std::vector<uint8_t> compressed;
  if (!Deflate(stream, compressed, options)) return false;
  out.checksum = ConfigChecksum(stream.data(), stream.size());
  if (key) {
    Blowfish cipher;
    cipher.SetPayloadKey(*key);
    out.stored = cipher.Encipher(compressed);
  } else {
    MaskConfigBlock(compressed, out.checksum);
    out.stored = std::move(compressed);
  }
  return true;
}

}  // namespace tformat
