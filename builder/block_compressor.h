// Compression of one archive block into a complete zlib stream, with zlib or,
// where the build has it, libdeflate (smaller streams, faster).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tbuild {

enum class Compressor { Zlib, Libdeflate };

struct CompressionSettings {
  bool enabled = true;  // off: blocks are stored as they are
  Compressor compressor = Compressor::Zlib;
  int level = 9;  // zlib 1..9, libdeflate 1..12
};

bool LibdeflateAvailable();
Compressor DefaultCompressor();
const char* CompressorName(Compressor c);
int MaxLevel(Compressor c);

// Returns false only when the library fails.
bool CompressBlock(std::span<const uint8_t> in, const CompressionSettings& settings,
                   std::vector<uint8_t>& out);

}  // namespace tbuild
