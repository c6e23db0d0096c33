// Real crashes in a real program: each fault, on the main thread and on a
// second one, ends the process with the fatal code and leaves a report whose
// lines say what happened.
#include "crash/call_stack.h"
#include "crash_probe_support.h"
#include "run/exit_codes.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <regex>
#include <string>
#include <vector>

namespace tess {
namespace {

struct FaultCase {
  const wchar_t* fault;
  const wchar_t* thread;
  std::vector<std::string> lines;  // each must occur in the report
};

std::string Name(const testing::TestParamInfo<FaultCase>& info) {
  std::wstring name = std::wstring(info.param.fault) + L"_" + info.param.thread;
  return std::string(name.begin(), name.end());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));
  return lines;
}

// The lines after "Call Stack:", up to the end.
std::vector<std::string> CallStack(const std::string& report) {
  const std::vector<std::string> lines = Lines(report);
  std::vector<std::string> frames;
  bool in_stack = false;
  for (const std::string& line : lines) {
    if (in_stack && !line.empty()) frames.push_back(line);
    if (line == "Call Stack:") in_stack = true;
  }
  return frames;
}

class Crash : public testing::TestWithParam<FaultCase> {};

TEST_P(Crash, EndsFatallyWithAReportOfIt) {
  const FaultCase& c = GetParam();
  test::ProbeRun run;
  ASSERT_TRUE(run.Start(c.fault, c.thread, L"record"));
  EXPECT_EQ(run.Wait(60000), kExitFatal);
  const std::string report = run.ReadFile(L"report.txt");
  ASSERT_FALSE(report.empty());
  for (const std::string& line : c.lines) EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
  EXPECT_NE(report.find("\r\nProduct: Tessarine Setup\r\n"), std::string::npos);
  EXPECT_NE(report.find("\r\n\r\nModules:\r\n"), std::string::npos);
  EXPECT_NE(report.find("\r\nCPU Registers:\r\nFlags: "), std::string::npos);

  // The faulting thread is named, and told apart from the main thread.
  std::smatch ids;
  ASSERT_TRUE(std::regex_search(report, ids, std::regex("\r\nThread ID: (\\d+)  Main Thread: (\\d+)\r\n")));
  if (std::wstring(c.thread) == L"main") {
    EXPECT_EQ(ids[1], ids[2]);
  } else {
    EXPECT_NE(ids[1], ids[2]);
  }

  const std::vector<std::string> frames = CallStack(report);
  ASSERT_FALSE(frames.empty()) << report;
  EXPECT_LE(frames.size(), size_t(kMaxCallStackFrames));
  const std::regex frame("[0-9A-F]{8} [0-9A-F]{8} .*");
  for (const std::string& line : frames) EXPECT_TRUE(std::regex_match(line, frame)) << line;
  // The probe's own code is on the stack, named after its module.
  bool in_probe = false;
  for (const std::string& line : frames) in_probe |= line.find(" CRASH_PROBE.EXE") != std::string::npos;
  EXPECT_TRUE(in_probe) << report;
}

const std::vector<std::string> kWriteTo10 = {"Exception: Illegal memory access.\r\n", "Exception code: C0000005\r\n",
                                             "\r\nModule: crash_probe.exe\r\n",
                                             "\r\nRead/write: write\r\nMemory address: 00000010\r\n"};
const std::vector<std::string> kNullCall = {"Exception: Illegal memory access.\r\n", "\r\nAddress: 00000000\r\n",
                                            "\r\nMemory address: 00000000\r\n"};
const std::vector<std::string> kOverflow = {"Exception: Stack overflow.\r\n", "Exception code: C00000FD\r\n"};
// A code the table does not know has no description.
const std::vector<std::string> kCookie = {"Exception: \r\n\r\nProduct: ", "Exception code: C0000409\r\n"};

INSTANTIATE_TEST_SUITE_P(Faults, Crash,
                         testing::Values(FaultCase{L"write", L"main", kWriteTo10},
                                         FaultCase{L"write", L"second", kWriteTo10},
                                         FaultCase{L"nullcall", L"main", kNullCall},
                                         FaultCase{L"nullcall", L"second", kNullCall},
                                         FaultCase{L"overflow", L"main", kOverflow},
                                         FaultCase{L"overflow", L"second", kOverflow},
                                         FaultCase{L"cookie", L"main", kCookie},
                                         FaultCase{L"cookie", L"second", kCookie}),
                         Name);

