// The nothrow forms of the program's operator new, and the allocation both
// forms share. Built without exceptions, like the rest of the engine: the
// runtime's nothrow form catches the exception of the plain one, which would
// bring the exception runtime and the unwinder into every setup.
#include "corelib/operator_new.h"

#include <cstdlib>
#include <new>

#include "corelib/out_of_memory.h"

namespace qx {

void* NewOrNull(std::size_t size) {
  if (size == 0) size = 1;
  for (;;) {
    if (void* p = std::malloc(size)) return p;
    if (OnOperatorNewFailed(size)) continue;
    const std::new_handler handler = std::get_new_handler();
    if (!handler) return nullptr;
    handler();
  }
}

}  // namespace qx

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return qx::NewOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return qx::NewOrNull(size); }
