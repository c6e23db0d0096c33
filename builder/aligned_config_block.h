// A masked configuration block padded so that the whole payload fills its
// section exactly, for setups whose archive is read from the end of the file
// (nothing may follow the archive, so the section cannot be padded after it).
//
// The zlib stream is flushed to a byte boundary and ended by a stored block of
// zero bytes, sized to the gap. The padding is part of the inflated stream
// (after the end marker, which the reader ignores) and so is covered by the
// configuration checksum like every other byte.
#pragma once

#include <cstdint>
#include <span>

#include "format/config_block.h"

namespace tbuild {

// `before` and `after` are the payload bytes around the block (header, archive);
// the block is sized so that before + block + after is a multiple of `alignment`.
// False when zlib fails or the gap cannot be filled (alignment above 64 KiB).
bool EncodeAlignedConfigBlock(std::span<const uint8_t> stream, uint64_t before, uint64_t after,
                              uint32_t alignment, int level, tformat::EncodedConfigBlock& out);

}  // namespace tbuild
