#include "crash/post_support_form.h"

namespace tess {

// The HTTP client joins this layer's dependencies with the network layer.
bool PostSupportForm(const CrashSubmission&) { return false; }

}  // namespace tess
