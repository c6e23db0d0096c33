/*
 * Holds the run's shared records as function-local statics, each built on first use and handed out
 * by reference.
 */
#include "payload/installer_config.h"

namespace tess {

tformat::InstallerConfig& MutableConfig() {
  static tformat::InstallerConfig config;
  return config;
}

const tformat::InstallerConfig& Config() { return MutableConfig(); }

PayloadInfo& Payload() {
  static PayloadInfo info;
  return info;
}

size_t& CurrentLanguage() {
  static size_t language = 0;
  return language;
}

}  // namespace tess
