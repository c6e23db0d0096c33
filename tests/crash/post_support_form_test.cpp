// The support form's POST against a loopback server: what each answer means,
// where a redirect may take the report, and the deadline a stalling server
// cannot stretch.
#include "crash/post_support_form.h"
#include "loopback_http_server.h"
#include "net/http_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tess {
namespace {

const CrashSubmission kSubmission{"support@example.com", "Exception: x\r\n", "Exception - Installer", "X: 1\r\n"};

// Takes each wide character as one char, which holds for the ASCII addresses Url() makes here.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The zero length and the closed connection end the answer at its headers; the next request then
// needs a new connection, which is how the server moves to its next answer.
std::string Redirect(int status, const std::string& location) {
  return "HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: " + location +
         "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

struct AnswerCase {
  const char* name;
  std::vector<std::string> answers;
  FormPostResult result;
  std::vector<std::string> request_lines;  // what the server saw, in order
};

class FormAnswer : public testing::TestWithParam<AnswerCase> {};

// Requests() needs no wait here, because the server stores a request before it answers. Comparing
// the whole list also catches a request too many.
TEST_P(FormAnswer, DecidesTheResult) {
  test::LoopbackHttpServer server(GetParam().answers);
  EXPECT_EQ(PostSupportFormTo(Narrow(server.Url()), kSubmission, kSupportFormDeadlineMs), GetParam().result);
  std::vector<std::string> lines;
  for (const test::ReceivedRequest& request : server.Requests()) lines.push_back(request.request_line);
  EXPECT_EQ(lines, GetParam().request_lines);
}

// ServerError scripts a second answer so that a repeated POST would be served and show up as a
// second line. The case names become part of the test names, so they must stay unique and hold no
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Answers, FormAnswer,
    testing::Values(AnswerCase{"Ok", {test::kAnswerOk}, FormPostResult::kAccepted, {"POST /formmail.php HTTP/1.1"}},
                    // "See other" is asked for without the form.
                    AnswerCase{"SeeOther",
                               {Redirect(303, "/thanks.html"), test::kAnswerOk},
                               FormPostResult::kAccepted,
                               {"POST /formmail.php HTTP/1.1", "GET /thanks.html HTTP/1.1"}},
                    // A form is not sent twice, not even after a server error.
                    AnswerCase{"ServerError",
                               {"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
                                test::kAnswerOk},
                               FormPostResult::kRejected,
                               {"POST /formmail.php HTTP/1.1"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormPost, ARedirectOnTheSameHostSendsTheFormAgain) {
  // 307 keeps the method and the body, unlike 303. The part after # stays with the client:
  // "/second?x=1#part" is asked for as "/second?x=1".
  test::LoopbackHttpServer server({Redirect(307, "/second?x=1#part"), test::kAnswerOk});
  EXPECT_EQ(PostSupportFormTo(Narrow(server.Url()), kSubmission, kSupportFormDeadlineMs), FormPostResult::kAccepted);
  const std::vector<test::ReceivedRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].request_line, "POST /second?x=1 HTTP/1.1");
  EXPECT_EQ(requests[1].body, requests[0].body);
  EXPECT_NE(requests[1].body.find("Exception: x\r\n"), std::string::npos);
}

TEST(FormPost, IsNeverSentToAnotherHostByARedirect) {
  // Lives through both passes, so one check at the end covers both targets; a single answer is
  // enough to record a first stray request.
  test::LoopbackHttpServer elsewhere({test::kAnswerOk});
  // Another port is another site; so is another name for the same address.
  for (const std::string& target : {Narrow(elsewhere.Url()), "http://localhost:" + std::to_string(elsewhere.Port()) + "/"}) {
    test::LoopbackHttpServer server({Redirect(302, target)});
    EXPECT_EQ(PostSupportFormTo(Narrow(server.Url()), kSubmission, kSupportFormDeadlineMs),
              FormPostResult::kRedirectRefused)
        << target;
  }
  EXPECT_TRUE(elsewhere.Requests().empty());
}

TEST(FormPost, StopsAfterTenRedirects) {
  // One answer more than the requests expected, so the client's limit ends the chain and not an
  // exhausted script. A limit of 10 gives 12 answers and 11 requests: the first POST and ten
  // followed redirects.
  const std::vector<std::string> answers(net::kMaxRedirects + 2, Redirect(308, "/again"));
  test::LoopbackHttpServer server(answers);
  EXPECT_EQ(PostSupportFormTo(Narrow(server.Url()), kSubmission, kSupportFormDeadlineMs),
            FormPostResult::kRedirectRefused);
  EXPECT_EQ(server.Requests().size(), size_t(net::kMaxRedirects + 1));
}

TEST(FormPost, AStallingServerCannotHoldItPastTheDeadline) {
  // The server can hold the connection far longer than the 1500 ms given to the client, so it is
  // the client's deadline that is tested. The server's destructor then releases the stall, and the
  // test does not wait it out.
  test::LoopbackHttpServer server({test::kAnswerStall});
  EXPECT_EQ(PostSupportFormTo(Narrow(server.Url()), kSubmission, 1500), FormPostResult::kDeadlinePassed);
}

TEST(FormPost, OnlyHttpAddressesAreUsed) {
  // No server is started: the address alone decides the result.
  for (const char* url : {"", "ftp://127.0.0.1/formmail.php", "file:///C:/x"})
    EXPECT_EQ(PostSupportFormTo(url, kSubmission, kSupportFormDeadlineMs), FormPostResult::kBadUrl) << url;
}

}  // namespace
}  // namespace tess
