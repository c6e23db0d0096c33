// What the engine does in the middle of reading the configuration: the
// adjustments that depend on the running system and the command line.
#pragma once

#include "format/config_reader.h"

namespace tess {

class EngineConfigHooks : public tformat::ConfigHooks {
 public:
  void AfterProductFlags(tformat::InstallerConfig& config) override;
  void AfterRunMode(tformat::InstallerConfig& config) override;
  void AfterBitness(tformat::InstallerConfig& config) override;
  void ResolveDefaultInstallDir(tformat::InstallerConfig& config, bool took_display_name) override;
  void AfterDesktopFolder(tformat::InstallerConfig& config) override;
};

// Set when a 64-bit product could not switch off file-system redirection;
// reported when the installation directory is chosen.
bool& RedirectionFailed();
// What switching it off returned; the end of the run switches it back on.
void*& RedirectionOldValue();

// The dialog placement choice: the whole screen rather than the work area.
bool& PlaceDialogsInWholeScreen();

}  // namespace tess
