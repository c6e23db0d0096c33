/*
 * Keeps two callbacks for the end of the run. Each is taken out of its slot before it runs, so a
 * callback that comes back here finds the slot empty instead of running twice.
 */
#include "run/exit_hooks.h"

#include <atomic>
#include <utility>

namespace tess {
namespace {
std::atomic<void (*)()> g_before_exit{nullptr};

// Set and run by the main thread only.
struct StopWorkers {
  void (*stop)(void*) = nullptr;
  void* context = nullptr;
};
StopWorkers g_stop_workers;
}  // namespace

void SetBeforeExit(void (*before_exit)()) { g_before_exit = before_exit; }

void RunBeforeExit() {
  // The exchange is atomic: of two threads arriving together, one gets the function and the other
  // null.
  if (void (*before_exit)() = g_before_exit.exchange(nullptr)) before_exit();
}

void SetStopWorkers(void (*stop)(void* context), void* context) { g_stop_workers = {stop, context}; }

void RunStopWorkers() {
  const StopWorkers workers = std::exchange(g_stop_workers, StopWorkers{});
  if (workers.stop) workers.stop(workers.context);
}

}  // namespace tess
