// The configuration's flag bits the installation steps act on.
#pragma once

#include <cstdint>

namespace tess {

// ProductFlags, low word.
inline constexpr uint32_t kLowPreviousInstallation = 0x4;  // uninstall registration, shared folder
inline constexpr uint32_t kLowSingleInstance = 0x100;
inline constexpr uint32_t kLowRestartOnLockedNewFile = 0x800;  // restart replacement without a prior file
inline constexpr uint32_t kLowRestartRequired = 0x4000;
inline constexpr uint32_t kLowVerifyWrites = 0x40000;
inline constexpr uint32_t kLowClearAttributesOnRetry = 0x80000;
inline constexpr uint32_t kLowLogEveryFile = 0x100000;

// ProductFlags, high word.
inline constexpr uint32_t kHighErrorBoxesInAutomaticMode = 0x8;
inline constexpr uint32_t kHighAskRestartInAutomaticMode = 0x200;
inline constexpr uint32_t kHighWriteReadmes = 0x4000;
inline constexpr uint32_t kHighWriteLicences = 0x8000;
inline constexpr uint32_t kHighQuietStatus = 0x20000;  // status line without file paths
inline constexpr uint32_t kHighNoRegistrationOnRemovable = 0x1000000;

// ProductFlags2.
inline constexpr uint32_t kFlags2RecordInstallPathValue = 0x2000;

}  // namespace tess
