// Type libraries (kind 8), after the self-registering libraries: each one is
// registered through the automation library, guarded like them.
#pragma once

#include <string>

namespace tess {

void RegisterTypeLibrary(const std::wstring& path);

// The step: every type library of the installation lists; then the progress
// window comes to the front again (a library's registration may have taken it).
void RegisterTypeLibraries();

}  // namespace tess
