// Small helpers the file layer shares: ANSI text, the Windows folder and the
// message pump used while waiting. Private to the file layer.
#pragma once

#include "corelib/win.h"

#include <string>
#include <string_view>

namespace qx::fs_detail {

// Empty on failure; characters the code page lacks become its default character.

std::wstring WindowsFolderPath();


}  // namespace qx::fs_detail
