/*
 * Blanks out passwords in crash report text. AddReportSecret gathers typed ones in a list that
 * lasts for the whole run, and RedactSecrets goes through the configured password first and then
 * that list, looking for each in both encodings.
 */
#include "crash/report_secrets.h"

#include "corelib/code_page.h"
#include "corelib/qx_thread.h"
#include "payload/installer_config.h"

#include <vector>

namespace tess {
namespace {

// Shorter secrets are left alone: they turn up by chance in any hex number,
// and replacing them would ruin the report without hiding anything.
constexpr size_t kShortestSecret = 4;

qx::CriticalSection& SecretsLock() {
  static qx::CriticalSection lock;
  return lock;
}

std::vector<std::wstring>& TypedSecrets() {
  static std::vector<std::wstring> secrets;
  return secrets;
}

void ReplaceAll(std::string& text, const std::string& secret) {
  if (secret.size() < kShortestSecret) return;
  // The search goes on behind the inserted text: sizeof counts the closing zero, so 9 - 1 = 8
  // characters are skipped. Otherwise a secret of "****" would match its own replacement without
  // end.
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + sizeof kRedactedText - 1))
    text.replace(at, secret.size(), kRedactedText);
}

void Redact(std::string& text, std::wstring_view secret) {
  if (secret.size() < kShortestSecret) return;
  std::string ansi;
  qx::WideToCodePage(secret, qx::kCodePageAnsi, ansi, true);
  ReplaceAll(text, ansi);
  ReplaceAll(text, qx::WideToUtf8(secret));
}

}  // namespace

void AddReportSecret(std::wstring_view secret) {
  if (secret.size() < kShortestSecret) return;
  qx::ScopedLock lock(SecretsLock());
  TypedSecrets().emplace_back(secret);
}

void RedactSecrets(std::string& text) {
  const std::u16string& configured = Config().Password;
  Redact(text, std::wstring_view(reinterpret_cast<const wchar_t*>(configured.data()), configured.size()));
  // Held for the whole loop, since an addition from another thread could move the vector's
  // strings.
  qx::ScopedLock lock(SecretsLock());
  for (const std::wstring& secret : TypedSecrets()) Redact(text, secret);
}

std::string RedactedSecrets(std::string_view text) {
  std::string copy(text);
  RedactSecrets(copy);
  return copy;
}

}  // namespace tess
