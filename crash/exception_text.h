// The description of an exception code, as the crash report names it.
#pragma once

#include <cstdint>

namespace tess {

// Empty for a code the table does not know.
const char* ExceptionCodeText(uint32_t code);

}  // namespace tess
