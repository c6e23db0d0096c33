// The longest path Windows' file functions take, in UTF-16 code units; the
// builder keeps every installation path within it.
#pragma once

#include <cstddef>

namespace tformat {

inline constexpr size_t kMaxPathUnits = 32767;

// A destination below a folder: the shortest folder ("C:\") and the separator
// leave the rest.
inline constexpr size_t kMaxDestinationUnits = kMaxPathUnits - 4;
// The installation folder: room for a separator and a one-character name.
inline constexpr size_t kMaxInstallDirUnits = kMaxPathUnits - 2;

}  // namespace tformat
