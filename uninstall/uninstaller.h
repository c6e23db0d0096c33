// Removal of an installed product, started as setup.exe /u:"name".
#pragma once

#include <string>

namespace tess {

// True when the product was removed without logged errors.
bool RunUninstaller(const std::wstring& name);

}  // namespace tess
