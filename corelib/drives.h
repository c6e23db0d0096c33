// Drive classification of a path's drive letter, and free space.
#pragma once

#include <cstdint>
#include <string_view>

namespace qx {

// Bits of a drive code.
inline constexpr int kDrivePresent = 0x01;
inline constexpr int kDriveFixed = 0x02;
inline constexpr int kDriveRemovable = 0x04;
inline constexpr int kDriveOptical = 0x08;
inline constexpr int kDriveRamDisk = 0x10;
inline constexpr int kDriveNetwork = 0x20;

// 5 removable, 3 fixed, 33 network, 13 CD-ROM, 17 RAM disk; 0 for anything
// else or a path without a drive letter.
int DriveCode(std::wstring_view path);

// The system reports a root folder for the path's drive letter.
bool DrivePresent(std::wstring_view path);

// Removable-media installation: removable, CD-ROM or RAM disk.
bool IsRemovableMediaCode(int code);

// Bytes free to the caller on the path's drive (or network share); -1 on failure.
int64_t DriveFreeSpace(std::wstring_view path);

}  // namespace qx
