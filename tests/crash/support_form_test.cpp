// The texts "Inform Us" sends: the cleaned address, the headers, the report's
// additions and the multipart form around them.
#include "crash/multipart_form.h"
#include "crash/report_secrets.h"
#include "crash/support_form.h"
#include "format/version.h"
#include "payload/installer_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tess {
namespace {

struct AddressCase {
  const char* typed;
  const char* clean;  // empty: refused
};

class EmailAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(EmailAddress, IsKeptOnlyAsAPlainAddress) {
  EXPECT_EQ(CleanEmailAddress(GetParam().typed), GetParam().clean) << GetParam().typed;
}

INSTANTIATE_TEST_SUITE_P(
    Typed, EmailAddress,
    testing::Values(AddressCase{"user@example.com", "user@example.com"},
                    AddressCase{"  first.last+tag@mail.example.org  ", "first.last+tag@mail.example.org"},
                    // Line breaks and other control characters are removed, so
                    // no header can be added after the address.
                    AddressCase{"user@example.com\r\nBcc: victim@example.net", ""},
                    AddressCase{"us\ter@exa\x01mple.com\r\n", "user@example.com"},
                    AddressCase{"Name <user@example.com>", ""}, AddressCase{"user@@example.com", ""},
                    AddressCase{"a@b@example.com", ""}, AddressCase{"user@localhost", ""},
                    AddressCase{".user@example.com", ""}, AddressCase{"us..er@example.com", ""},
                    AddressCase{"user@-example.com", ""}, AddressCase{"user@example..com", ""},
                    AddressCase{"user@exa_mple.com", ""}, AddressCase{"user name@example.com", ""},
                    AddressCase{"user@example.com,other@example.com", ""}, AddressCase{"", ""},
                    AddressCase{"   ", ""}));

TEST(CrashSubmission, WithoutAnAddressHasOnlyTheInternalHeaderAndNoEmailBlock) {
  // MakeCrashSubmission is not handed these settings, so they are shared state; the address set
  // here is the one expected in from below, though the user typed none.
  SetSupportForm({"http://127.0.0.1/formmail.php", "support@example.com"});
  const CrashSubmission form = MakeCrashSubmission("Exception: x\r\n", "", "", "setup.exe");
  EXPECT_EQ(form.headers, "X-Vantorell-Internal: 2\r\n");
  EXPECT_EQ(form.body, "Exception: x\r\n");
  EXPECT_EQ(form.from, "support@example.com");
  EXPECT_EQ(form.subject, std::string("Exception - Installer ") + tformat::kEngineVersion + ": setup.exe");
}

TEST(CrashSubmission, AnAddressGivesReplyHeadersAndEndsTheReport) {
  const CrashSubmission form = MakeCrashSubmission("R", " user@example.com ", "", "s.exe");
  EXPECT_EQ(form.headers,
            "X-Vantorell-Internal: 2\r\nX-Exception-Email: user@example.com\r\nReply-To: user@example.com\r\n");
  EXPECT_EQ(form.body, "R\r\nEmail: user@example.com\r\n");
}

TEST(CrashSubmission, CommentsFollowTheAddress) {
  // Each added part starts with its own CR LF. After the address line, which already ends in one,
  // that leaves a blank line; after a bare "R" it only ends the line. The comments get no line
  // break added at their end.
  EXPECT_EQ(MakeCrashSubmission("R", "u@example.com", "clicked Next\r\ntwice", "s.exe").body,
            "R\r\nEmail: u@example.com\r\n\r\nComments:\r\nclicked Next\r\ntwice");
  EXPECT_EQ(MakeCrashSubmission("R", "", "only comments", "s.exe").body, "R\r\nComments:\r\nonly comments");
}

TEST(CrashSubmission, AnAddressThatIsNotPlainIsLeftOutEverywhere) {
  // Without its line feed this has two @ signs and a space, so it is refused whole; headers and
  // body come out as if no address had been typed.
  const CrashSubmission form = MakeCrashSubmission("R", "x@example.com\nBcc: y@example.com", "", "s.exe");
  EXPECT_EQ(form.headers, "X-Vantorell-Internal: 2\r\n");
  EXPECT_EQ(form.body, "R");
}

TEST(CrashSubmission, NeverCarriesTheSetupPasswordOrATypedOne) {
  // The configured password sits in the report and the registered secret in the comments, so both
  // parts of the body are covered.
  MutableConfig().Password = u"Sesame-42";
  AddReportSecret(L"typed-secret");
  const CrashSubmission form =
      MakeCrashSubmission("Command line: /pw Sesame-42\r\n", "", "I typed typed-secret on the page", "s.exe");
  // The configuration outlives this test, so the password is cleared as soon as the form is made,
  // before any check can fail.
  MutableConfig().Password.clear();
  EXPECT_EQ(form.body.find("Sesame-42"), std::string::npos) << form.body;
  EXPECT_EQ(form.body.find("typed-secret"), std::string::npos) << form.body;
  EXPECT_NE(form.body.find(kRedactedText), std::string::npos);
}

TEST(ReportSecrets, ShortSecretsDoNotRuinTheReport) {
  // "00" also occurs twice inside the address 00401000; replacing it there would destroy the one
  // value the line carries.
  MutableConfig().Password = u"00";
  std::string report = "Address: 00401000\r\n";
  RedactSecrets(report);
  MutableConfig().Password.clear();
  EXPECT_EQ(report, "Address: 00401000\r\n");
}

// Splits a form body at its boundary lines into (name, value) pairs.
std::vector<std::pair<std::string, std::string>> ParseForm(const MultipartForm& form) {
  std::vector<std::pair<std::string, std::string>> fields;
  const std::string delimiter = "--" + form.boundary;
  size_t at = form.body.find(delimiter);
  // The closing delimiter is followed by "--", a field's delimiter by CR LF, which the + 2 below
  // skips.
  while (at != std::string::npos && form.body.compare(at + delimiter.size(), 2, "--") != 0) {
    const size_t head = at + delimiter.size() + 2;
    const size_t head_end = form.body.find("\r\n\r\n", head);
    const std::string header = form.body.substr(head, head_end - head);
    const size_t name_at = header.find("name=\"") + 6;
    // Searching for CR LF plus the whole delimiter keeps line breaks and lines starting with "--"
    // inside a value. For an empty value next equals head_end + 4, which gives length 0.
    const size_t next = form.body.find("\r\n" + delimiter, head_end + 4);
    fields.emplace_back(header.substr(name_at, header.find('"', name_at) - name_at),
                        form.body.substr(head_end + 4, next - head_end - 4));
    // Steps over the CR LF to stand on the delimiter itself, as the loop condition expects.
    at = next + 2;
  }
  return fields;
}

TEST(MultipartForm, CarriesEachFieldUnchangedInOrder) {
  // Values that a careless split would damage: one has a line starting with "--" and a CR LF at
  // its end, another is empty.
  const FormField fields[] = {{"from", "a@example.com"}, {"body", "line 1\r\n--not a boundary\r\n"}, {"empty", ""}};
  const MultipartForm form = BuildMultipartForm(fields);
  EXPECT_EQ(form.content_type, "multipart/form-data; boundary=" + form.boundary);
  EXPECT_TRUE(form.body.ends_with("--" + form.boundary + "--\r\n"));
  const auto parsed = ParseForm(form);
  ASSERT_EQ(parsed.size(), 3u);
  for (size_t i = 0; i < parsed.size(); ++i) {
    EXPECT_EQ(parsed[i].first, fields[i].name);
    EXPECT_EQ(parsed[i].second, fields[i].value);
  }
}

TEST(MultipartForm, TheBoundaryIsRandomAndInNoValue) {
  const std::string first = RandomFormBoundary();
  EXPECT_NE(first, RandomFormBoundary());
  // A value that holds the boundary a form would otherwise get cannot end its field early.
  const std::string hostile = "x\r\n--" + first + "--\r\n";
  const FormField fields[] = {{"body", hostile}};
  const MultipartForm form = BuildMultipartForm(fields);
  EXPECT_EQ(hostile.find(form.boundary), std::string::npos);
  ASSERT_EQ(ParseForm(form).size(), 1u);
  EXPECT_EQ(ParseForm(form)[0].second, hostile);
}

}  // namespace
}  // namespace tess
