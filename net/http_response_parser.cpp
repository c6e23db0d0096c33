/*
 * Turns the bytes of an HTTP answer into a status, headers and a body with a state machine that
 * can stop at any byte and go on with the next portion. Feed appends to pending_ and calls Run,
 * which takes lines for the head and the chunk framing and counted bytes for the data until it
 * needs more or the answer ends. StartBody chooses the body's form once the blank line closes a
 * final head. The caller must call Finish when the connection ends, since only that completes a
 * body without a length. Done and failed are final states.
 */
#include "net/http_response_parser.h"

#include <algorithm>
#include <cctype>

namespace tess::net {
namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The prefix must be lower case, as only the text's characters are lowered. The size test comes
// first because std::equal reads as many characters from the text as the prefix has.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// HeaderLine stores names in lower case, so an exact comparison is enough. The returned view
// points into headers_ and ends with the next change to it.
std::string_view HttpResponseParser::Header(std::string_view lower_case_name) const {
  for (const auto& [name, value] : headers_)
    if (name == lower_case_name) return value;
  return {};
}

HttpResponseParser::Step HttpResponseParser::Fail(int code) {
  state_ = State::kFailed;
  error_ = code;
  return Step::kFailed;
}

// A line ends at LF, with one CR before it dropped. The comparison with pending_start_ keeps an
// empty line from looking back into bytes already read. Without an LF nothing moves, so the next
// portion continues the same line.
bool HttpResponseParser::TakeLine(std::string& line) {
  const size_t end = pending_.find('\n', pending_start_);
  if (end == std::string::npos) return false;
  size_t stop = end;
  if (stop > pending_start_ && pending_[stop - 1] == '\r') --stop;
  line.assign(pending_, pending_start_, stop - pending_start_);
  pending_start_ = end + 1;
  return true;
}

bool HttpResponseParser::StatusLine(const std::string& line) {
  // "HTTP/1.1 200 OK": the version, a space, three digits.
  if (!line.starts_with("HTTP/")) return false;
  // In "HTTP/1.1 200 OK" the space is at 8 and the digits at 9 to 11, so at least 12 characters
  // are needed. "HTTP/1.1 2000" is refused, because position 12 must be a space or the end.
  const size_t space = line.find(' ');
  if (space == std::string::npos || line.size() < space + 4) return false;
  int status = 0;
  for (size_t i = space + 1; i < space + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
    status = status * 10 + (line[i] - '0');
  }
  if (line.size() > space + 4 && line[space + 4] != ' ') return false;
  if (status < 100) return false;
  status_ = status;
  // Headers of an interim answer must not count for the one that follows it.
  headers_.clear();
  return true;
}

void HttpResponseParser::HeaderLine(const std::string& line) {
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return;
  const std::string_view raw_name = Trim(std::string_view(line).substr(0, colon));
  if (raw_name.empty()) return;
  std::string name(raw_name);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  std::string value(Trim(std::string_view(line).substr(colon + 1)));
  // A repeated name replaces the earlier value, so the last one wins.
  for (auto& header : headers_) {
    if (header.first == name) {
      header.second = std::move(value);
      return;
    }
  }
  headers_.emplace_back(std::move(name), std::move(value));
}

bool HttpResponseParser::AppendBody(std::string_view bytes) {
  // body_ never grows past max_body_, so the subtraction cannot wrap. A part that does not fit is
  // refused whole.
  if (bytes.size() > max_body_ - body_.size()) return false;
  body_.append(bytes);
  return true;
}

HttpResponseParser::Step HttpResponseParser::StartBody() {
  if (no_body_ || status_ == 204 || status_ == 304) {
    state_ = State::kDone;
    return Step::kComplete;
  }
  // Chunked framing is tested first and so overrides a Content-Length in the same head.
  if (StartsWithNoCase(Header("transfer-encoding"), "chunked")) {
    state_ = State::kChunkSize;
    return Step::kMore;
  }
  const std::string_view length = Header("content-length");
  if (!length.empty() && length[0] >= '0' && length[0] <= '9') {
    size_t value = 0;
    for (const char c : length) {
      if (c < '0' || c > '9') break;
      value = value * 10 + size_t(c - '0');
      // Testing after each digit stops a long number early: with a limit of 4096, "40960" fails at
      // its fifth digit.
      if (value > max_body_) return Fail(kHttpBodyTooLarge);
    }
    remaining_ = value;
    state_ = value == 0 ? State::kDone : State::kLength;
    return value == 0 ? Step::kComplete : Step::kMore;
  }
  // With no length that starts with a digit, the body runs until Finish.
  state_ = State::kToClose;
  return Step::kMore;
}

HttpResponseParser::Step HttpResponseParser::Run() {
  std::string line;
  for (;;) {
    const std::string_view unread = std::string_view(pending_).substr(pending_start_);
    switch (state_) {
      case State::kStatusLine:
      case State::kHeaders:
      case State::kChunkSize:
      case State::kChunkEnd:
        // The limit test on an unfinished line allows one extra byte, because a line of exactly
        // 8192 bytes may already have its CR here while its LF is still to come.
        if (!TakeLine(line)) {
          // No line end yet: a line that is already too long never will be.
          if (unread.size() > kMaxHeaderLineBytes + 1)
            return Fail(state_ == State::kStatusLine || state_ == State::kHeaders ? kHttpHeaderLineTooLong
                                                                                   : kHttpBadChunk);
          return Step::kMore;
        }
        if (line.size() > kMaxHeaderLineBytes) return Fail(kHttpHeaderLineTooLong);
        if (state_ == State::kStatusLine) {
          if (!StatusLine(line)) return Fail(kHttpBadStatusLine);
          state_ = State::kHeaders;
        } else if (state_ == State::kHeaders) {
          if (!line.empty()) {
            // The count is not reset between interim and final answers, so the 100 lines cover
            // them all together.
            if (++header_lines_ > kMaxHeaderLines) return Fail(kHttpTooManyHeaderLines);
            HeaderLine(line);
            break;
          }
          // Interim answers (100 Continue, 103 Early Hints...) precede the real one.
          if (status_ < 200) {
            state_ = State::kStatusLine;
            break;
          }
          // On kMore the loop goes on, so body bytes that came with the head are read in the same
          // call.
          if (const Step step = StartBody(); step != Step::kMore) return step;
        } else if (state_ == State::kChunkSize) {
          // "1a;x" gives 1, then 26, and stops at the semicolon; what follows is ignored.
          size_t size = 0;
          size_t digits = 0;
          for (; digits < line.size() && HexDigit(line[digits]) >= 0; ++digits) {
            size = size * 16 + size_t(HexDigit(line[digits]));
            if (size > max_body_) return Fail(kHttpBodyTooLarge);
          }
          if (digits == 0 || (digits < line.size() && line[digits] != ';' && line[digits] != ' ' &&
                              line[digits] != '\t'))
            return Fail(kHttpBadChunk);
          if (size == 0) {  // the last chunk; trailers are of no use here
            state_ = State::kDone;
            return Step::kComplete;
          }
          remaining_ = size;
          state_ = State::kChunkData;
        } else {  // kChunkEnd
          if (!line.empty()) return Fail(kHttpBadChunk);
          state_ = State::kChunkSize;
        }
        break;
      case State::kLength:
      case State::kChunkData: {
        const std::string_view part = unread.substr(0, std::min(remaining_, unread.size()));
        // The size line limits one chunk; this limits their sum. With a limit of 4096, a second
        // chunk of 3000 bytes fails once the total would pass 4096.
        if (!AppendBody(part)) return Fail(kHttpBodyTooLarge);
        pending_start_ += part.size();
        remaining_ -= part.size();
        if (remaining_ > 0) return Step::kMore;
        if (state_ == State::kLength) {
          state_ = State::kDone;
          return Step::kComplete;
        }
        state_ = State::kChunkEnd;
        break;
      }
      // More bytes may always follow, so this state never completes here.
      case State::kToClose:
        if (!AppendBody(unread)) return Fail(kHttpBodyTooLarge);
        pending_start_ = pending_.size();
        return Step::kMore;
      case State::kDone:
        return Step::kComplete;
      case State::kFailed:
        return Step::kFailed;
    }
  }
}

HttpResponseParser::Step HttpResponseParser::Feed(std::string_view bytes) {
  if (state_ == State::kDone) return Step::kComplete;
  if (state_ == State::kFailed) return Step::kFailed;
  // Drop what was read, so the buffer holds at most one line or one portion.
  if (pending_start_ > 0) {
    pending_.erase(0, pending_start_);
    pending_start_ = 0;
  }
  pending_.append(bytes);
  return Run();
}

HttpResponseParser::Step HttpResponseParser::Finish() {
  // In any other unfinished state a line or counted bytes were still due, which makes the end a
  // failure.
  if (state_ == State::kToClose) state_ = State::kDone;
  if (state_ == State::kDone) return Step::kComplete;
  if (state_ == State::kFailed) return Step::kFailed;
  return Fail(kHttpClosedEarly);
}

}  // namespace tess::net
