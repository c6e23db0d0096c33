/*
 * Turns a stored configuration block back into the configuration stream. The bytes are copied,
 * unmasked or deciphered as the header says, and inflated, so a failed decipher ends in the same
 * inflate error code as damaged data.
 */
#include "format/config_block.h"

#include "format/blowfish.h"
#include "format/corruption.h"
#include "format/stream_reader.h"

namespace tformat {

void MaskConfigBlock(std::span<uint8_t> block, uint32_t checksum) {
  size_t i = 0;
  for (; i + 4 <= block.size(); i += 4) StoreU32(&block[i], LoadU32(&block[i]) ^ checksum);
  // Tail byte k takes checksum bits 8k to 8k+7: with checksum 0x11223344, a two-byte tail is XORed
  // with 0x44, then 0x33.
  for (size_t k = 0; i < block.size(); ++i, ++k) block[i] ^= uint8_t(checksum >> (8 * k));
}

int DecodeConfigBlock(std::span<const uint8_t> stored, const PayloadHeader& header,
                      std::vector<uint8_t>& stream, const InflateOptions& options,
                      uint32_t* streamChecksum) {
  std::vector<uint8_t> block(stored.begin(), stored.end());
  if (header.Enciphered()) {
    Blowfish cipher;
    const auto key = header.CipherKey.value_or(std::array<uint8_t, 8>{});
    cipher.SetPayloadKey(key);
    cipher.Decipher(block);  // a failure leaves it empty, which does not inflate
  } else {
    MaskConfigBlock(block, header.ConfigChecksum);
  }
  ChecksumAccumulator sum;
  const bool inflated = InflateLenient(block, stream, options, streamChecksum ? &sum : nullptr);
  if (streamChecksum) *streamChecksum = sum.Result();
  return inflated ? kOk : kConfigInflate;
}

}  // namespace tformat
