// The usage display: the message, then every switch the setup understands.
#pragma once

#include <string>

namespace tess {

// The text shown by the usage display; `program` is the setup's own file name
// without its folder.
std::wstring UsageText(const std::wstring& message, const std::wstring& program);

// Shows the usage with the stop message's rules and ends the run refused
// (kExitRefused).
[[noreturn]] void ShowUsage(const std::wstring& message);

}  // namespace tess
