// The support form's POST against a loopback server: what each answer means,
// where a redirect may take the report, and the deadline a stalling server
// cannot stretch.
#include "crash/post_support_form.h"
#include "loopback_http_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tess {
namespace {

const CrashSubmission kSubmission{"support@example.com", "Exception: x\r\n", "Exception - Installer", "X: 1\r\n"};

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::string Redirect(int status, const std::string& location) {
  return "HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: " + location +
         "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

struct AnswerCase {
  const char* name;
  std::string answer;
  FormPostResult result;
};

class FormAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(FormAnswer, DecidesTheResult) {
  test::LoopbackHttpServer server({GetParam().answer});
  EXPECT_EQ(PostSupportFormTo(Narrow(server.Url()), kSubmission, kSupportFormDeadlineMs), GetParam().result);
  // Sent once, whatever the answer: a 303's target is not asked for.
  EXPECT_EQ(server.Requests().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, FormAnswer,
    testing::Values(AnswerCase{"Ok", test::kAnswerOk, FormPostResult::kAccepted},
                    AnswerCase{"SeeOther", Redirect(303, "/thanks.html"), FormPostResult::kAccepted},
                    AnswerCase{"ServerError",
                               "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
                               FormPostResult::kRejected}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormPost, ARedirectOnTheSameHostSendsTheFormAgain) {
  test::LoopbackHttpServer server({Redirect(307, "/second?x=1#part"), test::kAnswerOk});
  EXPECT_EQ(PostSupportFormTo(Narrow(server.Url()), kSubmission, kSupportFormDeadlineMs), FormPostResult::kAccepted);
  const std::vector<test::ReceivedRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].request_line, "POST /second?x=1 HTTP/1.1");
  EXPECT_EQ(requests[1].body, requests[0].body);
  EXPECT_NE(requests[1].body.find("Exception: x\r\n"), std::string::npos);
}

TEST(FormPost, IsNeverSentToAnotherHostByARedirect) {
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
  const std::vector<std::string> answers(kSupportFormMaxRedirects + 2, Redirect(308, "/again"));
  test::LoopbackHttpServer server(answers);
  EXPECT_EQ(PostSupportFormTo(Narrow(server.Url()), kSubmission, kSupportFormDeadlineMs),
            FormPostResult::kRedirectRefused);
  EXPECT_EQ(server.Requests().size(), size_t(kSupportFormMaxRedirects + 1));
}

TEST(FormPost, AStallingServerCannotHoldItPastTheDeadline) {
  test::LoopbackHttpServer server({test::kAnswerStall});
  EXPECT_EQ(PostSupportFormTo(Narrow(server.Url()), kSubmission, 1500), FormPostResult::kDeadlinePassed);
}

TEST(FormPost, OnlyHttpAddressesAreUsed) {
  for (const char* url : {"", "ftp://127.0.0.1/formmail.php", "file:///C:/x", "not a url"})
    EXPECT_EQ(PostSupportFormTo(url, kSubmission, kSupportFormDeadlineMs), FormPostResult::kBadUrl) << url;
}

struct LocationCase {
  const wchar_t* base;
  const wchar_t* location;
  const wchar_t* resolved;
};

class Location : public testing::TestWithParam<LocationCase> {};

TEST_P(Location, ResolvesAgainstTheRequest) {
  EXPECT_EQ(ResolveLocation(GetParam().base, GetParam().location), GetParam().resolved);
}

INSTANTIATE_TEST_SUITE_P(
    References, Location,
    testing::Values(LocationCase{L"http://a.example:8080/x/form.php?q=1", L"https://b.example/y", L"https://b.example/y"},
                    LocationCase{L"http://a.example:8080/x/form.php", L"//b.example/y", L"http://b.example/y"},
                    LocationCase{L"http://a.example:8080/x/form.php", L"/y", L"http://a.example:8080/y"},
                    // A bare name replaces the last segment; the query goes first.
                    LocationCase{L"http://a.example/x/form.php?q=1", L"done.php", L"http://a.example/x/done.php"},
                    LocationCase{L"http://a.example", L"done.php", L"http://a.example/done.php"},
                    LocationCase{L"http://a.example/x/form.php?q=1", L"?r=2", L"http://a.example/x/form.php?r=2"},
                    // A colon after the first slash is part of a path, not a scheme.
                    LocationCase{L"http://a.example/x/", L"y/a:b", L"http://a.example/x/y/a:b"},
                    LocationCase{L"http://a.example/x/", L"", L""}));

}  // namespace
}  // namespace tess
