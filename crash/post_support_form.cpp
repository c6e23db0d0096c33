#include "crash/post_support_form.h"

#include "crash/multipart_form.h"
#include "net/http_client.h"
#include "net/networking_start.h"

namespace tess {
namespace {

// The answer is not read; a page larger than this is not needed either.
constexpr size_t kKeptAnswerBytes = 64 * 1024;

FormPostResult Outcome(const net::HttpResult& answer) {
  if (answer.Succeeded()) return FormPostResult::kAccepted;
  switch (answer.result) {
    case net::kHttpBadUrl:
      return FormPostResult::kBadUrl;
    case net::kHttpRedirectRefused:
    case net::kHttpTooManyRedirects:
      return FormPostResult::kRedirectRefused;
    case net::kHttpDeadlinePassed:
      return FormPostResult::kDeadlinePassed;
  }
  return answer.status != 0 && answer.result == answer.status ? FormPostResult::kRejected
                                                              : FormPostResult::kTransferFailed;
}

}  // namespace

FormPostResult PostSupportFormTo(const std::string& url, const CrashSubmission& submission, unsigned deadline_ms) {
  const FormField fields[] = {{"from", submission.from},
                              {"body", submission.body},
                              {"subject", submission.subject},
                              {"headers", submission.headers}};
  const MultipartForm form = BuildMultipartForm(fields);
  net::StartNetworking();
  net::HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.extra_headers = "Content-Type: " + form.content_type + "\r\n";
  request.body = form.body;
  request.deadline_ms = deadline_ms;
  // The report goes only where the maker said, and never in plain text once
  // it was to be encrypted.
  request.redirects = net::RedirectRule::kSameHostNoDowngrade;
  request.max_body_bytes = kKeptAnswerBytes;
  return Outcome(net::SendRequest(request));
}

FormPostResult PostSupportForm(const CrashSubmission& submission) {
  return PostSupportFormTo(SupportForm().url, submission, kSupportFormDeadlineMs);
}

}  // namespace tess
