// Self-registering libraries: the system's registration program (regsvr32,
// from the system folder, with a time-out) and, when it fails, the library's
// own DllRegisterServer or DllUnregisterServer called in this process inside
// a crash guard.
#pragma once

#include "corelib/system_program.h"
#include "corelib/win.h"

#include <string_view>

namespace qx {

enum class RegistrationDirection { kRegister, kUnregister };

struct SelfRegistration {
  ProgramOutcome program;       // the registration program's run
  bool by_export = false;       // the library's own function was called after the program failed
  bool crashed = false;         // ... and ended in an exception
  DWORD exception_code = 0;
  DWORD load_error = 0;         // the library could not be loaded (0: it was, or it was not tried)
  bool export_missing = false;  // loaded, without the function

  bool succeeded() const {
    return (program.state == ProgramOutcome::State::kEnded && program.exit_code == 0) || (by_export && !crashed);
  }
};

SelfRegistration RunSelfRegistration(std::wstring_view path, RegistrationDirection direction, DWORD timeout_ms);

}  // namespace qx
