#include "corelib/array.h"

#include "corelib/fatal.h"

#include <cstdlib>
#include <cxxabi.h>

namespace qx {

void ArrayIndexStop(const std::type_info& element_type, int32_t index, int32_t max_index) {
  int status = 0;
  // The runtime gives mangled names; show the readable one when it can be had.
  char* readable = abi::__cxa_demangle(element_type.name(), nullptr, nullptr, &status);
  FatalError("Vector<%s>[%d]\r\nmax_index = %d", status == 0 && readable ? readable : element_type.name(),
             int(index), int(max_index));
}

}  // namespace qx
