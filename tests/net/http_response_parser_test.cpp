/*
 * Feeds literal HTTP answers to the response parser and checks the final step, status, body and
 * error. Most answers run from a table, each through a new parser, once whole and once split into
 * single bytes. Closing the connection is played by calling Finish after the bytes. Two smaller
 * tests cover the body limit and header lookup.
 */
#include "net/http_response_parser.h"

#include <gtest/gtest.h>

namespace tess::net {
namespace {

struct Case {
  const char* name;
  std::string bytes;
  bool then_close;  // the connection ends after the bytes
  int status;       // 0: fails with `error`
  int error;
  std::string body;
};

// The same answers fed whole and one byte at a time must read the same.
TEST(HttpResponseParserTest, ReadsAnswersWholeAndByteByByte) {
  // The loop includes its upper bound, which makes one header line more than the limit.
  const std::string many_headers = [] {
    std::string text = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i <= kMaxHeaderLines; ++i) text += "X: y\r\n";
    return text + "\r\n";
  }();
  // Rows worth knowing before a change: "EXTRA" lies beyond the stated length and must not enter
  // the body, chunk size "A" is hexadecimal for 10 bytes, and a 204 has no body despite its
  // Content-Length. The 20-digit lengths do not fit 64 bits, so they must be refused as too large
  // and not wrap to a small number.
  const Case cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA", false, 200, 0, "hello"},
      {"lf only", "HTTP/1.0 404 Not Found\nContent-Length: 2\n\nno", false, 404, 0, "no"},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n3;ext\r\nabc\r\nA\r\n0123456789\r\n0\r\n\r\n",
       false, 200, 0, "abc0123456789"},
      {"to close", "HTTP/1.1 200 OK\r\n\r\nall of it", true, 200, 0, "all of it"},
      {"no body", "HTTP/1.1 204 No Content\r\nContent-Length: 9\r\n\r\n", false, 204, 0, ""},
      {"interim", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Hints\r\nLink: x\r\n\r\nHTTP/1.1 201 C\r\nContent-Length: 1\r\n\r\nz",
       false, 201, 0, "z"},
      {"closed early", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", true, 0, kHttpClosedEarly, ""},
      {"closed in headers", "HTTP/1.1 200 OK\r\nX: 1", true, 0, kHttpClosedEarly, ""},
      {"bad status", "HTP/1.1 200 OK\r\n\r\n", false, 0, kHttpBadStatusLine, ""},
      {"status letters", "HTTP/1.1 2x0 OK\r\n\r\n", false, 0, kHttpBadStatusLine, ""},
      {"long line", "HTTP/1.1 200 OK\r\nX: " + std::string(kMaxHeaderLineBytes, 'a') + "\r\n\r\n", false, 0,
       kHttpHeaderLineTooLong, ""},
      {"endless line", "HTTP/1.1 200 OK\r\nX: " + std::string(3 * kMaxHeaderLineBytes, 'a'), false, 0,
       kHttpHeaderLineTooLong, ""},
      {"many headers", many_headers, false, 0, kHttpTooManyHeaderLines, ""},
      {"huge length", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", false, 0, kHttpBodyTooLarge, ""},
      {"huge chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFFFF\r\n", false, 0,
       kHttpBodyTooLarge, ""},
      {"bad chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, 0, kHttpBadChunk, ""},
      {"chunk without end", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabX\r\n", false, 0,
       kHttpBadChunk, ""},
  };
  for (const Case& c : cases) {
    for (const bool byte_by_byte : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (byte_by_byte ? " byte by byte" : " whole"));
      HttpResponseParser parser;
      HttpResponseParser::Step step = HttpResponseParser::Step::kMore;
      if (byte_by_byte) {
        // Feeding stops at the first final step, so bytes after a complete or failed answer are
        // not offered.
        for (size_t i = 0; i < c.bytes.size() && step == HttpResponseParser::Step::kMore; ++i)
          step = parser.Feed(std::string_view(c.bytes).substr(i, 1));
      } else {
        step = parser.Feed(c.bytes);
      }
      // Finish is called only while the parser still wants more. That completes a body without a
      // length, but turns a short body or cut headers into an error.
      if (step == HttpResponseParser::Step::kMore && c.then_close) step = parser.Finish();
      if (c.status == 0) {
        EXPECT_EQ(step, HttpResponseParser::Step::kFailed);
        EXPECT_EQ(parser.error(), c.error);
      } else {
        ASSERT_EQ(step, HttpResponseParser::Step::kComplete) << parser.error();
        EXPECT_EQ(parser.status(), c.status);
        EXPECT_EQ(parser.body(), c.body);
      }
    }
  }
}

TEST(HttpResponseParserTest, KeepsTheBodyWithinItsLimit) {
  HttpResponseParser parser(4);
  // Without a length only the close ends the body, so four bytes fill the limit of 4 and the
  // parser still waits. The fifth fails, and the body keeps the first four.
  EXPECT_EQ(parser.Feed("HTTP/1.1 200 OK\r\n\r\nabcd"), HttpResponseParser::Step::kMore);
  EXPECT_EQ(parser.Feed("e"), HttpResponseParser::Step::kFailed);
  EXPECT_EQ(parser.error(), kHttpBodyTooLarge);
  EXPECT_EQ(parser.body(), "abcd");
}

TEST(HttpResponseParserTest, HeadersAreFoundByLowerCaseName) {
  HttpResponseParser parser;
  // The value also has spaces on both sides, which must be gone from the result.
  ASSERT_EQ(parser.Feed("HTTP/1.1 302 Found\r\nLOCATION:  /next \r\nX:1\r\nx: 2\r\nContent-Length: 0\r\n\r\n"),
            HttpResponseParser::Step::kComplete);
  EXPECT_EQ(parser.Header("location"), "/next");
  EXPECT_EQ(parser.Header("x"), "2");  // a later header replaces an earlier one
  EXPECT_EQ(parser.Header("missing"), "");
}

}  // namespace
}  // namespace tess::net
