// The allocation behind the program's operator new, in both its forms.
#pragma once

#include <cstddef>

namespace qx {

// malloc, then the out-of-memory policy or the new handler until one gives up;
// null then. A new handler that throws is not supported here.
void* NewOrNull(std::size_t size);

}  // namespace qx
