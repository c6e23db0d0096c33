// The symbolic call stack of a faulting thread, walked by the system's
// debug-help library.
#pragma once

#include "corelib/win.h"

#include <cstdint>
#include <string>

namespace tess {

inline constexpr int kMaxCallStackFrames = 100;

// Appends one line per frame: frame address, program counter, the module's
// name in upper case and the symbol when one is known. Nothing when the
// library or one of its functions is missing.
void WriteCallStack(const CONTEXT& context, uint32_t thread_id, std::string& text);

// True when `size` bytes at `address` of this process can be read.
bool ReadOwnMemory(uint32_t address, void* out, size_t size);

}  // namespace tess
