// The numbered stop for a damaged payload.
#pragma once

namespace tess {

// Shows string 13 when the string table has it, else the built-in text, with
// the code, and ends through the fatal message (exit code 1).
[[noreturn]] void CorruptionFailure(int code);

}  // namespace tess
