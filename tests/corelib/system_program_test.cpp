/*
 * Runs programs from the Windows system folder and checks how each run is reported: ended, never
 * started, or stopped at its time limit.
 */
#include "corelib/system_program.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

using State = ProgramOutcome::State;

// The exit code is compared only for a program that ended, and the error only for one that did not
// start. The 300 ms limit is far below the ping's run time.
TEST(SystemProgramTest, OutcomeSaysWhetherItRanEndedOrWasStopped) {
  const struct {
    const char* what;
    const wchar_t* program;
    const wchar_t* arguments;
    DWORD timeout_ms;
    State state;
    DWORD exit_code;
  } cases[] = {
      {"ends with its code", L"cmd.exe", L"/c exit 7", 60000, State::kEnded, 7},
      {"not in the system folder", L"no-such-program.exe", L"", 60000, State::kNotStarted, 0},
      // Pings for half a minute: stopped at its time-out.
      {"runs too long", L"ping.exe", L"-n 30 127.0.0.1", 300, State::kTimedOut, 0},
  };
  for (const auto& c : cases) {
    const ProgramOutcome outcome = RunSystemProgram(c.program, c.arguments, c.timeout_ms);
    EXPECT_EQ(outcome.state, c.state) << c.what;
    if (c.state == State::kEnded) {
      EXPECT_EQ(outcome.exit_code, c.exit_code) << c.what;
    }
    if (c.state == State::kNotStarted) {
      EXPECT_EQ(outcome.error, DWORD(ERROR_FILE_NOT_FOUND)) << c.what;
    }
  }
}

TEST(SystemProgramTest, PathIsInTheSystemFolder) {
  wchar_t folder[MAX_PATH];
  const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  // The length n leaves out the terminating null, so the folder joins cleanly with the name.
  EXPECT_EQ(SystemProgramPath(L"regsvr32.exe"), std::wstring(folder, n) + L"\\regsvr32.exe");
}

}  // namespace
}  // namespace qx
