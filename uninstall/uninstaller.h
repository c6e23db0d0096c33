// Removal of an installed product, started as setup.exe /u:"name".
#pragma once

#include "format/string_ids.h"
#include "run/exit_codes.h"
#include "uninstall/uninstall_run.h"

#include <optional>
#include <span>
#include <string>

namespace tess {

// kExitUninstalled after a clean run (the self-removal batch is then on its
// way), kExitCompletedWithErrors when leftovers were written back to
// Uninstall.DAT, kExitCancelled for No at the confirmation or a cancelled
// close question, kExitRefused when no such product is installed or its
// information is unusable (nothing is changed then).
ExitCode RunUninstaller(const std::wstring& name);

// One removal step: a status text, the progress it sets, and what it does.
// A step without `run` is a place kept for a removal that lives elsewhere.
struct RemovalStep {
  const char* name;
  std::optional<tformat::StringId> status;
  int progress;  // -1: leaves the progress as it is
  void (*run)(UninstallRun&);
};

// The removal steps in the order they run.
std::span<const RemovalStep> RemovalSequence();

}  // namespace tess
