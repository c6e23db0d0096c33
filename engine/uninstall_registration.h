// Uninstall registration: the uninstaller and its icon in the uninstall data
// folder, the product's key under the system's Uninstall key with the values
// the uninstaller and later installations read back, the install-location
// value and the restart marker.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tess {

// Before the shortcuts (they point at it): uninstall.ico in the uninstall data
// folder, when the product has uninstall support and an uninstaller icon.
void PlaceUninstallerIcon();

// The uninstaller, the Uninstall key and the install-location value (with
// uninstall support), then the restart marker (its own flag). Reports through
// the running log and the error log only.
void RegisterUninstall();

// "/u:\"" + key name + "\"".
std::wstring UninstallArguments();

// The flags as the run holds them now, as the ProductFlags value stores them:
// decimal text of the signed 64-bit number high word * 2^32 + low word.
std::string ProductFlagsText(uint32_t low, uint32_t high);

// The integer before the version's first point and the one after it; false
// (neither) when the version has no point.
bool VersionNumbers(std::string_view version, uint32_t& major, uint32_t& minor);

// EstimatedSize: bytes / 1024, or 0 when the value is to be deleted (a
// quotient of 0 or one beyond 32 bits).
uint32_t EstimatedSizeValue(uint64_t bytes);

}  // namespace tess
