/*
 * Loads the payload from the program's own file with the run's settings and turns a failed load
 * into a message that ends the process. LoadPayloadOrStop hands a bad result to Stop, which picks
 * the message by the reason. As Stop does not return, the background window comes up only after a
 * good load.
 */
#include "run/payload_start.h"

#include "corelib/code_page.h"
#include "format/version.h"
#include "payload/payload_loader.h"
#include "run/background_window.h"
#include "run/config_hooks.h"
#include "run/corruption_failure.h"
#include "run/exit_procedures.h"
#include "run/run_settings.h"

#include <string>

namespace tess {
namespace {

[[noreturn]] void NoInstallationData() {
  FatalMessage(
      L"This program performs installations and uninstallations.\r\nThere is no installation data "
      L"present.\r\nNo uninstallation parameters were specified.\r\n\r\nYou should not delete this "
      L"program or execute it directly.");
}

[[noreturn]] void VersionMismatch(const std::string& found) {
  const std::wstring name = kProgramDisplayNameW;
  // The field is 8-bit text: code page 1252, as every message text.
  std::wstring version;
  qx::CodePageToWide(found, qx::kCodePageWestern, version);
  const std::wstring engine = tformat::kEngineVersionW;
  FatalMessage(L"The installer version (" + engine + L") does not match the version of " + name + L" (" + version +
               L").  Close all applications and reinstall " + name + L".");
}

// The first two cases need no break because their functions never return. The others leave the
// switch for CorruptionFailure, which must not return either.
[[noreturn]] void Stop(const PayloadLoadResult& result) {
  switch (result.stop) {
    case PayloadStop::kNoInstallationData: NoInstallationData();
    case PayloadStop::kVersionMismatch: VersionMismatch(result.found_version);
    case PayloadStop::kCorrupt:
    case PayloadStop::kNone: break;
  }
  CorruptionFailure(result.corruption);
}

}  // namespace

void LoadPayloadOrStop(HANDLE own_file) {
  const RunSettings& s = Settings();
  // The options hold only the address of this object, so it has to live until LoadPayload is done.
  EngineConfigHooks hooks;
  PayloadLoadOptions options;
  options.silent_mode = s.silent_mode;
  // Without a name on the command line the option keeps its default; the flag tells that case from
  // a name given as empty.
  if (s.has_product_name) options.product_name = s.product_name;
  options.hooks = &hooks;
  const PayloadLoadResult result = LoadPayload(own_file, options);
  if (!result.ok()) Stop(result);
  // Shown only when the product asks for it and the run is not silent.
  ShowBackgroundWindow();
}

}  // namespace tess
