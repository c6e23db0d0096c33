/*
 * Cuts a path down to the root of its drive or network share and asks the system about that root,
 * so the rest of the path need not exist. Classification and presence work on drive letters alone;
 * the free-space query also takes UNC paths. An empty root means there is nothing to ask about,
 * and each public query tests for it before calling the system.
 */
#include "corelib/drives.h"

#include "corelib/handles.h"
#include "corelib/path.h"
#include "corelib/win.h"

#include <string>

namespace qx {
namespace {

bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// "X:\" of a path beginning with a drive letter; empty otherwise.
std::wstring DriveRoot(std::wstring_view path) {
  if (path.size() < 2 || !IsAsciiLetter(path[0]) || path[1] != L':') return {};
  return {path[0], L':', L'\\'};
}

// The root the free-space query is asked for: the drive, or "\\server\share\".
std::wstring SpaceRoot(std::wstring_view path) {
  std::wstring root = DriveRoot(path);
  if (!root.empty() || path.substr(0, 2) != L"\\\\") return root;
  const size_t server_end = path.find(L'\\', 2);
  if (server_end == std::wstring_view::npos) return {};
  const size_t share_end = path.find(L'\\', server_end + 1);
  // For "\\srv\data\x" the server ends at 5 and the share at 10, which keeps "\\srv\data". With no
  // backslash after the share, npos keeps the whole path.
  root = std::wstring(path.substr(0, share_end));
  return root + L"\\";
}

using GetDiskFreeSpaceExFn = BOOL(WINAPI*)(const wchar_t*, ULARGE_INTEGER*, ULARGE_INTEGER*, ULARGE_INTEGER*);

}  // namespace

int DriveCode(std::wstring_view path) {
  const std::wstring root = DriveRoot(path);
  if (root.empty()) return 0;
  switch (GetDriveTypeW(root.c_str())) {
    case DRIVE_REMOVABLE: return kDrivePresent | kDriveRemovable;
    case DRIVE_FIXED: return kDrivePresent | kDriveFixed;
    case DRIVE_REMOTE: return kDrivePresent | kDriveNetwork;
    case DRIVE_CDROM: return kDrivePresent | kDriveRemovable | kDriveOptical;
    case DRIVE_RAMDISK: return kDrivePresent | kDriveRamDisk;
    default: return 0;
  }
}

bool DrivePresent(std::wstring_view path) {
  const std::wstring root = DriveRoot(path);
  // A drive of unknown type counts as present here, although DriveCode gives it 0.
  return !root.empty() && GetDriveTypeW(root.c_str()) != DRIVE_NO_ROOT_DIR;
}

bool IsRemovableMediaCode(int code) {
  return code == (kDrivePresent | kDriveRemovable) || code == (kDrivePresent | kDriveRemovable | kDriveOptical) ||
         code == (kDrivePresent | kDriveRamDisk);
}

int64_t DriveFreeSpace(std::wstring_view path) {
  const std::wstring root = SpaceRoot(path);
  if (root.empty()) {
    // No system call has failed at this point, so the error is set by hand.
    SetLastError(ERROR_INVALID_DRIVE);
    return -1;
  }
  static const auto extended = LookupFunction<GetDiskFreeSpaceExFn>(L"kernel32.dll", "GetDiskFreeSpaceExW");
  if (extended) {
    ULARGE_INTEGER available{}, total{}, free{};
    if (!extended(root.c_str(), &available, &total, &free)) return -1;
    return static_cast<int64_t>(available.QuadPart);
  }
  DWORD sectors = 0, bytes = 0, free_clusters = 0, clusters = 0;
  if (!GetDiskFreeSpaceW(root.c_str(), &sectors, &bytes, &free_clusters, &clusters)) return -1;
  // Widening the first factor keeps the product out of 32 bits: 8 * 512 * 2,000,000 is already
  // 8,192,000,000.
  return static_cast<int64_t>(sectors) * bytes * free_clusters;
}

}  // namespace qx
