/*
 * Picks the thread count from an environment variable or else the processor count.
 */
#include "engine/install_threads.h"

#include <algorithm>
#include <cwchar>

#include "corelib/win.h"
#include "format/block_pipeline.h"

namespace tess {

unsigned InstallThreads() {
  constexpr unsigned kMost = tformat::BlockPipeline::kMaxThreads;
  wchar_t text[16] = {};
  const DWORD n = GetEnvironmentVariableW(L"TESSARINE_INSTALL_THREADS", text, 16);
  // Zero means unset or empty, 16 or more a value too long for the buffer; both fall through to
  // the processor count.
  if (n > 0 && n < 16) {
    const unsigned long asked = std::wcstoul(text, nullptr, 10);
    if (asked > 0) return unsigned(std::min<unsigned long>(asked, kMost));
  }
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return std::clamp<unsigned>(unsigned(info.dwNumberOfProcessors), 1, kMost);
}

}  // namespace tess
