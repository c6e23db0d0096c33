// The stored configuration block: a zlib stream of the configuration, masked
// with its checksum or enciphered with the payload key.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "format/deflate.h"
#include "format/inflate.h"
#include "format/payload_header.h"

namespace tformat {

// XOR of every whole little-endian word with `checksum`, then of a 1..3 byte
// tail with the checksum's lowest bytes, lowest first. Its own inverse.
void MaskConfigBlock(std::span<uint8_t> block, uint32_t checksum);

// Unmasks or deciphers, then inflates into `stream`. Returns 0 or 47. The
// checksum (25) is checked by the reader after DialogPosition; with
// `streamChecksum` it is computed here, while inflating, for the reader to
// compare instead of summing the stream again.
int DecodeConfigBlock(std::span<const uint8_t> stored, const PayloadHeader& header,
                      std::vector<uint8_t>& stream, const InflateOptions& options = {},
                      uint32_t* streamChecksum = nullptr);

struct EncodedConfigBlock {
  std::vector<uint8_t> stored;  // the block as the section holds it
  uint32_t checksum = 0;        // for the header: checksum of the stream
};

// The builder's side: compress, then mask, or encipher when `key` is given.
bool EncodeConfigBlock(std::span<const uint8_t> stream, const std::optional<std::array<uint8_t, 8>>& key,
                       EncodedConfigBlock& out, const DeflateOptions& options = {});

}  // namespace tformat
