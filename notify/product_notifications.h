// The product's notification URLs at their moments in the run, each a single
// call for its caller: the configuration read, the progress step, the end of
// the installation, the greeting link, a finished uninstallation.
#pragma once

#include "format/config_record.h"

#include <string>

namespace tess {

void RequestStartUrl();
// Whenever the flow reaches the progress step, whether or not a window shows.
void RequestBeginUrl();
// After the post-installation batch at a normal end: the URL for this kind of
// installation (below); an empty one means no request.
void RequestInstallationEndUrl();
void RequestLinkUrl();
// The uninstaller's NotifyURL, with the DisplayVersion of the product's Uninstall key.
void RequestUninstallNotifyUrl(const std::string& notify_url, const std::string& display_version);

// UpgradeURL after an upgrade, DowngradeURL after a downgrade, else
// ReinstallURL when the previous folder exists, else NewInstallURL.
const std::string& InstallationEndUrl(const tformat::InstallerConfig& config, int version_result,
                                      bool previous_folder_exists);

}  // namespace tess
