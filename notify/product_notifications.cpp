/*
 * Joins the configuration to the notification queue: the Request functions pick a URL and queue it
 * with a display version, so their callers do not wait for a server. Config() must have been
 * loaded before those that read it are called. A blank URL needs no test here, because
 * RequestNotification drops it.
 */
#include "notify/product_notifications.h"

#include "notify/notification_worker.h"
#include "payload/installer_config.h"
#include "run/previous_installation.h"

namespace tess {

void RequestStartUrl() { RequestNotification(Config().StartURL, Config().DisplayVersion); }

void RequestBeginUrl() { RequestNotification(Config().BeginURL, Config().DisplayVersion); }

void RequestInstallationEndUrl() {
  RequestNotification(InstallationEndUrl(Config(), Previous().version_result, Previous().folder_exists),
                      Config().DisplayVersion);
}

void RequestLinkUrl() { RequestNotification(Config().LinkURL, Config().DisplayVersion); }

void RequestUninstallNotifyUrl(const std::string& notify_url, const std::string& display_version) {
  RequestNotification(notify_url, display_version);
}

// Returns a reference into `config`, so the result must not outlive that record. The version
// result outranks the folder: an upgrade over an existing folder gives UpgradeURL, not
// ReinstallURL.
const std::string& InstallationEndUrl(const tformat::InstallerConfig& config, int version_result,
                                      bool previous_folder_exists) {
  if (version_result == kVersionOlderInstalled) return config.UpgradeURL;
  if (version_result == kVersionNewerInstalled) return config.DowngradeURL;
  if (previous_folder_exists) return config.ReinstallURL;
  return config.NewInstallURL;
}

}  // namespace tess
