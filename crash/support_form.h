// What the crash dialog's "Inform Us" sends to the maker's support form: the
// maker's settings, the texts made from the crash and the user's additions.
#pragma once

#include <string>
#include <string_view>

namespace tess {

inline constexpr char kCompanyShortName[] = "Vantorell";
inline constexpr char kInternalHeaderLine[] = "X-Vantorell-Internal: 2";

struct SupportFormSettings {
  std::string url;      // the form's address; empty: nothing can be sent
  std::string mailbox;  // the technical-support address, the form's "from"
};

// Empty unless the engine was built with TESSARINE_SUPPORT_FORM_URL and
// TESSARINE_SUPPORT_MAILBOX, or a test sets them.
const SupportFormSettings& SupportForm();
void SetSupportForm(SupportFormSettings settings);
bool SupportFormConfigured();

// The address as a form header may carry it: control characters (CR and LF
// among them) and surrounding blanks removed; empty unless what is left is a
// plain address (local part, "@", a dotted domain).
std::string CleanEmailAddress(std::string_view typed);

// "Exception - Installer <version>: <program file name>".
std::string CrashSubject(std::string_view program_file_name);
// The internal header line, then the reply headers for a (clean) address.
std::string CrashHeaders(std::string_view email);
// The report with the "Email:" and "Comments:" blocks of what the user typed.
std::string ReportWithAdditions(std::string_view report, std::string_view email, std::string_view comments);

// The form's fields in their order: from, body, subject, headers.
struct CrashSubmission {
  std::string from;
  std::string body;
  std::string subject;
  std::string headers;
};
CrashSubmission MakeCrashSubmission(std::string_view report, std::string_view typed_email,
                                    std::string_view comments, std::string_view program_file_name);

}  // namespace tess
