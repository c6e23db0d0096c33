#include "run/exit_hooks.h"

#include <atomic>

namespace tess {
namespace {
std::atomic<void (*)()> g_before_exit{nullptr};
}  // namespace

void SetBeforeExit(void (*before_exit)()) { g_before_exit = before_exit; }

void RunBeforeExit() {
  if (void (*before_exit)() = g_before_exit.exchange(nullptr)) before_exit();
}

}  // namespace tess
