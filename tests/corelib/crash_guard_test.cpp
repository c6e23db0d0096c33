#include "corelib/crash_guard.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

void WriteToNull(void*) { *static_cast<volatile int*>(nullptr) = 1; }

TEST(CrashGuardTest, FaultInsideIsAResultAndTheCallerGoesOn) {
  DWORD code = 0;
  EXPECT_FALSE(CallGuarded(WriteToNull, nullptr, &code));
  EXPECT_EQ(code, DWORD(EXCEPTION_ACCESS_VIOLATION));
  // The thread's handler chain is whole again: a second fault is caught too,
  // and a call that returns is reported as such.
  EXPECT_FALSE(CallGuarded(WriteToNull, nullptr));
  int calls = 0;
  EXPECT_TRUE(CallGuarded([&] { ++calls; }));
  EXPECT_EQ(calls, 1);
}

TEST(CrashGuardTest, GuardsNestAndTheInnerOneCatchesFirst) {
  bool inner = true;
  EXPECT_TRUE(CallGuarded([&] { inner = CallGuarded(WriteToNull, nullptr); }));
  EXPECT_FALSE(inner);
}

TEST(CrashGuardTest, ExceptionsRaisedBySystemCallsAreCaught) {
  DWORD code = 0;
  EXPECT_FALSE(CallGuarded([] { RaiseException(0xE0001234, 0, 0, nullptr); }, &code));
  EXPECT_EQ(code, 0xE0001234u);
}

}  // namespace
}  // namespace qx
