/*
 * Compresses a buffer in one call, appending to the output and restoring its old length if
 * compression fails.
 */
#include "format/deflate.h"

#include <zlib.h>

namespace tformat {

bool Deflate(std::span<const uint8_t> in, std::vector<uint8_t>& out, const DeflateOptions& options) {
  z_stream z{};
  if (deflateInit2(&z, options.level, Z_DEFLATED, 15, options.memLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
    return false;
  }
  const size_t start = out.size();
  out.resize(start + deflateBound(&z, uLong(in.size())));
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = uInt(in.size());
  z.next_out = out.data() + start;
  z.avail_out = uInt(out.size() - start);
  // deflateBound reserved enough room for a single finishing call, so any status but Z_STREAM_END
  // is a failure.
  const int status = deflate(&z, Z_FINISH);
  out.resize(start + z.total_out);
  deflateEnd(&z);
  if (status != Z_STREAM_END) {
    out.resize(start);
    return false;
  }
  return true;
}

}  // namespace tformat
