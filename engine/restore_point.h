// The system restore point around an installation: begun before the first
// step, committed after the post-installation batch (or ended as cancelled).
#pragma once

#include <cstdint>
#include <string>

namespace tess {

// Opens the restore point named `description` (cut to 255 characters);
// false with the reason in `error`.
bool BeginRestorePoint(const std::wstring& description, std::wstring& error);
// Ends the open restore point (nothing when none is open); a cancelled
// installation ends it as a cancelled operation.
bool CommitRestorePoint(bool cancelled = false);
// The open restore point's sequence number; 0 when none is open.
int64_t OpenRestorePoint();

// The steps: status string 97 and the log lines, when the product asks for a
// restore point.
void BeginInstallationRestorePoint();
void CommitInstallationRestorePoint();

// The library of the restore function, in the system folder. Tests name a
// stand-in they put there.
std::wstring& RestoreLibraryName();

}  // namespace tess
