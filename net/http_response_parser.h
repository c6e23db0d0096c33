// Reads an HTTP/1.1 answer from bytes as they arrive: the status line, the
// header lines, interim 1xx answers (skipped), and the body by length,
// chunked or until the connection ends. Portable (fuzzed natively); every
// limit overrun ends the answer with its own code.
#pragma once

#include "net/http_client.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tess::net {

class HttpResponseParser {
 public:
  enum class Step { kMore, kComplete, kFailed };

  // `no_body`: the answer to a HEAD request, which carries none.
  explicit HttpResponseParser(std::size_t max_body_bytes = kMaxBodyBytes, bool no_body = false)
      : max_body_(max_body_bytes), no_body_(no_body) {}

  Step Feed(std::string_view bytes);
  // The connection ended: complete for a body that runs until then.
  Step Finish();

  int status() const { return status_; }
  int error() const { return error_; }  // an HttpClientCode once failed
  const std::string& body() const { return body_; }
  // The value of the final answer's header `lower_case_name`; empty when missing.
  std::string_view Header(std::string_view lower_case_name) const;

 private:
  enum class State { kStatusLine, kHeaders, kLength, kChunkSize, kChunkData, kChunkEnd, kToClose, kDone, kFailed };

  Step Fail(int code);
  Step Run();
  // Takes one line from pending_ (without its CR LF); false when none is complete yet.
  bool TakeLine(std::string& line);
  bool StatusLine(const std::string& line);
  void HeaderLine(const std::string& line);
  Step StartBody();
  bool AppendBody(std::string_view bytes);

  std::size_t max_body_;
  bool no_body_;
  State state_ = State::kStatusLine;
  std::string pending_;
  std::size_t pending_start_ = 0;
  int status_ = 0;
  int error_ = 0;
  int header_lines_ = 0;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::size_t remaining_ = 0;  // of the length-delimited body or the current chunk
  std::string body_;
};

}  // namespace tess::net
