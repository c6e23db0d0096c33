#include "loopback_server.h"
#include "notify/notification_worker.h"
#include "notify/url_placeholders.h"

#include <gtest/gtest.h>

namespace tess {
namespace {

// The worker is one per process and stops once: one scenario covers it.
TEST(NotificationWorkerTest, SendsQueuedUrlsInOrderAndStopsWithinItsBound) {
  test::LoopbackServer server;
  RequestNotification("", "1.0");
  RequestNotification(server.Url("/first?v=%version%"), "2.5 \xE9");
  RequestNotification("  " + server.Url("/second?os=%OS%") + "  ", "2.5");
  RequestNotification(server.Url("/stall"), "2.5");
  RequestNotification(server.Url("/after-stall"), "2.5");

  const DWORD start = GetTickCount();
  StopNotifications(2000);
  const DWORD waited = GetTickCount() - start;
  EXPECT_LT(waited, 8000u);  // generous: the bound is 2 s, the stall lasts the server's whole life
  RequestNotification(server.Url("/too-late"), "2.5");

  ASSERT_TRUE(server.WaitForRequests(3, 5000));
  const auto seen = server.Requests();
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0].target, "/first?v=2.5%20%E9");
  EXPECT_EQ(seen[1].target, "/second?os=" + std::to_string(CurrentSystemFacts().os_code));
  EXPECT_EQ(seen[2].target, "/stall");
  for (const auto& request : seen) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_NE(request.target, "/after-stall");
    EXPECT_NE(request.target, "/too-late");
  }
}

}  // namespace
}  // namespace tess
