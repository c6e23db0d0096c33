/*
 * Registers the common controls, then hands the run to the automatic or the interactive flow and
 * passes its result on unchanged.
 */
#include "wizard/wizard_flow.h"

#include "run/run_settings.h"
#include "wizard/automatic_run.h"
#include "wizard/interactive_run.h"

#include <commctrl.h>

namespace tess {

std::optional<ExitCode> RunWizardFlow() {
  // The pages' link, list and progress controls.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LINK_CLASS | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  return Settings().automatic_mode ? RunAutomaticFlow() : RunInteractiveFlow();
}

}  // namespace tess
