// The numbered stop for a damaged payload.
#pragma once

namespace tess {

// Shows string 13 when the string table has been accepted and has it, else
// the built-in text, with the code, and ends through the fatal message (exit
// code 1). Every code raised while the configuration record is read takes the
// built-in text (see AcceptStringTable).
[[noreturn]] void CorruptionFailure(int code);

}  // namespace tess
