/*
 * Builds the texts of a support submission from a crash report and the user's additions, and holds
 * the form's settings. MakeCrashSubmission cleans the typed address once and gives the result to
 * both the body and the headers, so a refused address appears in neither. The body is put together
 * before it is redacted, which lets the cleaning reach the comments as well. The settings are one
 * static object without a lock.
 */
#include "crash/support_form.h"

#include "crash/report_secrets.h"
#include "format/version.h"

namespace tess {
namespace {

#ifndef TESSARINE_SUPPORT_FORM_URL
#define TESSARINE_SUPPORT_FORM_URL ""
#endif
#ifndef TESSARINE_SUPPORT_MAILBOX
#define TESSARINE_SUPPORT_MAILBOX ""
#endif

SupportFormSettings& FormSettings() {
  static SupportFormSettings settings{TESSARINE_SUPPORT_FORM_URL, TESSARINE_SUPPORT_MAILBOX};
  return settings;
}

constexpr std::string_view kLocalSpecials = "!#$%&'*+/=?^_`{|}~.-";
constexpr size_t kMaxAddress = 254;
constexpr size_t kMaxLocalPart = 64;

bool IsAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Takes only the unquoted form: "a.b" passes, while ".a", "a.", "a..b" and anything with a space
// or a quotation mark fail.
bool PlainLocalPart(std::string_view local) {
  if (local.empty() || local.size() > kMaxLocalPart || local.front() == '.' || local.back() == '.') return false;
  if (local.find("..") != std::string_view::npos) return false;
  for (char c : local)
    if (!IsAsciiAlnum(c) && kLocalSpecials.find(c) == std::string_view::npos) return false;
  return true;
}

bool PlainDomain(std::string_view domain) {
  if (domain.find('.') == std::string_view::npos) return false;
  size_t start = 0;
  // The "<=" gives a trailing dot its empty last label, which is refused: in "a.com." the last
  // round starts at 6, the size. For "a.com" the start moves to 6, past the size of 5, and the
  // loop ends.
  while (start <= domain.size()) {
    size_t end = domain.find('.', start);
    if (end == std::string_view::npos) end = domain.size();
    const std::string_view label = domain.substr(start, end - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!IsAsciiAlnum(c) && c != '-') return false;
    start = end + 1;
  }
  return true;
}

std::string TrimmedRight(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

// The reference stays good across SetSupportForm, which assigns to the same object, but the
// strings behind it change.
const SupportFormSettings& SupportForm() { return FormSettings(); }
void SetSupportForm(SupportFormSettings settings) { FormSettings() = std::move(settings); }
bool SupportFormConfigured() { return !FormSettings().url.empty() && !FormSettings().mailbox.empty(); }

std::string CleanEmailAddress(std::string_view typed) {
  std::string text;
  // Without the cast, bytes above 0x7F could count as negative and be dropped like control
  // characters. They are kept here so that the checks below refuse the address instead of sending
  // a shortened one.
  for (char c : typed)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) text += c;
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  const size_t at = text.find('@');
  if (text.size() > kMaxAddress || at == std::string::npos || text.find('@', at + 1) != std::string::npos) return {};
  if (!PlainLocalPart(std::string_view(text).substr(0, at)) || !PlainDomain(std::string_view(text).substr(at + 1)))
    return {};
  return text;
}

std::string CrashSubject(std::string_view program_file_name) {
  return std::string("Exception - Installer ") + tformat::kEngineVersion + ": " + std::string(program_file_name);
}

// The address must have been through CleanEmailAddress: a line break in it would begin another
// header line.
std::string CrashHeaders(std::string_view email) {
  // Trimmed first so that exactly one line end follows; a second would make a blank line, which
  // ends a header block.
  std::string headers = TrimmedRight(kInternalHeaderLine);
  if (!headers.empty()) headers += "\r\n";
  if (!email.empty()) {
    headers += "X-Exception-Email: " + std::string(email) + "\r\n";
    headers += "Reply-To: " + std::string(email) + "\r\n";
  }
  return headers;
}

std::string ReportWithAdditions(std::string_view report, std::string_view email, std::string_view comments) {
  std::string text(report);
  if (!email.empty()) text += "\r\nEmail: " + std::string(email) + "\r\n";
  if (!comments.empty()) text += "\r\nComments:\r\n" + std::string(comments);
  return text;
}

CrashSubmission MakeCrashSubmission(std::string_view report, std::string_view typed_email,
                                    std::string_view comments, std::string_view program_file_name) {
  const std::string email = CleanEmailAddress(typed_email);
  CrashSubmission form;
  form.from = SupportForm().mailbox;
  form.body = RedactedSecrets(ReportWithAdditions(report, email, comments));
  form.subject = CrashSubject(program_file_name);
  form.headers = CrashHeaders(email);
  return form;
}

}  // namespace tess
