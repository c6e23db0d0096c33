// The longest path Windows' file functions take, in UTF-16 code units; the
// builder keeps every installation path within it.
#pragma once

#include <cstddef>

namespace tformat {

inline constexpr size_t kMaxPathUnits = 32767;
// The longest name within a path (one component), as the file systems keep it.
inline constexpr size_t kMaxNameUnits = 255;

// A destination below a folder: the shortest folder ("C:\") and the separator
// leave the rest.
inline constexpr size_t kMaxDestinationUnits = kMaxPathUnits - 4;
// The installation folder: room for the terminating null, a separator and
// the longest name, which the engine keeps free inside it.
inline constexpr size_t kMaxInstallDirUnits = kMaxPathUnits - 1 - kMaxNameUnits;

}  // namespace tformat
