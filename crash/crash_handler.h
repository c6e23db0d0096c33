// The process-wide handler for exceptions that nothing handles, on any thread.
// It copies what the faulting thread knows into one record and hands it to a
// reporting thread of its own, which has a whole stack even after a stack
// overflow; that thread runs the registered callback and ends the process.
#pragma once

#include "corelib/win.h"

#include <cstdint>

namespace tess {

struct CrashRecord {
  uint32_t code = 0;
  uint32_t address = 0;         // the faulting instruction
  uint32_t memory_address = 0;  // an access violation's target; else 0
  bool continuable = false;
  bool write = false;           // an access violation that wrote or executed
  uint32_t thread_id = 0;       // the faulting thread
  CONTEXT context{};
};

// Its result is kept for the record of the run; the process ends with the
// fatal exit code either way.
using CrashCallback = int (*)(const CrashRecord& record);

// Replaces any earlier callback and installs the handler (once).
void SetCrashCallback(CrashCallback callback);

// Fills `out` in place (the faulting thread may have no stack for a copy).
void FillCrashRecord(CrashRecord& out, const EXCEPTION_RECORD& exception, const CONTEXT& context,
                     uint32_t thread_id);

// Codes the handler leaves to the system: breakpoints, single steps, the
// runtime's own throw and a non-continuable-exception follow-up.
bool IsPassedOn(uint32_t code);

}  // namespace tess
