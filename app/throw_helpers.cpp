// The engine's replacements for the standard library's throw helpers. The
// engine is built without exceptions and catches none, so whatever the library
// would throw ends the process, as an uncaught exception does with the
// engine's terminate handler: by abort. The runtime's own helpers build the
// exception objects, and with them bring the library's exception classes and
// its second, reference-counted string into every setup (about 80 KB); going
// through std::terminate would still bring the exception runtime and the
// unwinder (another 40 KB).
// Like the terminate handler, these must be objects of the executable (not
// from a library) to take the runtime's place.
#include <bits/functexcept.h>
#include <cstdlib>

namespace std {

void __throw_bad_exception() { std::abort(); }
void __throw_bad_alloc() { std::abort(); }
void __throw_bad_array_new_length() { std::abort(); }
void __throw_bad_cast() { std::abort(); }
void __throw_bad_typeid() { std::abort(); }
void __throw_logic_error(const char*) { std::abort(); }
void __throw_domain_error(const char*) { std::abort(); }
void __throw_invalid_argument(const char*) { std::abort(); }
void __throw_length_error(const char*) { std::abort(); }
void __throw_out_of_range(const char*) { std::abort(); }
void __throw_out_of_range_fmt(const char*, ...) { std::abort(); }
void __throw_runtime_error(const char*) { std::abort(); }
void __throw_range_error(const char*) { std::abort(); }
void __throw_overflow_error(const char*) { std::abort(); }
void __throw_underflow_error(const char*) { std::abort(); }
void __throw_system_error(int) { std::abort(); }
void __throw_bad_function_call() { std::abort(); }

}  // namespace std
