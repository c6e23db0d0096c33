// Sends a crash submission to the support form through the system's HTTP
// library: a multipart POST with one overall deadline, re-sent after a
// redirect only to the same host and never from https down to http.
#pragma once

#include "crash/support_form.h"

#include <string>

namespace tess {

inline constexpr unsigned kSupportFormDeadlineMs = 60000;
inline constexpr unsigned kSupportFormStepTimeoutMs = 10000;  // resolve, connect, send, receive
inline constexpr int kSupportFormMaxRedirects = 10;

// How the last answer ended the submission.
enum class FormPostResult {
  kAccepted,          // a 2xx answer (or a 303, which points away from a handled form)
  kRejected,          // any other final answer
  kBadUrl,            // not an http or https URL
  kRedirectRefused,   // to another host, from https to http, or too many
  kTransferFailed,    // no answer: name, connection, time-out
  kDeadlinePassed,
};

FormPostResult PostSupportForm(const CrashSubmission& submission);
FormPostResult PostSupportFormTo(const std::string& url, const CrashSubmission& submission, unsigned deadline_ms);

// Where a redirect's Location leads from `base` (absolute, "//host..." or a
// path, with relative paths replacing the last segment); empty when it cannot
// be resolved.
std::wstring ResolveLocation(const std::wstring& base, const std::wstring& location);

}  // namespace tess
