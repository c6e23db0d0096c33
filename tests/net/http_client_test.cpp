/*
 * Sends real requests to a loopback server and checks both the client's result and what the server
 * recorded. The cases run once for each of three transports, with looser expectations where the
 * system library behaves differently. Because the server's request list grows through a test, its
 * counts and indexes depend on the order of the calls.
 */
#include "loopback_server.h"
#include "net/http_client.h"

#include <gtest/gtest.h>

namespace tess::net {
namespace {

using test::LoopbackServer;

// GoogleTest builds a new fixture object for each test, so each starts with its own server and an
// empty request list.
class HttpClientTest : public ::testing::TestWithParam<Transport> {
 protected:
  HttpResult Get(const std::string& target, unsigned deadline_ms = 20000) {
    HttpRequest request;
    request.url = server_.Url(target);
    request.deadline_ms = deadline_ms;
    request.transport = GetParam();
    return SendRequest(request);
  }
  LoopbackServer server_;
};

// requests is the number of requests one row adds at the server, counting followed redirects and
// repeated tries.
struct AnswerCase {
  const char* target;
  int result;
  const char* body;  // nullptr: not checked
  size_t requests;
};

TEST_P(HttpClientTest, ReadsEveryKindOfAnswerWithinItsLimits) {
  const AnswerCase cases[] = {
      {"/plain", 200, "body of /plain", 1},
      {"/chunked", 200, "hello world", 1},
      {"/close", 200, "until the end", 1},
      {"/interim", 200, "after interim", 1},
      {"/redirect/301?/a", 200, "body of /a", 2},
      {"/redirect/302?/b", 200, "body of /b", 2},
      {"/redirect/307?/c", 200, "body of /c", 2},
      {"/redirect/308?/d", 200, "body of /d", 2},
      {"/redirect/302?next", 200, "body of /redirect/next", 2},  // a bare name replaces the last segment
      {"/redirect/302?../up?q=1#frag", 200, "body of /up?q=1", 2},
      {"/error", 500, nullptr, 2},  // one more try for a GET
      {"/flood", kHttpTooManyHeaderLines, nullptr, 1},
      {"/endless", kHttpBodyTooLarge, nullptr, 1},
  };
  // Running total over the rows: the first four add one each, so after the first redirect row the
  // server must have seen 6.
  size_t seen = 0;
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.target);
    const HttpResult result = Get(c.target);
    EXPECT_EQ(result.result, c.result);
    if (c.body) {
      EXPECT_EQ(result.body, c.body);
    }
    EXPECT_LE(result.body.size(), kMaxBodyBytes);
    seen += c.requests;
    EXPECT_TRUE(server_.WaitForRequests(seen, 5000));
    // The wait above covers requests that are still to be recorded; this equality also catches a
    // surplus one.
    EXPECT_EQ(server_.Requests().size(), seen);
  }
}

// Wine's internet library cuts a long header line to its own, smaller bound
// before the client sees it; the own client, which carries plain http by
// default, refuses the line.
TEST_P(HttpClientTest, AnEndlessHeaderLineIsRefusedOrCut) {
  const HttpResult result = Get("/longline");
  if (GetParam() != Transport::kSystemLibrary) {
    EXPECT_EQ(result.result, kHttpHeaderLineTooLong);
  } else {
    EXPECT_TRUE(result.result == kHttpHeaderLineTooLong || result.result == 200) << result.result;
  }
}

TEST_P(HttpClientTest, SendsHostWithItsPortAndOneUserAgent) {
  HttpRequest request;
  request.url = server_.Url("/who");
  request.extra_headers = "X-Extra: 1\r\n";
  request.transport = GetParam();
  ASSERT_EQ(SendRequest(request).result, 200);
  // This replaces the earlier extra headers. The lower-case name shows that the caller's own agent
  // displaces the default whatever its case.
  request.extra_headers = "user-agent: Custom/1\r\n";
  ASSERT_EQ(SendRequest(request).result, 200);
  const auto seen = server_.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Header("Host"), "127.0.0.1:" + std::to_string(server_.Port()));
  EXPECT_EQ(seen[0].Header("X-Extra"), "1");
  // Only the beginning is compared, so the test does not depend on the version after the slash.
  EXPECT_EQ(seen[0].Header("User-Agent").rfind("Tessarine Setup/", 0), 0u);
  EXPECT_EQ(seen[1].Header("User-Agent"), "Custom/1");
}

// The server's list ends up as 0 and 1 for the 307 and its target, 2 and 3 for the 303 and its
// target, and 4 for the error. After the 303 the client must switch to GET and drop both the body
// and its Content-Type.
TEST_P(HttpClientTest, PostsKeepTheirBodyExceptAfterSeeOther) {
  HttpRequest request;
  request.method = "POST";
  request.extra_headers = "Content-Type: text/plain\r\n";
  request.body = "form";
  request.transport = GetParam();
  request.url = server_.Url("/redirect/307?/kept");
  EXPECT_EQ(SendRequest(request).result, 200);
  request.url = server_.Url("/redirect/303?/seen");
  EXPECT_EQ(SendRequest(request).result, 200);
  request.url = server_.Url("/error");
  EXPECT_EQ(SendRequest(request).result, 500);
  const auto seen = server_.Requests();
  ASSERT_EQ(seen.size(), 5u);  // the failed POST is not tried again
  EXPECT_EQ(seen[1].method, "POST");
  EXPECT_EQ(seen[1].body, "form");
  EXPECT_EQ(seen[3].method, "GET");
  EXPECT_EQ(seen[3].target, "/seen");
  EXPECT_EQ(seen[3].body, "");
  EXPECT_EQ(seen[3].Header("Content-Type"), "");
  EXPECT_EQ(seen[4].method, "POST");
}

