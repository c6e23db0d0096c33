/*
 * Keeps at most one clean-up function in a static slot, to be run once on cancelling.
 */
#include "run/cancel_cleanup.h"

#include <utility>

namespace tess {
namespace {

CancelCleanup& Registered() {
  static CancelCleanup cleanup = nullptr;
  return cleanup;
}

}  // namespace

void SetCancelCleanup(CancelCleanup cleanup) { Registered() = cleanup; }

void RunCancelCleanup() {
  // The slot is emptied before the call, so a clean-up that leads back here does not run twice.
  if (const CancelCleanup cleanup = std::exchange(Registered(), nullptr)) cleanup();
}

}  // namespace tess
