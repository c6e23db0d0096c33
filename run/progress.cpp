/*
 * Remembers the last position and status text and passes each on to the sink in use, which does
 * nothing until a window plugs in its own. The values are stored before the sink is called, so a
 * sink can read them back.
 */
#include "run/progress.h"

#include "corelib/message_pump.h"
#include "corelib/win.h"
#include "payload/installer_config.h"
#include "payload/string_table.h"
#include "run/run_settings.h"

namespace tess {
namespace {

struct ProgressState {
  int position = 0;
  std::wstring status;
  ULONGLONG status_shown_at = 0;
};

ProgressState& State() {
  static ProgressState state;
  return state;
}

class WindowlessSink final : public ProgressSink {
 public:
  void SetPosition(int) override {}
  void SetStatus(std::wstring_view) override {}
  void KeepResponsive() override {}
};

ProgressSink*& CurrentSink() {
  static WindowlessSink windowless;
  static ProgressSink* sink = &windowless;
  return sink;
}

}  // namespace

ProgressSink& Progress() { return *CurrentSink(); }

// Only the pointer is kept, so a sink must be replaced before it is destroyed.
void SetProgressSink(ProgressSink* sink) {
  static WindowlessSink windowless;
  CurrentSink() = sink ? sink : &windowless;
}

void SetProgress(int percent) {
  State().position = percent;
  Progress().SetPosition(percent);
}

void ShowStatus(std::wstring_view text) {
  State().status.assign(text);
  State().status_shown_at = GetTickCount64();
  Progress().SetStatus(text);
}

void ShowStatusString(tformat::StringId id) { ShowStatus(GetString(id)); }

void KeepResponsive() { Progress().KeepResponsive(); }

void WaitStatusDelay() {
  if (Settings().automatic_mode) return;
  const ULONGLONG delay = Config().StatusDelay;
  for (;;) {
    // The time is read anew each round: a status shown while messages are served restarts the
    // wait. Before any status it counts from system start.
    const ULONGLONG shown = GetTickCount64() - State().status_shown_at;
    if (shown >= delay) return;
    KeepResponsive();
    qx::PumpPendingMessages();
    // Sleeps at most 15 ms so messages are served often, and less near the end: with a delay of
    // 100 and 90 elapsed, it sleeps 10.
    Sleep(DWORD(std::min<ULONGLONG>(delay - shown, 15)));
  }
}

int LastProgress() { return State().position; }
const std::wstring& LastStatus() { return State().status; }

}  // namespace tess
