// Driven by tls_peer.py, which runs a TLS server on the loopback interface
// and names it in the environment; skipped when run on its own.
#include "net/http_client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tess::net {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

TEST(TlsPeerTest, AnswersAsTheServerSaysOrIsRefused) {
  const std::string url = Env("TESSARINE_TLS_URL");
  const std::string expect = Env("TESSARINE_TLS_EXPECT");  // "answer" or "refused"
  if (url.empty()) GTEST_SKIP() << "run by tls_peer.py";
  HttpRequest request;
  request.url = url;
  request.deadline_ms = 20000;
  const HttpResult result = SendRequest(request);
  if (expect == "answer") {
    EXPECT_EQ(result.result, 200);
    EXPECT_EQ(result.body, "over tls");
  } else {
    EXPECT_EQ(result.result, kHttpTlsFailed);
    EXPECT_EQ(result.status, 0);
  }
  // The own client has no TLS: it refuses instead of sending in plain text.
  request.transport = Transport::kOwnClient;
  EXPECT_EQ(SendRequest(request).result, kHttpTlsUnavailable);
}

}  // namespace
}  // namespace tess::net
