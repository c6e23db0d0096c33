/*
 * Compresses a block with the library chosen in the settings, or copies it unchanged when
 * compression is off. Whether libdeflate can be chosen is fixed at build time by a macro. Without
 * it, enabled compression goes through tformat::Deflate whatever compressor the settings name.
 */
#include "builder/block_compressor.h"

#include "format/deflate.h"

#ifndef TESSARINE_HAVE_LIBDEFLATE
// A build that does not define the macro gets zlib only.
#define TESSARINE_HAVE_LIBDEFLATE 0
#endif

#if TESSARINE_HAVE_LIBDEFLATE
#include <libdeflate.h>

#include <memory>
#endif

namespace tbuild {

bool LibdeflateAvailable() { return TESSARINE_HAVE_LIBDEFLATE != 0; }

Compressor DefaultCompressor() {
  return LibdeflateAvailable() ? Compressor::Libdeflate : Compressor::Zlib;
}

const char* CompressorName(Compressor c) { return c == Compressor::Zlib ? "zlib" : "libdeflate"; }

int MaxLevel(Compressor c) { return c == Compressor::Zlib ? 9 : 12; }

namespace {

#if TESSARINE_HAVE_LIBDEFLATE
struct LibdeflateFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

bool CompressLibdeflate(std::span<const uint8_t> in, int level, std::vector<uint8_t>& out) {
  // One compressor per thread and level: allocating one costs more than a small block.
  thread_local std::unique_ptr<libdeflate_compressor, LibdeflateFree> compressor;
  thread_local int compressorLevel = -1;
  // A failed allocation leaves the pointer null, so the next call tries again even though the
  // level was recorded.
  if (!compressor || compressorLevel != level) {
    compressor.reset(libdeflate_alloc_compressor(level));
    compressorLevel = level;
    if (!compressor) return false;
  }
  // Sized for the worst case, then cut to the real length; libdeflate returns 0 when the output
  // does not fit.
  out.resize(libdeflate_zlib_compress_bound(compressor.get(), in.size()));
  size_t n = libdeflate_zlib_compress(compressor.get(), in.data(), in.size(), out.data(), out.size());
  if (n == 0) return false;
  out.resize(n);
  return true;
}
#endif

}  // namespace

bool CompressBlock(std::span<const uint8_t> in, const CompressionSettings& settings,
                   std::vector<uint8_t>& out) {
  out.clear();
  if (!settings.enabled) {
    out.assign(in.begin(), in.end());
    return true;
  }
#if TESSARINE_HAVE_LIBDEFLATE
  if (settings.compressor == Compressor::Libdeflate) {
    return CompressLibdeflate(in, settings.level, out);
  }
#endif
  tformat::DeflateOptions options;
  options.level = settings.level;
  return tformat::Deflate(in, out, options);
}

}  // namespace tbuild
