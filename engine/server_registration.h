// Self-registering libraries (kind 7), after the file loop: the system's
// registration program registers each one; when it fails, the library's own
// registration function is called in this process, guarded, so a library
// that crashes is reported and the next one follows.
#pragma once

#include <string>

#include "corelib/self_registration.h"

namespace tess {

// How long the registration program may take for one library.
inline constexpr DWORD kRegistrationTimeoutMs = 60000;

// The running log's ending of the "Registering COM File" line.
std::wstring RegistrationResultText(const qx::SelfRegistration& outcome);

// One library; the outcome goes to the running log (a crash also to the error log).
void RegisterServer(const std::wstring& path);

// The step: every server of the installation lists.
void RegisterServers();

}  // namespace tess
