/*
 * Checks a NameResolver against a scripted lookup and a clock moved by hand, so that remembering
 * and expiry are tested without waiting or a network. Each test fills FakeSystem::answers, calls
 * Resolve, and may read `asked` to see whether the system was consulted. FakeSystem is static
 * state shared by the tests, so the fixture resets it before each one. The last test goes through
 * ResolveHostName instead.
 */
#include "net/name_resolution.h"

#include "corelib/win.h"

#include <winsock2.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tess::net {
namespace {

// A scripted system lookup and clock for one resolver at a time.
struct FakeSystem {
  static inline std::map<std::string, std::pair<int, IpAddress>> answers;  // name -> error, address
  static inline std::map<std::string, int> asked;
  static inline unsigned now = 1000;
  // The call is counted before the search, so names without a scripted answer are counted too.
  static int Lookup(const std::string& name, IpAddress& address) {
    ++asked[name];
    const auto found = answers.find(name);
    if (found == answers.end()) return WSAHOST_NOT_FOUND;
    address = found->second.second;
    return found->second.first;
  }
  static unsigned Clock() { return now; }
};

class NameResolutionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeSystem::answers.clear();
    FakeSystem::asked.clear();
    FakeSystem::now = 1000;
  }
  // Each test has its own fixture object, so nothing remembered by a resolver reaches the next
  // test.
  NameResolver resolver_{FakeSystem::Lookup, FakeSystem::Clock};
};

TEST_F(NameResolutionTest, AnswersLocalhostAndDottedAddressesItself) {
  IpAddress address;
  EXPECT_EQ(resolver_.Resolve("LocalHost", address), kResolved);
  EXPECT_EQ(address.Text(), "127.0.0.1");
  EXPECT_EQ(resolver_.Resolve("10.0.0.1", address), kResolved);
  EXPECT_EQ(address.Text(), "10.0.0.1");
  // This must come before the lookup with operator[] below, which would itself add an entry to the
  // map.
  EXPECT_TRUE(FakeSystem::asked.empty());
  EXPECT_NE(resolver_.Resolve("10.0.0.1a", address), kResolved);
  EXPECT_EQ(FakeSystem::asked["10.0.0.1a"], 1);
}

TEST_F(NameResolutionTest, DottedAddressesAreParsedStrictly) {
  for (const char* good : {"0.0.0.0", "255.255.255.255", "1.2.3.4"}) {
    IpAddress address;
    EXPECT_TRUE(ParseDottedAddress(good, address)) << good;
    EXPECT_EQ(address.Text(), good);
  }
  for (const char* bad : {"", "1.2.3", "1.2.3.4.", "1.2.3.256", "1..2.3", "a.b.c.d", " 1.2.3.4", "1.2.3.4 "}) {
    IpAddress address;
    EXPECT_FALSE(ParseDottedAddress(bad, address)) << bad;
  }
}

TEST_F(NameResolutionTest, ANameWithoutAddressFailsAtOnceForAMinute) {
  FakeSystem::answers["empty.example"] = {WSANO_DATA, {}};
  IpAddress address;
  EXPECT_NE(resolver_.Resolve("empty.example", address), kResolved);
  // One millisecond before the limit the failure is still remembered, also for another spelling; a
  // single entry in `asked` shows that "EMPTY.example" was not looked up. One millisecond more and
  // the system is asked again.
  FakeSystem::now += kNoAddressMemoryMs - 1;
  EXPECT_NE(resolver_.Resolve("EMPTY.example", address), kResolved);
  EXPECT_EQ(FakeSystem::asked.size(), 1u);
  EXPECT_EQ(FakeSystem::asked["empty.example"], 1);
  FakeSystem::now += 1;
  EXPECT_NE(resolver_.Resolve("empty.example", address), kResolved);
  EXPECT_EQ(FakeSystem::asked["empty.example"], 2);
}

TEST_F(NameResolutionTest, AnOldAnswerStandsInWhenTheSystemCannotAnswer) {
  FakeSystem::answers["host.example"] = {0, IpAddress{{192, 0, 2, 7}}};
  // The run of letters alone is one over the limit, so the whole name is certainly too long for
  // the cache.
  const std::string long_name = std::string(kMaxCachedNameLength + 1, 'a') + ".example";
  FakeSystem::answers[long_name] = {0, IpAddress{{192, 0, 2, 8}}};
  IpAddress address;
  ASSERT_EQ(resolver_.Resolve("host.example", address), kResolved);
  ASSERT_EQ(resolver_.Resolve(long_name, address), kResolved);
  FakeSystem::answers["host.example"] = {WSAETIMEDOUT, {}};
  FakeSystem::answers[long_name] = {WSAETIMEDOUT, {}};
  // Five hours, 18,000,000 ms. The address is then cleared so that the text checked below can only
  // come from the next call.
  FakeSystem::now += 5 * 3600 * 1000;
  address = {};
  EXPECT_EQ(resolver_.Resolve("HOST.example", address), kResolved);
  EXPECT_EQ(address.Text(), "192.0.2.7");
  EXPECT_EQ(resolver_.Resolve(long_name, address), kResolveTimedOut);  // too long to be remembered
}

TEST_F(NameResolutionTest, AnInternationalNameIsAskedForInItsAsciiForm) {
  // Only the ASCII form has an answer; asking for any other spelling would give WSAHOST_NOT_FOUND.
  FakeSystem::answers["xn--caf-dma.example"] = {0, IpAddress{{192, 0, 2, 9}}};
  IpAddress address;
  EXPECT_EQ(resolver_.Resolve("caf\xE9.example", address), kResolved);  // "café" in the ANSI code page
  EXPECT_EQ(address.Text(), "192.0.2.9");
}

TEST_F(NameResolutionTest, FailuresMapToTheirCodes) {
  const std::pair<int, int> cases[] = {
      {-1, kResolveNoErrorCode}, {WSAETIMEDOUT, kResolveTimedOut}, {WSAECONNREFUSED, kResolveOtherFailure}};
  // All cases use the same name and resolver, so a remembered failure would show up as the code of
  // the case before.
  for (const auto& [error, code] : cases) {
    FakeSystem::answers["fails.example"] = {error, {}};
    IpAddress address;
    EXPECT_EQ(resolver_.Resolve("fails.example", address), code) << error;
  }
  IpAddress address;
  EXPECT_EQ(resolver_.Resolve("no-such.example", address), kResolveNoSuchName);
  // The fake reports an unscripted name as not found, so the different code here comes from the
  // resolver's own judgement of the name.
  EXPECT_EQ(resolver_.Resolve("bad name!", address), kResolveMalformedName);
  EXPECT_EQ(resolver_.Resolve("", address), kResolveOtherFailure);
}

TEST(SystemNameResolutionTest, ResolvesTheLoopbackName) {
  IpAddress address;
  EXPECT_EQ(ResolveHostName("localhost", address), kResolved);
  EXPECT_EQ(address.Text(), "127.0.0.1");
}

}  // namespace
}  // namespace tess::net
