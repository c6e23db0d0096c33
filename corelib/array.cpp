#include "corelib/array.h"

#include "corelib/fatal.h"

namespace qx {

// The name is the one the runtime's type information gives (mangled with
// GCC, e.g. "N2qx6StringE"): a demangler would add tens of kilobytes to
// every setup for one fatal message.
void ArrayIndexStop(const std::type_info& element_type, int32_t index, int32_t max_index) {
  FatalError("Vector<%s>[%d]\r\nmax_index = %d", element_type.name(), int(index), int(max_index));
}

}  // namespace qx
