// The running log of an installation (a UTF-8 scratch file in the temporary
// folder that every step writes to) and the error log (what the user must
// see). Install.log is built from both at the end of the run.
#pragma once

#include "corelib/string.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace tess {

// Opened once the installation directory is final; a second call keeps the
// open log. Log writers called while it is closed write nothing.
bool OpenRunningLog();
// Closes and deletes the scratch file.
void CloseRunningLog();
bool RunningLogIsOpen();
// The scratch file's path; empty while the log is closed.
std::wstring RunningLogPath();
// Everything written so far, byte for byte.
std::string RunningLogContent();

// Log writers. None adds a line break. 8-bit texts are code page 1252, or the
// narrow path form's "|" and UTF-8; UTF-16 texts are converted to UTF-8.
void LogText(std::string_view text);
void LogString(const qx::String& text);
void LogWide(std::wstring_view text);
void LogWide(const qx::String& text);
void LogFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogFormatWide(const wchar_t* format, ...);
// The texts up to a null entry, concatenated.
void LogConcat(const char* first, ...) __attribute__((sentinel));
void LogConcatWide(const wchar_t* first, ...) __attribute__((sentinel));
void LogConcat(std::initializer_list<std::string_view> texts);
void LogConcatWide(std::initializer_list<std::wstring_view> texts);

// ANSI text; complete messages, each ending with one or two CR LF. Not empty
// means the run failed.
std::string& ErrorLog();

// Code page 1252 to UTF-8.
std::string Utf8From1252(std::string_view text);

// UTF-16 to UTF-8 with "?" for what has no UTF-8 form (a lone surrogate).
std::string LogUtf8(std::wstring_view text);

}  // namespace tess
