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
    ScopedLock hold(shared->lock);
    ++shared->total;
  }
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
