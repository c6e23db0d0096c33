#include "corelib/fatal.h"

#include "corelib/code_page.h"
#include "corelib/win.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace qx {
namespace {

constexpr int kFatalTextSize = 4096;

std::atomic<FatalCallback> g_callback{nullptr};
std::atomic<FatalCallbackW> g_callback_w{nullptr};
std::atomic<bool> g_reported{false};
std::atomic<bool> g_exiting{false};

void DefaultCallback(const char* text) {
  std::fputs(text, stderr);
  std::fputs("\n", stderr);
  std::fflush(stderr);
  OutputDebugStringA(text);
}

[[noreturn]] void EndProcess() {
  // A fatal error raised by a static destructor while exit() runs must not
  // enter exit() a second time.
  if (g_exiting.exchange(true)) ExitProcess(1);
  std::exit(1);
}

bool FirstReport() { return !g_reported.exchange(true); }

void Deliver(const char* text) {
  FatalCallback callback = g_callback.load();
  (callback ? callback : DefaultCallback)(text);
}

void DeliverW(const wchar_t* text) {
  if (FatalCallbackW callback = g_callback_w.load()) {
    callback(text);
    return;
  }
  // No UTF-16 callback: the 8-bit one gets the text with "?" for what the
  // code page cannot hold.
  std::string narrow;
  WideToCodePage(text, kCodePageAnsi, narrow, true);
  Deliver(narrow.c_str());
}

}  // namespace

void SetFatalCallback(FatalCallback callback) { g_callback.store(callback); }
void SetFatalCallbackW(FatalCallbackW callback) { g_callback_w.store(callback); }

void FatalError(const char* format, ...) {
  if (FirstReport()) {
    char text[kFatalTextSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    text[kFatalTextSize - 1] = '\0';
    Deliver(text);
  }
  EndProcess();
}

void FatalErrorW(const wchar_t* format, ...) {
  if (FirstReport()) {
    wchar_t text[kFatalTextSize];
    va_list args;
    va_start(args, format);
    // A cut text makes vswprintf report failure; the buffer still holds its start.
    if (std::vswprintf(text, kFatalTextSize, format, args) < 0) text[kFatalTextSize - 1] = L'\0';
    va_end(args);
    text[kFatalTextSize - 1] = L'\0';
    DeliverW(text);
  }
  EndProcess();
}

void InternalFatalError(const char* module, int line) {
  FatalError("Internal Fatal Error\r\nModule: %s\r\nLine: %d", module, line);
}

}  // namespace qx
