// Texts a crash report must never carry: the setup's password and any
// password the user typed. The report, the dialog's additions and the form
// are cleaned of them wherever they might appear (the command line, the
// comments).
#pragma once

#include <string>
#include <string_view>

namespace tess {

inline constexpr char kRedactedText[] = "********";

// A password typed into a page; kept only for the cleaning.
void AddReportSecret(std::wstring_view secret);

// Every occurrence of a secret, in the ANSI or the UTF-8 form, replaced by
// kRedactedText. The configuration's password is always one of them.
void RedactSecrets(std::string& text);
std::string RedactedSecrets(std::string_view text);

}  // namespace tess
