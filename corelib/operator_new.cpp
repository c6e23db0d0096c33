// The program's operator new. The runtime's calls the new handler, which it
// does not tell the size, so the out-of-memory stop could not name it; this
// one hands the size to the policy. Without the policy as the new handler it
// behaves as the standard's: the handler, else std::bad_alloc.
//
// Compiled with exceptions (the only file of the engine that is), so that a
// program that catches std::bad_alloc still can; the engine catches nothing.
#include <cstdlib>
#include <new>
#include <bits/functexcept.h>

#include "corelib/out_of_memory.h"

void* operator new(std::size_t size) {
  if (size == 0) size = 1;
  for (;;) {
    if (void* p = std::malloc(size)) return p;
    if (qx::OnOperatorNewFailed(size)) continue;
    const std::new_handler handler = std::get_new_handler();
    if (!handler) std::__throw_bad_alloc();
    handler();
  }
}

void* operator new[](std::size_t size) { return ::operator new(size); }

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
