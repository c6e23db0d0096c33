// The plain-text crash report: 8-bit text with CR LF line ends, shown in the
// crash dialog, appended to Install.log and sent with the support form.
#pragma once

#include "crash/crash_handler.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tess {

inline constexpr char kCrashProductName[] = "Tessarine Setup";

// Appends the whole report for `record`.
void WriteCrashReport(const CrashRecord& record, std::string& text);

// The pieces of the report that depend on what the system says, for any
// system's answers.
std::string Hex8(uint32_t value);
// From the "CurVer" value of Word.Application ("Word.Application.16"); empty
// when there is no version.
std::string OfficeLine(std::string_view current_version);
std::string LocaleLine(uint32_t locale, uint32_t code_page);
// The command line without the program's path (its first word, quoted or
// not) and the blanks after it.
std::string_view CommandLineArguments(std::string_view command_line);

}  // namespace tess
