// The running log of an installation (a UTF-8 scratch file in the temporary
// folder that every step writes to), the error log (what the user must see),
// and Install.log, to which each run appends one section built from both.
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

// The uninstall data folder joined with "Install.log".
std::wstring InstallLogPath();

// The finish page; until the wizard provides one the message-box form shows.
using FinishPageFunction = void (*)();
void SetFinishPage(FinishPageFunction show);

// Shows the completion message or finish page (interactive runs outside
// automatic mode), appends this run's section to Install.log when the run
// failed or the product keeps a log, offers the log for viewing after a
// failure, and closes and deletes the running log.
void WriteInstallLog(const std::string& error_log, bool reinstall, bool interactive);

// The section one run appends; `empty_file` decides between the byte-order
// mark and the separator line.
std::string InstallLogSection(const std::string& error_log, bool reinstall, bool empty_file);

// UTF-16 to UTF-8 with "?" for what has no UTF-8 form (a lone surrogate).
std::string LogUtf8(std::wstring_view text);

}  // namespace tess
