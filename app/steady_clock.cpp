// The engine's steady clock. The runtime's asks the thread library's
// clock_gettime and carries exception tables, which bring that library and
// the unwinder into every setup; this one reads the performance counter.
// Like the throw helpers, this must be an object of the executable (not from
// a library) to take the runtime's place; a program that also needs the
// runtime's system clock (the tests do) cannot have it.
#include "corelib/win.h"

#include <chrono>

std::chrono::steady_clock::time_point std::chrono::steady_clock::now() noexcept {
  LARGE_INTEGER count;
  LARGE_INTEGER frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  // Whole seconds and the rest apart: the count times 10^9 would overflow.
  constexpr long long kNanosecondsPerSecond = 1000000000;
  const long long f = frequency.QuadPart;
  const long long c = count.QuadPart;
  return time_point(duration((c / f) * kNanosecondsPerSecond + (c % f) * kNanosecondsPerSecond / f));
}
