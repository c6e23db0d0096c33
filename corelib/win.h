// The one place that includes <windows.h>, with the settings every Windows file expects.
#pragma once

#ifndef _WIN32
#error "corelib/win.h is for Windows builds only"
#endif

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif

#include <windows.h>

// The library has its own DeleteFile (with option bits); the system's macro
// would rename it.
#undef DeleteFile
