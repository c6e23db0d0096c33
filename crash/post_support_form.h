// Sends a crash submission to the support form: a multipart POST through the
// network layer's client, with one overall deadline, re-sent after a redirect
// only to the same host and never from https down to http.
#pragma once

#include "crash/support_form.h"

#include <string>

namespace tess {

inline constexpr unsigned kSupportFormDeadlineMs = 60000;

// How the submission ended.
enum class FormPostResult {
  kAccepted,         // a 2xx answer
  kRejected,         // any other final answer
  kBadUrl,           // not an http or https URL
  kRedirectRefused,  // to another host, from https to http, or too many
  kTransferFailed,   // no answer: name, connection, time-out, TLS
  kDeadlinePassed,
};

FormPostResult PostSupportForm(const CrashSubmission& submission);
FormPostResult PostSupportFormTo(const std::string& url, const CrashSubmission& submission, unsigned deadline_ms);

}  // namespace tess
