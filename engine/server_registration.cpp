/*
 * Registers the listed libraries one after another and logs how each ended. RegisterServer opens a
 * log line, runs the registration and closes the line with the text RegistrationResultText makes
 * of the outcome. No result is passed back, so a library that fails does not keep the next from
 * its turn.
 */
#include "engine/server_registration.h"

#include "corelib/code_page.h"
#include "corelib/system_info.h"
#include "engine/component_status.h"
#include "engine/install_lists.h"
#include "run/running_log.h"

namespace tess {

std::wstring RegistrationResultText(const qx::SelfRegistration& outcome) {
  using State = qx::ProgramOutcome::State;
  if (outcome.crashed) return L"CRASHED!\r\n";
  if (outcome.succeeded()) return L"OK\r\n";
  std::wstring text;
  switch (outcome.program.state) {
    case State::kNotStarted:
      text = L"FAILED, regsvr32.exe could not be started: " + qx::SystemErrorText(outcome.program.error);
      break;
    case State::kTimedOut:
      text = L"FAILED, regsvr32.exe did not end within " + std::to_wstring(kRegistrationTimeoutMs / 1000) +
             L" seconds and was stopped";
      break;
    case State::kEnded:
      text = L"FAILED, code " + std::to_wstring(int(outcome.program.exit_code));
      break;
  }
  // This can follow each of the three failures above, so one log line may hold both the program's
  // exit code and the reason the library did not load.
  if (outcome.load_error) text += L"; the library could not be loaded: " + qx::SystemErrorText(outcome.load_error);
  return text + L"\r\n";
}

void RegisterServer(const std::wstring& path) {
  LogWide(L"Registering COM File \"" + path + L"\"...");
  ShowComponentStatus(path);
  const qx::SelfRegistration outcome =
      qx::RunSelfRegistration(path, qx::RegistrationDirection::kRegister, kRegistrationTimeoutMs);
  LogWide(RegistrationResultText(outcome));
  if (outcome.crashed)
    ErrorLog() += qx::ToAnsi(L"Crashed while registering COM file " + std::wstring(ComponentFileName(path)) + L"\r\n");
}

void RegisterServers() {
  for (const std::string& path : Lists().servers) RegisterServer(qx::FromNarrowPath(path));
}

}  // namespace tess
