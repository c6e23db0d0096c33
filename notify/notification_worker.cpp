#include "notify/notification_worker.h"

#include "corelib/qx_thread.h"
#include "corelib/win.h"
#include "net/http_client.h"
#include "notify/url_placeholders.h"
#include "run/exit_hooks.h"

#include <algorithm>
#include <deque>
#include <memory>

namespace tess {
namespace {

struct WorkerState {
  qx::CriticalSection lock;
  qx::ConditionVariable changed;
  std::deque<std::string> queue;
  bool busy = false;
  bool stopping = false;
  unsigned stop_tick = 0;  // when stopping: the tick the exit stops waiting at
};

// The thread holds its own reference: the state outlives the process's static
// destructors, which may run while a request is still under way.
std::shared_ptr<WorkerState> g_worker;

unsigned Work(void* arg) {
  const std::unique_ptr<std::shared_ptr<WorkerState>> held(static_cast<std::shared_ptr<WorkerState>*>(arg));
  WorkerState& state = **held;
  qx::ScopedLock lock(state.lock);
  for (;;) {
    while (state.queue.empty() && !state.stopping) state.changed.Wait(state.lock);
    if (state.queue.empty()) return 0;
    std::string url = std::move(state.queue.front());
    state.queue.pop_front();
    state.busy = true;
    unsigned deadline = kNotificationDeadlineMs;
    if (state.stopping) {
      const int left = int(state.stop_tick - GetTickCount());
      deadline = left > 0 ? std::min(deadline, unsigned(left)) : 1;
    }
    state.lock.Leave();
    // The answer is of no use: a notification only tells the maker's server.
    tess::net::HttpRequest request;
    request.url = std::move(url);
    request.extra_headers = "Accept: */*\r\n";
    request.deadline_ms = deadline;
    tess::net::SendRequest(request);
    state.lock.Enter();
    state.busy = false;
    state.changed.WakeAll();
  }
}

// Starts the worker with its own reference to the state; it is let go, so
// that a request under way never holds up the end of the process.
bool StartWorker(const std::shared_ptr<WorkerState>& state) {
  auto share = std::make_unique<std::shared_ptr<WorkerState>>(state);
  qx::Thread thread;
  if (!thread.Start(Work, share.get())) return false;
  share.release();  // the thread owns it now
  thread.Detach();
  return true;
}

}  // namespace

void RequestNotification(std::string_view url, std::string_view display_version) {
  if (url.find_first_not_of(" \t\r\n") == std::string_view::npos) return;
  std::string filled = FillUrlPlaceholders(url, display_version, CurrentSystemFacts());
  if (!g_worker) {
    auto state = std::make_shared<WorkerState>();
    // Without a thread nothing is sent: a notification is never worth failing the run.
    if (!StartWorker(state)) return;
    g_worker = std::move(state);
    SetBeforeExit([] { StopNotifications(); });
  }
  qx::ScopedLock lock(g_worker->lock);
  if (g_worker->stopping) return;
  g_worker->queue.push_back(std::move(filled));
  g_worker->changed.WakeAll();
}

void StopNotifications(unsigned bound_ms) {
  if (!g_worker) return;
  const std::shared_ptr<WorkerState> state = g_worker;
  qx::ScopedLock lock(state->lock);
  if (!state->stopping) {
    state->stopping = true;
    state->stop_tick = GetTickCount() + bound_ms;
  }
  state->changed.WakeAll();
  while (!state->queue.empty() || state->busy) {
    const int left = int(state->stop_tick - GetTickCount());
    if (left <= 0) return;
    state->changed.WaitFor(state->lock, DWORD(left));
  }
}

}  // namespace tess
