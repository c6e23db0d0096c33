// The setup's command line: /a, /silent, /min, /d:"dir", /n:"name", /u:"name",
// /r:"program", /b1: /b2: /b3:.
#pragma once

#include "run/run_settings.h"

#include <string>
#include <string_view>
#include <vector>

namespace tess {

// Splits at blanks; a double quote starts a run that ends at the next double
// quote and stays in the token, so quoted blanks do not split. The program
// path (first token) is dropped.
std::vector<std::wstring> SplitCommandLine(std::wstring_view command_line);

// A parse either fills the settings or asks for the usage display with a message.
struct CommandLineOutcome {
  bool show_usage = false;
  std::wstring message;  // "Unexpected command line parameter:\r\n..." and the like
};

// Only the first 19 arguments are looked at. Atoms compare without regard to case.
CommandLineOutcome ParseCommandLine(std::wstring_view command_line, RunSettings& settings);

}  // namespace tess
