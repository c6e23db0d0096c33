/*
 * Wraps one zlib stream guard in three ways of inflating. The lenient function feeds the input in
 * pieces and carries on after a data error, the strict one succeeds only when zlib reports the
 * stream's end. The class keeps its zlib state between calls, while the caller's spans carry the
 * positions in input and output. It needs a reset between streams, because the state of the last
 * one stays in place.
 */
#include "format/inflate.h"

#include <zlib.h>

#include <chrono>

namespace tformat {
namespace {

constexpr size_t kPiece = 16384;
constexpr size_t kWindow = 16384;

uint64_t SteadyMs() {
  using namespace std::chrono;
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Owns a z_stream set up for inflation.
class InflateStream {
 public:
  // zlib refuses the set-up when the major version or the structure size differs from its own, so
  // the outcome is kept and must be asked for before any use.
  InflateStream() { ok_ = inflateInit_(&z_, "1.2.11", int(sizeof(z_stream))) == Z_OK; }
  ~InflateStream() {
    if (ok_) inflateEnd(&z_);
  }
  // zlib's internal state is tied to this one z_stream, and a copy would release it a second time.
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;
  bool Ok() const { return ok_; }
  z_stream* operator->() { return &z_; }
  z_stream* get() { return &z_; }

 private:
  z_stream z_{};
  bool ok_ = false;
};

}  // namespace

bool InflateLenient(std::span<const uint8_t> in, std::vector<uint8_t>& out,
                    const InflateOptions& options, ChecksumAccumulator* checksum) {
  out.clear();
  if (in.empty()) return false;
  out.reserve(in.size() * 3 + 1024);
  InflateStream z;
  if (!z.Ok()) return false;
  const auto clock = options.clockMs ? options.clockMs : SteadyMs;
  uint64_t lastCall = options.progress ? clock() : 0;
  uint8_t window[kWindow];
  for (size_t offset = 0; offset < in.size(); offset += kPiece) {
    const size_t piece = std::min(kPiece, in.size() - offset);
    z->next_in = const_cast<Bytef*>(in.data() + offset);
    z->avail_in = uInt(piece);
    // A full window may mean that zlib still holds output for this piece, so it is asked again. If
    // the window was filled exactly and nothing is left, the next call gives Z_BUF_ERROR with no
    // bytes and the loop ends.
    do {
      z->next_out = window;
      z->avail_out = uInt(kWindow);
      const int status = inflate(z.get(), Z_NO_FLUSH);
      if (status == Z_STREAM_ERROR) return false;
      const size_t produced = kWindow - z->avail_out;
      out.insert(out.end(), window, window + produced);
      if (checksum) checksum->Add({window, produced});
      // Other statuses end this piece; damage is caught by the checksum.
      if (status != Z_OK) break;
    } while (z->avail_out == 0);
    if (options.progress) {
      const uint64_t now = clock();
      // Pacing is tested between pieces, so a quick inflation may report nothing and a final call
      // at the full size is not guaranteed.
      if (now - lastCall > 200) {
        lastCall = now;
        if (options.progress(offset + piece, in.size(), uint64_t(out.size()) * 8)) return false;
      }
    }
  }
  return true;
}

bool InflateStrict(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  if (in.empty()) return false;
  InflateStream z;
  if (!z.Ok()) return false;
  z->next_in = const_cast<Bytef*>(in.data());
  z->avail_in = uInt(in.size());
  uint8_t window[kWindow];
  for (;;) {
    z->next_out = window;
    z->avail_out = uInt(kWindow);
    const int status = inflate(z.get(), Z_NO_FLUSH);
    // Stored before the status is looked at, since the call that reaches the end usually delivers
    // bytes too. A failure therefore leaves partial output behind.
    out.insert(out.end(), window, window + (kWindow - z->avail_out));
    if (status == Z_STREAM_END) return true;
    if (status != Z_OK) return false;  // includes running out of input before the end
  }
}

struct StreamInflater::Stream {
  InflateStream z;
  bool started = false;  // whether anything was inflated since the last reset
};

StreamInflater::StreamInflater() : stream_(std::make_unique<Stream>()) {}
// Defined here because Stream is an incomplete type in the header and unique_ptr needs the whole
// type to delete it.
StreamInflater::~StreamInflater() = default;

void StreamInflater::Reset() {
  // inflateReset keeps the memory zlib has allocated. A stream that has not been used is already
  // at its start.
  if (stream_->started && stream_->z.Ok()) inflateReset(stream_->z.get());
  stream_->started = false;
}

StreamInflater::Status StreamInflater::Inflate(std::span<const uint8_t>& in, std::span<uint8_t> out,
                                               size_t& produced) {
  produced = 0;
  InflateStream& z = stream_->z;
  if (!z.Ok()) return Status::kError;
  stream_->started = true;
  // The pointers are set anew on each call, so the caller may use other buffers next time; zlib
  // keeps the history it needs itself.
  z->next_in = const_cast<Bytef*>(in.data());
  z->avail_in = uInt(in.size());
  z->next_out = out.data();
  z->avail_out = uInt(out.size());
  const int status = inflate(z.get(), Z_NO_FLUSH);
  in = in.subspan(in.size() - z->avail_in);
  produced = out.size() - z->avail_out;
  if (status == Z_STREAM_END) return Status::kEnd;
  // No progress means the input is used up or the output is full.
  if (status == Z_OK || status == Z_BUF_ERROR) return Status::kMore;
  return Status::kError;
}

}  // namespace tformat
