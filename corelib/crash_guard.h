// Calls into code the installer does not own (a library's registration
// function) so that a fault inside it is reported as a result instead of
// ending the run. Only the outermost frame is ours: a library that handles
// its own exceptions still does.
#pragma once

#include "corelib/win.h"

#include <type_traits>

namespace qx {

// False when `call` ended in an exception; `exception_code` receives its code.
bool CallGuarded(void (*call)(void* context), void* context, DWORD* exception_code = nullptr);

template <class Fn>
bool CallGuarded(Fn&& fn, DWORD* exception_code = nullptr) {
  using Call = std::remove_reference_t<Fn>;
  return CallGuarded([](void* context) { (*static_cast<Call*>(context))(); }, static_cast<void*>(&fn),
                     exception_code);
}

}  // namespace qx
