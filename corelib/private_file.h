// A new file only the running account (and the system) can open, held open
// without write or delete sharing: for a file an elevated process writes and
// then hands to another program, which nobody else may have prepared or
// change in between.
#pragma once

#include "corelib/handles.h"

#include <string_view>

namespace qx {

// Removes what stands at `path` (a file or a link left by anyone), then
// creates the file anew (never opening an existing one) with an access list
// of its own, not inherited from the folder: full access for the process's
// user and for the system account. Readers may share it; writers and
// deleters may not while the handle lives. Invalid with the system's error as
// last error.
UniqueHandle CreatePrivateFile(std::wstring_view path);

}  // namespace qx