TEST_P(HttpClientTest, RedirectsAreBoundedAndCanBeKeptToTheHost) {
  std::string chain = "/end";
  // Nests one redirect more than allowed. With a limit of 2 the chain would hold three redirects:
  // three requests go out, and the third answer is refused before "/end" is asked for.
  for (int i = 0; i <= kMaxRedirects; ++i) chain = "/redirect/302?" + chain;
  EXPECT_EQ(Get(chain).result, kHttpTooManyRedirects);
  EXPECT_EQ(server_.Requests().size(), size_t(kMaxRedirects) + 1);

  HttpRequest request;
  request.url = server_.Url("/redirect/302?http://localhost:" + std::to_string(server_.Port()) + "/elsewhere");
  request.redirects = RedirectRule::kSameHostNoDowngrade;
  request.transport = GetParam();
  EXPECT_EQ(SendRequest(request).result, kHttpRedirectRefused);
  // Just one request more than before: the redirect itself was fetched, its target was not.
  EXPECT_EQ(server_.Requests().size(), size_t(kMaxRedirects) + 2);
}

TEST_P(HttpClientTest, AStallingServerCannotHoldTheRequestPastItsDeadline) {
  const DWORD start = GetTickCount();
  EXPECT_EQ(Get("/stall", 1500).result, kHttpDeadlinePassed);
  // The unsigned subtraction stays correct even if the tick counter wraps during the request.
  EXPECT_LT(GetTickCount() - start, 8000u);  // generous: the deadline is 1.5 s
}

// Endless header lines: refused by the line count, or at the deadline.
TEST_P(HttpClientTest, EndlessHeadersEndTheRequestAndItsConnection) {
  const int result = Get("/header-stream", 3000).result;
  EXPECT_TRUE(result == kHttpTooManyHeaderLines || result == kHttpDeadlinePassed) << result;
  // Wine's internet library reads header lines without end inside its call,
  // and closing the request handle does not stop it: the caller is free at
  // its deadline, the connection stays until the server or the process ends.
  // That is why plain http does not go through it by default.
  if (GetParam() != Transport::kSystemLibrary) {
    EXPECT_EQ(result, kHttpTooManyHeaderLines);
    // The server may notice the closed connection a little later, so this polls for up to 100
    // times 50 ms, about 5 s.
    for (int i = 0; i < 100 && server_.ClosedByClient() == 0; ++i) Sleep(50);
    EXPECT_EQ(server_.ClosedByClient(), 1);
  }
}

TEST_P(HttpClientTest, HttpsIsNeverSentInPlainText) {
  HttpRequest request;
  // The https address points at the port that serves plain http, so a client that skipped TLS
  // would get its request recorded there.
  request.url = "https://127.0.0.1:" + std::to_string(server_.Port()) + "/secret";
  request.deadline_ms = 15000;
  request.transport = GetParam();
  const HttpResult result = SendRequest(request);
  EXPECT_NE(result.status, 200);
  // The transports report the failed handshake differently, so several errors are accepted; what
  // matters is that no request gets through.
  EXPECT_TRUE(result.result == kHttpTlsFailed || result.result == kHttpTlsUnavailable ||
              result.result == kHttpLibraryFailed || result.result == kHttpClosedEarly)
      << result.result;
  for (const auto& seen : server_.Requests()) EXPECT_EQ(seen.target.find("secret"), std::string::npos);
}

TEST_P(HttpClientTest, RefusesUrlsItCannotSend) {
  // In order: an empty address, another scheme, a missing host, port 0, a port one above the
  // 16-bit maximum, and a port with a letter in it.
  for (const char* url : {"", "ftp://127.0.0.1/", "http://:80/", "http://127.0.0.1:0/", "http://127.0.0.1:65536/",
                          "http://127.0.0.1:8x/"}) {
    HttpRequest request;
    request.url = url;
    request.transport = GetParam();
    EXPECT_EQ(SendRequest(request).result, kHttpBadUrl) << url;
  }
}

// The last argument names each instance after its transport, so a failure shows which client it
// concerns. GoogleTest requires these names to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Transports, HttpClientTest,
                         ::testing::Values(Transport::kSystemWhenAvailable, Transport::kSystemLibrary,
                                           Transport::kOwnClient),
                         [](const auto& info) {
                           switch (info.param) {
                             case Transport::kSystemWhenAvailable:
                               return "Default";
                             case Transport::kSystemLibrary:
                               return "SystemLibrary";
                             case Transport::kOwnClient:
                               // Falls out to the return after the switch, so the lambda yields a
                               // name on every path.
                               break;
                           }
                           return "OwnClient";
                         });

}  // namespace
}  // namespace tess::net
