// The harness itself: exit codes, output, waiting, files and registry of a prefix.
#include <gtest/gtest.h>

#include "tests/harness/prefix_test_support.h"
#include "tests/harness/wine_prefix.h"

using namespace std::chrono_literals;
using tharness::RegView;
using tharness::WinePrefix;

// Runs small cmd and reg commands in a 32-bit and a 64-bit Wine prefix to prove what the other
// end-to-end tests rely on. The parameter names the prefix, which is built with the fixture and
// checked in SetUp before the test body starts. Files and keys carry cleanups that some tests
// trigger early with Now(), to see that the removal works.
class HarnessTest : public ::testing::TestWithParam<const char*> {
 protected:
  WinePrefix prefix_{GetParam()};
  void SetUp() override { tharness::RequirePrefix(prefix_); }
};

TEST_P(HarnessTest, ReturnsExitCodeAndOutput) {
  auto r = prefix_.Run({"cmd", "/c", "echo hello& exit 7"}, 60s);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 7);
  EXPECT_NE(r.out.find("hello"), std::string::npos);
}

TEST_P(HarnessTest, ReadsFilesTheProgramWrote) {
  const std::string path = "C:\\tessarine-harness-" + prefix_.name() + ".txt";
  tharness::Cleanup remove([&] { std::remove(prefix_.HostPath(path).c_str()); });
  auto r = prefix_.Run({"cmd", "/c", "echo written>" + path}, 60s);
  ASSERT_EQ(r.exit_code, 0);
  auto text = prefix_.ReadFile(path);
  ASSERT_TRUE(text.has_value());
  // echo ends the line with CR LF, so just the seven letters are compared.
  EXPECT_EQ(text->substr(0, 7), "written");
  remove.Now();
  EXPECT_FALSE(prefix_.FileExists(path));
}

TEST_P(HarnessTest, ReadsRegistryValuesInEitherView) {
  const std::string key = "HKLM\\Software\\TessarineHarness";
  tharness::Cleanup remove([&] { prefix_.Run({"reg", "delete", key, "/f", "/reg:64"}, 60s); });
  ASSERT_EQ(prefix_.Run({"reg", "add", key, "/v", "Probe", "/d", "view64", "/f", "/reg:64"}, 60s).exit_code, 0);
  auto v = prefix_.QueryValue(key, "Probe", RegView::k64);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->type, "REG_SZ");
  EXPECT_EQ(v->data, "view64");
  // A 32-bit prefix has one view; a 64-bit one keeps the 32-bit view apart.
  const bool is64 = prefix_.name().find("64") != std::string::npos;
  EXPECT_EQ(prefix_.QueryValue(key, "Probe", RegView::k32).has_value(), !is64);
  remove.Now();
  EXPECT_FALSE(prefix_.KeyExists(key, RegView::k64));
}

TEST_P(HarnessTest, WaitsForDetachedChildren) {
  const std::string path = "C:\\tessarine-child-" + prefix_.name() + ".txt";
  // A file left by an interrupted run would satisfy the final check although Run had not waited.
  std::remove(prefix_.HostPath(path).c_str());
  tharness::Cleanup remove([&] { std::remove(prefix_.HostPath(path).c_str()); });
  // start returns at once; the child writes its file two seconds later.
  auto r = prefix_.Run({"cmd", "/c", "start", "/min", "cmd", "/c", "ping -n 3 127.0.0.1 >nul & echo late>" + path}, 60s);
  ASSERT_FALSE(r.timed_out);
  EXPECT_TRUE(prefix_.FileExists(path));
}

TEST_P(HarnessTest, StopsAProgramThatRunsTooLong) {
  // Thirty pings take about 29 seconds, far beyond the limit of 1.5.
  auto r = prefix_.Run({"cmd", "/c", "ping -n 30 127.0.0.1 >nul"}, 1500ms);
  EXPECT_TRUE(r.timed_out);
  // A stopped program has no exit code of its own; -1 stands for that.
  EXPECT_EQ(r.exit_code, -1);
}

INSTANTIATE_TEST_SUITE_P(Prefixes, HarnessTest, ::testing::Values("p32", "p64"));
