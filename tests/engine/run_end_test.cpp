#include "engine/run_end.h"

#include <gtest/gtest.h>

#include <string>

namespace tess {
namespace {

struct SplitCase {
  std::wstring line;
  std::wstring program;
  std::wstring arguments;
};

TEST(RunEnd, TheLaunchLineSplitsIntoProgramAndArguments) {
  const SplitCase cases[] = {
      {L"C:\\App\\app.exe", L"C:\\App\\app.exe", L""},
      {L"C:\\App\\app.exe /first  run", L"C:\\App\\app.exe", L"/first  run"},
      {L"\"C:\\Program Files\\App\\app.exe\" --x \"y z\"", L"C:\\Program Files\\App\\app.exe", L"--x \"y z\""},
      {L"  \"C:\\Program Files\\App\\app.exe\"  ", L"C:\\Program Files\\App\\app.exe", L""},
      {L"\"C:\\unterminated quote", L"C:\\unterminated quote", L""},
  };
  for (const SplitCase& c : cases) {
    const FinishProgram split = SplitProgramLine(c.line);
    EXPECT_EQ(split.program, c.program) << std::string(c.line.begin(), c.line.end());
    EXPECT_EQ(split.arguments, c.arguments);
  }
}

}  // namespace
}  // namespace tess
