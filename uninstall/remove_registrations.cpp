/*
 * Reduces each unregistration to a plain true or false, so the caller can go on after a failure.
 */
#include "uninstall/remove_registrations.h"

#include "corelib/crash_guard.h"
#include "corelib/registry.h"
#include "corelib/self_registration.h"

namespace tess {

bool UnregisterServerFile(const std::wstring& path) {
  return qx::RunSelfRegistration(path, qx::RegistrationDirection::kUnregister, kUnregistrationTimeoutMs).succeeded();
}

bool UnregisterTypeLibraryFile(const std::wstring& path) {
  // Stays false if the call is cut short.
  bool done = false;
  return qx::CallGuarded([&] { done = qx::RegistryKey::UnregisterTypeLibrary(path); }) && done;
}

}  // namespace tess
