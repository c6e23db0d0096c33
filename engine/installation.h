// The installation run, from the product's files to the end of the run: the
// steps in their order, each with the status text and progress position it
// starts with. The table in installation.cpp is the one place where the order
// of an installation is read top to bottom.
#pragma once

#include "corelib/win.h"
#include "engine/archive_data.h"
#include "format/string_ids.h"
#include "run/exit_codes.h"

#include <optional>
#include <span>
#include <string_view>

namespace tess {

// What the steps share within one run.
struct InstallationRun {
  HANDLE own_file = nullptr;          // the program's own file, open for reading
  std::optional<ArchiveData> archive;  // the product's files, from the first step on
};

struct InstallationStep {
  std::string_view name;
  std::optional<tformat::StringId> status;  // shown when the step starts
  int progress;                             // position when it starts; the step may move it on
  void (*run)(InstallationRun& run);
};

std::span<const InstallationStep> InstallationSequence();

// Runs every step in order and returns the run's exit code: kExitInstalled,
// or kExitCompletedWithErrors when the error log is not empty. `own_file` is the program's own file, open for
// reading (the archive may be read from it).
ExitCode RunInstallation(HANDLE own_file);

}  // namespace tess
