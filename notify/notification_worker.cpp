#include "notify/notification_worker.h"

#include "corelib/win.h"
#include "net/http_client.h"
#include "notify/url_placeholders.h"
#include "run/exit_hooks.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace tess {
namespace {

struct WorkerState {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<std::string> queue;
  bool busy = false;
  bool stopping = false;
  unsigned stop_tick = 0;  // when stopping: the tick the exit stops waiting at
};

// The thread holds its own reference: the state outlives the process's static
// destructors, which may run while a request is still under way.
std::shared_ptr<WorkerState> g_worker;

void Work(std::shared_ptr<WorkerState> state) {
  std::unique_lock lock(state->lock);
  for (;;) {
    state->changed.wait(lock, [&] { return !state->queue.empty() || state->stopping; });
    if (state->queue.empty()) return;
    std::string url = std::move(state->queue.front());
    state->queue.pop_front();
    state->busy = true;
    unsigned deadline = kNotificationDeadlineMs;
    if (state->stopping) {
      const int left = int(state->stop_tick - GetTickCount());
      deadline = left > 0 ? std::min(deadline, unsigned(left)) : 1;
    }
    lock.unlock();
    // The answer is of no use: a notification only tells the maker's server.
    tess::net::HttpRequest request;
    request.url = std::move(url);
    request.extra_headers = "Accept: */*\r\n";
    request.deadline_ms = deadline;
    tess::net::SendRequest(request);
    lock.lock();
    state->busy = false;
    state->changed.notify_all();
  }
}

}  // namespace

void RequestNotification(std::string_view url, std::string_view display_version) {
  if (url.find_first_not_of(" \t\r\n") == std::string_view::npos) return;
  std::string filled = FillUrlPlaceholders(url, display_version, CurrentSystemFacts());
  if (!g_worker) {
    g_worker = std::make_shared<WorkerState>();
    std::thread(Work, g_worker).detach();
    SetBeforeExit([] { StopNotifications(); });
  }
  std::lock_guard lock(g_worker->lock);
  if (g_worker->stopping) return;
  g_worker->queue.push_back(std::move(filled));
  g_worker->changed.notify_all();
}

void StopNotifications(unsigned bound_ms) {
  if (!g_worker) return;
  const std::shared_ptr<WorkerState> state = g_worker;
  std::unique_lock lock(state->lock);
  if (!state->stopping) {
    state->stopping = true;
    state->stop_tick = GetTickCount() + bound_ms;
  }
  state->changed.notify_all();
  const int left = int(state->stop_tick - GetTickCount());
  if (left <= 0) return;
  state->changed.wait_for(lock, std::chrono::milliseconds(left),
                          [&] { return state->queue.empty() && !state->busy; });
}

}  // namespace tess
