// This executable links the engine's own guards for function-local statics,
// so every static below goes through them.
#include "corelib/qx_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace {

constexpr int kThreads = 8;

std::atomic<int> g_initialisations{0};
std::atomic<int> g_arrived{0};

int SlowlyInitialised() {
  // The first thread in waits until the others are at the guard, so that
  // they find the static being initialised.
  while (g_arrived.load() < kThreads) Sleep(0);
  Sleep(20);
  return ++g_initialisations;
}

int SharedValue() {
  static const int value = SlowlyInitialised();
  return value;
}

unsigned UseShared(void*) {
  ++g_arrived;
  return unsigned(SharedValue());
}

TEST(StaticInitGuardTest, ThreadsArrivingTogetherSeeOneInitialisation) {
  qx::Thread threads[kThreads];
  for (qx::Thread& thread : threads) ASSERT_TRUE(thread.Start(UseShared, nullptr));
  for (qx::Thread& thread : threads) EXPECT_EQ(thread.Join(), 1u);
  EXPECT_EQ(g_initialisations.load(), 1);
  EXPECT_EQ(SharedValue(), 1);
}

int g_attempts = 0;

int FailsOnce() {
  if (++g_attempts == 1) throw std::runtime_error("first attempt");
  return g_attempts;
}

int RetriedValue() {
  static const int value = FailsOnce();
  return value;
}

TEST(StaticInitGuardTest, AnInitialiserThatFailedRunsAgainOnTheNextUse) {
  EXPECT_THROW(RetriedValue(), std::runtime_error);
  EXPECT_EQ(RetriedValue(), 2);
  EXPECT_EQ(RetriedValue(), 2);
  EXPECT_EQ(g_attempts, 2);
}

}  // namespace
