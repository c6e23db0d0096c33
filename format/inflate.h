// zlib inflation of the configuration block (lenient: damage is left to the
// checksum) and of archive blocks (strict).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "format/checksum.h"

namespace tformat {

// (input bytes consumed, total input bytes, output bytes produced x 8);
// returning true aborts the inflation.
using InflateProgress = std::function<bool(uint64_t consumed, uint64_t total, uint64_t producedBits)>;

struct InflateOptions {
  InflateProgress progress;  // called after a piece, when more than 200 ms passed
  // Milliseconds from a steady clock; replaceable so progress pacing can be tested.
  std::function<uint64_t()> clockMs;
};

// Pieces of 16384 input bytes into a 16384-byte window. Only a stream error
// (and an empty input, or a failed set-up) fails; a data error ends the work
// on the current piece and what was produced stays. Output replaces nothing:
// it is returned in `out`. With `checksum`, every byte produced is added to
// it while its window is still in cache.
bool InflateLenient(std::span<const uint8_t> in, std::vector<uint8_t>& out,
                    const InflateOptions& options = {}, ChecksumAccumulator* checksum = nullptr);

// Whole block: any zlib error, an empty input or a stream that does not reach
// its end fails. Output is appended to `out`.
bool InflateStrict(std::span<const uint8_t> in, std::vector<uint8_t>& out);

// One zlib stream inflated as its input arrives and as room for its output is
// given, so that a stream of any length needs only the memory of its pieces.
class StreamInflater {
 public:
  enum class Status {
    kMore,   // more input (when `in` was used up) or more room (when `out` is full)
    kEnd,    // the stream's end
    kError,  // damaged, or zlib could not be set up
  };

  StreamInflater();
  ~StreamInflater();
  StreamInflater(const StreamInflater&) = delete;
  StreamInflater& operator=(const StreamInflater&) = delete;

  // Before each new stream.
  void Reset();
  // Inflates from `in`, which is advanced past the bytes used, into `out`;
  // `produced` tells how many bytes of `out` were written.
  Status Inflate(std::span<const uint8_t>& in, std::span<uint8_t> out, size_t& produced);

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
};

}  // namespace tformat
