/*
 * Keeps the run's one state object and combines it with the configuration to decide on uninstall
 * registration.
 */
#include "run/run_state.h"

#include "format/product_flags.h"
#include "payload/installer_config.h"

namespace tess {

RunState& CurrentRun() {
  static RunState state;
  return state;
}

bool UninstallSupport() {
  return (Config().ProductFlagsLow & tformat::kLowUninstallSupport) && !CurrentRun().registration_switched_off;
}

}  // namespace tess