TEST(Crash, AnEndlessRecursionListsTheFirstHundredFrames) {
  test::ProbeRun run;
  ASSERT_TRUE(run.Start(L"overflow", L"main", L"record"));
  EXPECT_EQ(run.Wait(60000), kExitFatal);
  const std::vector<std::string> frames = CallStack(run.ReadFile(L"report.txt"));
  EXPECT_EQ(frames.size(), size_t(kMaxCallStackFrames));
  // Each frame is named from the program's debug information.
  for (const std::string& line : frames) EXPECT_TRUE(line.ends_with(" CRASH_PROBE.EXE Recurse")) << line;
}

TEST(Crash, ANullCallStartsTheStackAtTheCaller) {
  test::ProbeRun run;
  ASSERT_TRUE(run.Start(L"nullcall", L"main", L"record"));
  EXPECT_EQ(run.Wait(60000), kExitFatal);
  const std::vector<std::string> frames = CallStack(run.ReadFile(L"report.txt"));
  ASSERT_FALSE(frames.empty());
  // The function that made the call, not the address zero it called.
  EXPECT_TRUE(frames[0].ends_with(" CRASH_PROBE.EXE Fault")) << frames[0];
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(Crash, TwoThreadsFaultingAtOnceGiveOneReport) {
  test::ProbeRun run;
  ASSERT_TRUE(run.Start(L"write", L"both", L"record"));
  EXPECT_EQ(run.Wait(60000), kExitFatal);
  EXPECT_EQ(Count(run.ReadFile(L"report.txt"), "Exception: "), 1u);
}

TEST(Crash, AFaultWhileReportingEndsTheProcessWithoutASecondReport) {
  test::ProbeRun run;
  ASSERT_TRUE(run.Start(L"cookie", L"main", L"faulty"));
  EXPECT_EQ(run.Wait(60000), kExitFatal);
  EXPECT_EQ(Count(run.ReadFile(L"report.txt"), "Exception: "), 1u);
}

// A worker thread faults and the main thread ends normally while the report
// is made: the crash's code and report win. (A return from the entry point
// ends with the crash's code too, but its report may be cut short: the
// runtime's exit lock is held then, see the handler.)
TEST(Crash, AWorkerCrashOutlastsANormalEndOfTheMainThread) {
  struct RaceCase {
    const wchar_t* thread;
    const wchar_t* mode;
    const wchar_t* report_file;  // nullptr: not checked
  };
  for (const RaceCase& c : {RaceCase{L"exit", L"record", L"report.txt"}, RaceCase{L"exit", L"silent", L"Install.log"},
                            RaceCase{L"return", L"record", nullptr}}) {
    SCOPED_TRACE(std::string(c.thread, c.thread + wcslen(c.thread)) + " " +
                 std::string(c.mode, c.mode + wcslen(c.mode)));
    test::ProbeRun run;
    ASSERT_TRUE(run.Start(L"write", c.thread, c.mode));
    EXPECT_EQ(run.Wait(60000), kExitFatal);
    EXPECT_EQ(run.ReadFile(L"exiting"), "1");  // the main thread did reach its end
    if (!c.report_file) continue;
    const std::string report = run.ReadFile(c.report_file);
    for (const std::string& line : kWriteTo10) EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
  }
}

TEST(Crash, ASilentRunAppendsTheReportToInstallLog) {
  test::ProbeRun run;
  ASSERT_TRUE(run.Start(L"write", L"second", L"silent"));
  EXPECT_EQ(run.Wait(60000), kExitFatal);
  const std::string log = run.ReadFile(L"Install.log");
  EXPECT_NE(log.find("INSTALLER CRASHED!\r\nException: Illegal memory access.\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Call Stack:\r\n"), std::string::npos);
  // No one sees a dialog in a silent run: the report goes to standard error.
  EXPECT_NE(run.ReadFile(L"stderr.txt").find("Exception: Illegal memory access."), std::string::npos);
}

}  // namespace
}  // namespace tess
