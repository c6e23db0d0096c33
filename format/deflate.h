// zlib compression for the builder: the configuration block and each archive
// block are independent zlib streams, so blocks can be compressed in parallel
// with the same bytes as one after another.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tformat {

struct DeflateOptions {
  int level = 9;     // 0..9
  int memLevel = 9;  // 1..9; 9 gives slightly smaller output than zlib's default 8
};

// A complete zlib stream (header and check value) of `in`; false only on a zlib failure.
bool Deflate(std::span<const uint8_t> in, std::vector<uint8_t>& out,
             const DeflateOptions& options = {});

}  // namespace tformat
