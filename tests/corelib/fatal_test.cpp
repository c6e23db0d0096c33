/*
 * Checks how the fatal-error functions deliver their text and end the process. The calls run in
 * death-test children, so callbacks and exit handlers set there do not reach the other tests. The
 * callbacks write to standard error, where patterns anchored at both ends also catch extra output.
 */
#include "corelib/fatal.h"
#include "corelib/out_of_memory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qx {
namespace {

// Runs in the child of each death test: prints what it is given, numbered, so
// the parent sees how often the callback ran.
int g_calls = 0;

void PrintNumbered(const char* text) {
  std::fprintf(stderr, "cb%d:%s\n", ++g_calls, text);
  std::fflush(stderr);
}

void PrintNumberedW(const wchar_t* text) {
  std::fprintf(stderr, "cbw%d:%ls\n", ++g_calls, text);
  std::fflush(stderr);
}

// Prints before failing again, so a second callback run would show up as "cb2" in the output.
void FailAgainInside(const char* text) {
  PrintNumbered(text);
  FatalError("second %d", 2);
}

void SayNormalExit() {
  std::fputs("normal exit\n", stderr);
  std::fflush(stderr);
}

TEST(FatalDeathTest, ReportsOnceAndEndsWithExitCodeOne) {
  // The nested error must neither call back again nor prevent the normal exit: the atexit handler
  // still runs, after the one callback line.
  EXPECT_EXIT(
      {
        std::atexit(SayNormalExit);
        SetFatalCallback(FailAgainInside);
        FatalError("first %s", "error");
      },
      testing::ExitedWithCode(1), "^cb1:first error\nnormal exit\n$");
}

TEST(FatalDeathTest, WideTextGoesToTheWideCallback) {
  EXPECT_EXIT(
      {
        SetFatalCallback(PrintNumbered);
        SetFatalCallbackW(PrintNumberedW);
        FatalErrorW(L"wide %d", 5);
      },
      testing::ExitedWithCode(1), "^cbw1:wide 5\n$");
}

TEST(FatalDeathTest, WideTextWithoutWideCallbackIsConverted) {
  // The Chinese character has no counterpart in the narrow text and becomes a question mark.
  EXPECT_EXIT(
      {
        SetFatalCallback(PrintNumbered);
        FatalErrorW(L"x\u4e2d%ls", L"y");
      },
      testing::ExitedWithCode(1), "^cb1:x\\?y\n$");
}

void PrintLength(const char* text) {
  std::fprintf(stderr, "length=%u\n", unsigned(std::strlen(text)));
  std::fflush(stderr);
}

TEST(FatalDeathTest, LongTextIsCut) {
  // The 10000 characters are cut to 4095, which with the terminating NUL makes 4096.
  EXPECT_EXIT(
      {
        SetFatalCallback(PrintLength);
        const std::string long_text(10000, 'x');
        FatalError("%s", long_text.c_str());
      },
      testing::ExitedWithCode(1), "^length=4095\n$");
}

TEST(FatalDeathTest, InternalErrorNamesModuleAndLine) {
  EXPECT_EXIT(
      {
        SetFatalCallback(PrintNumbered);
        InternalFatalError("qx_thread", 77);
      },
      testing::ExitedWithCode(1), "^cb1:Internal Fatal Error\r\nModule: qx_thread\r\nLine: 77\n$");
}

TEST(FatalDeathTest, DefaultCallbackWritesToStandardError) {
  EXPECT_EXIT(FatalError("nobody listens"), testing::ExitedWithCode(1), "nobody listens");
}

}  // namespace
}  // namespace qx
