/*
 * Finishes a zlib stream by hand. DeflateOpen leaves the compressed data open on a byte boundary,
 * so its size is known before the gap is computed, and the closing bytes can then be appended as
 * plain bytes. The checksum is taken over the inflated bytes, zeros included, and masking comes
 * last because it needs that checksum.
 */
#include "builder/aligned_config_block.h"

#include <vector>

#include <zlib.h>

#include "format/checksum.h"

namespace tbuild {
namespace {

// The stream compressed up to a sync flush: byte-aligned, not yet final.
bool DeflateOpen(std::span<const uint8_t> in, int level, std::vector<uint8_t>& out) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  out.resize(deflateBound(&z, in.size()) + 16);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = uInt(in.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  int rc = deflate(&z, Z_SYNC_FLUSH);
  // Z_OK, not Z_STREAM_END, is the good result here, since a sync flush does not end the stream.
  bool ok = rc == Z_OK && z.avail_in == 0;
  out.resize(z.total_out);
  deflateEnd(&z);
  return ok;
}

}  // namespace

bool EncodeAlignedConfigBlock(std::span<const uint8_t> stream, uint64_t before, uint64_t after,
                              uint32_t alignment, int level, tformat::EncodedConfigBlock& out) {
  std::vector<uint8_t> block;
  if (alignment == 0 || alignment > 0x10000 || !DeflateOpen(stream, level, block)) return false;
  // Final stored block: 1 header byte, LEN, NLEN, K bytes; then the Adler-32.
  constexpr uint64_t kOverhead = 1 + 4 + 4;
  uint64_t minimal = before + block.size() + kOverhead + after;
  // With alignment 512 and minimal 1300, the remainder is 276 and padding is 236. The outer modulo
  // turns a full 512 into 0 when minimal is already a multiple.
  uint64_t padding = (alignment - minimal % alignment) % alignment;
  if (padding > 0xFFFF) return false;
  uint16_t len = uint16_t(padding);
  // 0x01 marks a final block of type stored; LEN and its complement follow, low byte first.
  block.insert(block.end(), {0x01, uint8_t(len), uint8_t(len >> 8), uint8_t(~len), uint8_t(~len >> 8)});
  block.insert(block.end(), len, 0);

  std::vector<uint8_t> inflated(stream.begin(), stream.end());
  inflated.insert(inflated.end(), len, 0);
  uLong adler = adler32(adler32(0, nullptr, 0), inflated.data(), uInt(inflated.size()));
  // The zlib trailer is big-endian, unlike LEN above.
  block.insert(block.end(), {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8), uint8_t(adler)});

  out.checksum = tformat::ConfigChecksum(inflated.data(), inflated.size());
  tformat::MaskConfigBlock(block, out.checksum);
  out.stored = std::move(block);
  return true;
}

}  // namespace tbuild
