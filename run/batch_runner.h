// Running a configured command-interpreter batch: the script is written to
// SETUPBAT.BAT behind one SET line per installer variable, run by the system's
// command interpreter and waited for; with a title its output is captured
// into the running log. Used by the installation's batches and the
// uninstaller's.
#pragma once

#include "corelib/win.h"

#include <string>
#include <string_view>

namespace tess {

inline constexpr wchar_t kBatchFileName[] = L"SETUPBAT.BAT";
inline constexpr wchar_t kBatchCaptureName[] = L"cs_batch.log";
// A batch still running after this long is ended and the run goes on.
inline constexpr DWORD kBatchTimeLimitMs = 30 * 60 * 1000;

// `commands`: code page 1252, or "|" and UTF-8. True when the batch was
// started, or when there was nothing to run.
bool RunBatch(std::string_view commands, bool hidden, const wchar_t* title);

// The parts of the script, on their own.
std::wstring DecodeBatchCommands(std::string_view commands);
// Without the lines that read PAUSE (any case, blanks and one leading "@"
// allowed); line breaks stay as they were.
std::wstring WithoutPauseLines(std::wstring_view commands);
// "@echo off", the 48 SET lines and the commands.
std::wstring BatchScript(std::wstring_view commands);
// The script as stored: code page 1252 behind "@chcp 1252 >nul" when it is
// 7-bit ASCII or `utf8_capable` is false (systems before Windows 7), else
// UTF-8 behind "@chcp 65001 >nul"; always ending with CR LF.
std::string EncodeBatchScript(std::wstring_view script, bool utf8_capable);

}  // namespace tess
