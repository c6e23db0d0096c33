// Fuzz target for the HTTP answer reader (portable, builds natively): any
// bytes, fed in portions the input itself chooses, end in a complete answer,
// a failure with a client code, or a need for more, never beyond the body
// limit; and the answer read whole reads the same.
#include "net/http_response_parser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  using tess::net::HttpResponseParser;
  const size_t portion = data[0] % 64 + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  constexpr size_t kLimit = 4096;

  HttpResponseParser split(kLimit);
  HttpResponseParser::Step step = HttpResponseParser::Step::kMore;
  for (size_t at = 0; at < bytes.size() && step == HttpResponseParser::Step::kMore; at += portion)
    step = split.Feed(bytes.substr(at, portion));
  if (step == HttpResponseParser::Step::kMore) step = split.Finish();

  HttpResponseParser whole(kLimit);
  HttpResponseParser::Step whole_step = whole.Feed(bytes);
  if (whole_step == HttpResponseParser::Step::kMore) whole_step = whole.Finish();

  if (split.body().size() > kLimit || step == HttpResponseParser::Step::kMore) std::abort();
  if (step != whole_step || split.status() != whole.status() || split.body() != whole.body() ||
      split.error() != whole.error())
    std::abort();
  if (step == HttpResponseParser::Step::kFailed && (split.error() < 1000 || split.error() > 1100)) std::abort();
  if (step == HttpResponseParser::Step::kComplete && (split.status() < 200 || split.status() > 999)) std::abort();
  return 0;
}
