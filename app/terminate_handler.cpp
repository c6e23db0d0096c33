// The engine's terminate handler. The runtime's default one demangles the
// exception's type name for a message on stderr, which a windowed setup does
// not have, and brings the whole demangler into every setup; this one ends the
// process the same way without it. It must be linked as an object of the
// executable (not from a library) to take the runtime's place.
#include <cstdlib>

namespace __gnu_cxx {

[[noreturn]] void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
