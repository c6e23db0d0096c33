#include "corelib/fatal.h"
#include "corelib/out_of_memory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace qx {
namespace {

// More than a 32-bit process can ever get in one piece.
constexpr size_t kImpossible = size_t(0xFFF00000u);

int g_asked = 0;
int g_release_times = 0;

bool CountingCallback() {
  ++g_asked;
  return g_asked <= g_release_times;
}

class LowMemoryCallbacks : public testing::Test {
 protected:
  void SetUp() override {
    g_asked = 0;
    AddLowMemoryCallback(CountingCallback);
  }
  void TearDown() override { RemoveLowMemoryCallback(CountingCallback); }
};

TEST_F(LowMemoryCallbacks, RetryWhileACallbackReleasedSomething) {
  g_release_times = 3;
  EXPECT_EQ(TryReallocate(nullptr, kImpossible), nullptr);
  EXPECT_EQ(g_asked, 4);  // three releases, then one round that released nothing
}

TEST_F(LowMemoryCallbacks, AtMostOneHundredRetriesPerAllocation) {
  g_release_times = 1000000;
  EXPECT_EQ(TryReallocate(nullptr, kImpossible), nullptr);
  EXPECT_EQ(g_asked, kMaxRetriesPerAllocation);
}

TEST_F(LowMemoryCallbacks, SuccessfulAllocationAsksNobody) {
  g_release_times = 0;
  void* p = TryReallocate(nullptr, 64);
  ASSERT_NE(p, nullptr);
  Free(p);
  EXPECT_EQ(g_asked, 0);
}

TEST(OutOfMemoryText, HeaderThenStackWordsEightToALine) {
  unsigned words[10];
  for (unsigned i = 0; i < 10; ++i) words[i] = 0xA0 + i;
  SetOutOfMemoryAdvice("Free some space.");
  char text[1024];
  FormatOutOfMemoryText(text, sizeof text, 300, words, 10);
  SetOutOfMemoryAdvice(kDefaultOutOfMemoryAdvice);
  EXPECT_EQ(std::string(text),
            "Out Of Memory.\r\nAdvice: Free some space.\r\nRequested size = 300 (0x0000012C)\r\n\r\n"
            "Stack contents:\r000000A0 000000A1 000000A2 000000A3 000000A4 000000A5 000000A6 000000A7"
            "\r000000A8 000000A9");
}

void PrintFatal(const char* text) {
  std::fprintf(stderr, "FATAL:%s\n", text);
  std::fflush(stderr);
}

TEST(OutOfMemoryDeathTest, FailedAllocationStopsWithAdviceAndSize) {
  EXPECT_EXIT(
      {
        InitOutOfMemoryPolicy();
        SetFatalCallback(PrintFatal);
        Allocate(kImpossible);
      },
      testing::ExitedWithCode(1),
      "^FATAL:Out Of Memory.\r\nAdvice: Make sure the hard drive is not full.\r\n"
      "Requested size = 4293918720 \\(0xFFF00000\\)\r\n\r\nStack contents:\r\\w");
}

TEST(OutOfMemoryDeathTest, OperatorNewStopsThroughTheHandler) {
  EXPECT_EXIT(
      {
        InitOutOfMemoryPolicy();
        SetFatalCallback(PrintFatal);
        volatile size_t size = kImpossible;  // not a constant: the compiler would refuse it
        ::operator delete(::operator new(size));
      },
      testing::ExitedWithCode(1), "^FATAL:Out Of Memory.\r\nAdvice: Make sure the hard drive is not full.\r\n");
}

struct ImpossibleAllocation {
  const char* what;
  size_t size;
  void (*allocate)(size_t size);
};

// Each way of allocating through operator new names the size it asked for.
TEST(OutOfMemoryDeathTest, OperatorNewNamesTheRequestedSize) {
  const ImpossibleAllocation cases[] = {
      {"operator new", kImpossible, [](size_t size) { ::operator delete(::operator new(size)); }},
      // Under the policy the nothrow form stops too: allocations never fail to callers.
      {"nothrow new", kImpossible, [](size_t size) { ::operator delete(::operator new(size, std::nothrow)); }},
      {"new[]", kImpossible,
       [](size_t size) {
         char* volatile block = new char[size];  // kept: an unused allocation may be left out
         delete[] block;
       }},
      // A container refuses sizes above half the address space itself.
      {"a container", size_t(0x7FF00000u), [](size_t size) { std::vector<char> v(size); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    char expected[160];
    std::snprintf(expected, sizeof expected,
                  "^FATAL:Out Of Memory.\r\nAdvice: Make sure the hard drive is not full.\r\n"
                  "Requested size = %zu \\(0x%08zX\\)\r\n",
                  c.size, c.size);
    EXPECT_EXIT(
        {
          InitOutOfMemoryPolicy();
          SetFatalCallback(PrintFatal);
          volatile size_t size = c.size;  // not a constant: the compiler would refuse it
          c.allocate(size);
        },
        testing::ExitedWithCode(1), expected);
  }
}

void PrintFatalAndAsked(const char* text) {
  std::fprintf(stderr, "FATAL after %d rounds:%s\n", g_asked, text);
  std::fflush(stderr);
}

// Retried while a callback released memory, then one round that released
// nothing, then the stop.
TEST_F(LowMemoryCallbacks, OperatorNewAsksTheCallbacksBeforeItStops) {
  g_release_times = 2;
  EXPECT_EXIT(
      {
        InitOutOfMemoryPolicy();
        SetFatalCallback(PrintFatalAndAsked);
        volatile size_t size = kImpossible;
        ::operator delete(::operator new(size));
      },
      testing::ExitedWithCode(1), "^FATAL after 3 rounds:Out Of Memory.\r\nAdvice: .*\r\nRequested size = 4293918720 ");
}

// Without the policy, operator new keeps the standard behaviour.
TEST(OutOfMemory, OperatorNewWithoutThePolicyThrows) {
  const std::new_handler before = std::set_new_handler(nullptr);
  volatile size_t size = kImpossible;
  EXPECT_THROW(::operator delete(::operator new(size)), std::bad_alloc);
  EXPECT_EQ(::operator new(size, std::nothrow), nullptr);
  EXPECT_EQ(::operator new[](size, std::nothrow), nullptr);
  std::set_new_handler(before);
}

bool AlwaysReleases() {
  ++g_asked;
  return true;
}

TEST(OutOfMemoryDeathTest, CallbacksAreAskedAtMost50000TimesPerRun) {
  // In a child process: the limit is for the whole run.
  EXPECT_EXIT(
      {
        g_asked = 0;
        AddLowMemoryCallback(AlwaysReleases);
        for (int i = 0; i < 501; ++i) TryReallocate(nullptr, kImpossible);
        std::exit(g_asked == kMaxCallbackRoundsPerRun ? 0 : 3);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qx
