// The system's folder-selection dialog as the folder pages use it.
#pragma once

#include "corelib/win.h"

#include <optional>
#include <string>

namespace tess {

// `root`: a CSIDL folder the tree starts at, or -1 for the whole shell
// namespace (shared folders offered too). Nothing when cancelled.
std::optional<std::wstring> BrowseForFolder(HWND owner, const std::wstring& prompt, int root,
                                            const std::wstring& initial);

}  // namespace tess
