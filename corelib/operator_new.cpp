// The program's operator new. The runtime's calls the new handler, which it
// does not tell the size, so the out-of-memory stop could not name it; this
// one hands the size to the policy. Without the policy as the new handler it
// behaves as the standard's: the handler, else std::bad_alloc.
//
// Compiled with exceptions (the only file of the engine that is), so that a
// program that catches std::bad_alloc still can; the engine catches nothing.
// The nothrow forms are in operator_new_nothrow.cpp.
#include <cstdlib>
#include <new>
#include <bits/functexcept.h>

#include "corelib/operator_new.h"

void* operator new(std::size_t size) {
  void* p = qx::NewOrNull(size);
  if (!p) std::__throw_bad_alloc();
  return p;
}

void* operator new[](std::size_t size) { return ::operator new(size); }

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
