// The class library's fatal-error path: one message per process, then exit code 1.
// The window layer and the entry code install the callbacks that show the text.
#pragma once

namespace qx {

using FatalCallback = void (*)(const char* text);
using FatalCallbackW = void (*)(const wchar_t* text);

// A null callback restores the library default (stderr and the debugger output).
void SetFatalCallback(FatalCallback callback);
void SetFatalCallbackW(FatalCallbackW callback);

// printf conventions; the text is cut at 4096 bytes (FatalErrorW: 4096 UTF-16
// units). Only the first fatal error of the process is shown; a later one, also
// one raised inside a callback, goes straight to the exit.
[[noreturn]] void FatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void FatalErrorW(const wchar_t* format, ...);

// An operation a container does not support: names the library module
// ("qx_core", "qx_thread") and the source line.
[[noreturn]] void InternalFatalError(const char* module, int line);

}  // namespace qx
