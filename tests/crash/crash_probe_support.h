// Runs crash_probe.exe (beside the test program) in a folder of its own and
// reads what it left there.
#pragma once

#include "corelib/win.h"

#include <string>

namespace tess::test {

struct ProbeRun {
  std::wstring folder;  // empty, created for the run; the probe writes here
  std::wstring desktop;  // the desktop the probe's windows go to; empty: the caller's
  PROCESS_INFORMATION process{};

  ProbeRun() = default;
  ProbeRun(const ProbeRun&) = delete;
  ProbeRun& operator=(const ProbeRun&) = delete;
  ~ProbeRun();

  // Starts the probe; false when it could not be started.
  bool Start(const std::wstring& fault, const std::wstring& thread, const std::wstring& mode,
             const std::wstring& support_url = L"");
  // The exit code, or -1 when the probe has not ended within `timeout_ms`.
  int Wait(DWORD timeout_ms);
  std::string ReadFile(const wchar_t* name) const;
};

}  // namespace tess::test
