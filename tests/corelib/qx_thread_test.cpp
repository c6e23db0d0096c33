/*
 * Runs the thread wrappers with real threads: two workers add to one total under a lock, and a
 * producer passes numbers to the main thread through a guarded slot. The shared structures live on
 * the test's stack, so the threads must be joined before the test returns. A last test checks that
 * a second Start on the same Thread ends the process.
 */
#include "corelib/qx_thread.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

struct Shared {
  CriticalSection lock;
  long total = 0;
};

unsigned AddMany(void* arg) {
  auto* shared = static_cast<Shared*>(arg);
  for (int i = 0; i < 100000; ++i) {
    // Locking for each single addition, not once round the loop, makes the two workers compete for
    // the lock throughout.
    ScopedLock hold(shared->lock);
    ++shared->total;
  }
  // A value other than 0 keeps a real exit code apart from the 0 that Join gives when there is no
  // thread to wait for.
  return 7;
}

TEST(Thread, WorkersUnderOneLockLoseNoUpdates) {
  Shared shared;
  Thread a, b;
  ASSERT_TRUE(a.Start(AddMany, &shared));
  ASSERT_TRUE(b.Start(AddMany, &shared));
  EXPECT_EQ(a.Join(), 7u);
  EXPECT_EQ(b.Join(), 7u);
  EXPECT_FALSE(a.Running());
  EXPECT_EQ(shared.total, 200000);
  EXPECT_EQ(a.Join(), 0u);  // nothing left to wait for
}

// A producer hands numbers over one at a time through a single slot: every
// hand-over needs the wake in both directions, or one side waits for ever.
struct Slot {
  CriticalSection lock;
  ConditionVariable changed;
  int value = 0;
  bool full = false;
};

unsigned Produce(void* arg) {
  auto* slot = static_cast<Slot*>(arg);
  for (int i = 1; i <= 1000; ++i) {
    ScopedLock hold(slot->lock);
    while (slot->full) slot->changed.Wait(slot->lock);
    slot->value = i;
    slot->full = true;
    slot->changed.WakeAll();
  }
  return 0;
}

TEST(ConditionVariable, HandsEveryValueOverInOrderAndTimesOutWhenNobodyWakes) {
  Slot slot;
  Thread producer;
  ASSERT_TRUE(producer.Start(Produce, &slot));
  long sum = 0;
  for (int expected = 1; expected <= 1000; ++expected) {
    ScopedLock hold(slot.lock);
    while (!slot.full) slot.changed.Wait(slot.lock);
    EXPECT_EQ(slot.value, expected);
    sum += slot.value;
    slot.full = false;
    slot.changed.WakeAll();
  }
  producer.Join();
  // The sum of 1 to 1000 is 1000 * 1001 / 2 = 500500.
  EXPECT_EQ(sum, 500500);

  ScopedLock hold(slot.lock);
  // The producer has been joined, so no wake can come and the wait has to run out.
  EXPECT_FALSE(slot.changed.WaitFor(slot.lock, 20));
}

TEST(ThreadDeathTest, StartingARunningThreadIsAnInternalError) {
  EXPECT_EXIT(
      {
        Shared shared;
        Thread t;
        t.Start(AddMany, &shared);
        t.Start(AddMany, &shared);
      },
      testing::ExitedWithCode(1), "Internal Fatal Error\r\nModule: qx_thread\r\nLine: ");
}

}  // namespace
}  // namespace qx
