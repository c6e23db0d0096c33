// Whether an uninstallation ends with a restart of the computer, and how.
#pragma once

namespace tess {

enum class RestartDecision {
  kNone,       // no restart
  kRestart,    // restart without asking
  kAskFirst,   // restart after the question is answered Yes
};

struct RestartFacts {
  bool clean_run = false;         // the error log stayed empty
  bool restart_required = false;  // recorded by the installation or set by this run's deferred deletions
  bool automatic_mode = false;
  bool silent_mode = false;       // its questions count as answered Yes
};

RestartDecision DecideRestart(const RestartFacts& facts);

}  // namespace tess
