// Sends a crash submission to the support form: a multipart POST with an
// overall deadline, never re-sent by a redirect to another host or from
// https down to http.
#pragma once

#include "crash/support_form.h"

namespace tess {

inline constexpr unsigned kSupportFormDeadlineMs = 60000;

// True when the server answered 2xx.
bool PostSupportForm(const CrashSubmission& submission);

}  // namespace tess
