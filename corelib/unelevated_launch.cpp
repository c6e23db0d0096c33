#include "corelib/unelevated_launch.h"

#include "corelib/win.h"

#include <shellapi.h>

namespace qx {

bool OpenUnelevated(const std::wstring& target, const std::wstring& arguments, const std::wstring& folder) {
  // First form: the shell's own route. The route through the desktop's shell
  // (which runs with the user's rights) replaces it.
  const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", target.c_str(),
      arguments.empty() ? nullptr : arguments.c_str(), folder.empty() ? nullptr : folder.c_str(), SW_SHOWNORMAL));
  return result > 32;
}

}  // namespace qx
