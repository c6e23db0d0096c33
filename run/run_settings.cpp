/*
 * Holds the run's one settings object, created on first use.
 */
#include "run/run_settings.h"

namespace tess {

RunSettings& Settings() {
  static RunSettings settings;
  return settings;
}

}  // namespace tess
