#include "corelib/self_registration.h"

#include "corelib/crash_guard.h"

#include <string>
#include <utility>

namespace qx {
namespace {

using RegistrationFn = HRESULT(STDAPICALLTYPE*)();

// Loads the library (its DllMain runs here too), calls the function, unloads.
void CallExport(const std::wstring& path, const char* function, SelfRegistration& outcome) {
  HMODULE module = nullptr;
  const bool returned = CallGuarded(
      [&] {
        // Its own folder first for what it imports, as the registration program does.
        module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!module) {
          outcome.load_error = GetLastError();
          return;
        }
        const auto fn = reinterpret_cast<RegistrationFn>(reinterpret_cast<void*>(GetProcAddress(module, function)));
        if (!fn) {
          outcome.export_missing = true;
        } else {
          outcome.by_export = true;
          fn();  // the program failed; the call counts whatever it returns
        }
        FreeLibrary(std::exchange(module, nullptr));
      },
      &outcome.exception_code);
  // A library that crashed stays loaded: its state is unknown.
  if (!returned) outcome.crashed = true;
}

}  // namespace

SelfRegistration RunSelfRegistration(std::wstring_view path, RegistrationDirection direction, DWORD timeout_ms) {
  const bool unregister = direction == RegistrationDirection::kUnregister;
  const std::wstring file(path);
  SelfRegistration outcome;
  outcome.program =
      RunSystemProgram(L"regsvr32.exe", std::wstring(unregister ? L"/s /u \"" : L"/s \"") + file + L"\"", timeout_ms);
  if (outcome.succeeded()) return outcome;
  CallExport(file, unregister ? "DllUnregisterServer" : "DllRegisterServer", outcome);
  return outcome;
}

}  // namespace qx
