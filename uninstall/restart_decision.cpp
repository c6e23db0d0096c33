#include "uninstall/restart_decision.h"

namespace tess {

RestartDecision DecideRestart(const RestartFacts& facts) {
  // Leftovers are retried by a later run; restarting now would only stop
  // the user from reading the summary.
  if (!facts.clean_run || !facts.restart_required) return RestartDecision::kNone;
  if (facts.automatic_mode || facts.silent_mode) return RestartDecision::kRestart;
  return RestartDecision::kAskFirst;
}

}  // namespace tess
