/*
 * Checks how a firewall rule list is split into entries and fields, and which lists count as
 * corrupt. Entries are separated by the byte 0x80 and consist of exactly four fields separated by
 * semicolons.
 */
#include "format/firewall_rules.h"

#include "format/corruption.h"

#include <gtest/gtest.h>

#include <string>

namespace tformat {
namespace {

TEST(FirewallRules, EntriesAreSplitIntoTheirFields) {
  // The literal is broken before 53 because a hex escape takes in all hex digits that follow, so
  // the 5 and 3 would become part of it.
  const auto rules = ParseFirewallRules("8080;;3;1\x80\x80%InstallDir%\\app.exe;My App;0;\x80" "53;DNS;2;x\r\n");
  ASSERT_TRUE(rules);
  ASSERT_EQ(rules->size(), 3u);  // the empty entry between two separators is no entry
  const FirewallRule& port = (*rules)[0];
  EXPECT_EQ(port.text, "8080;;3;1");
  EXPECT_EQ(port.port, 8080);
  EXPECT_EQ(port.name, "");
  EXPECT_EQ(port.protocols, kFirewallTcp | kFirewallUdp);
  // A fourth field of 1 means not recorded; the empty field and the x in the other entries both
  // count as recorded.
  EXPECT_FALSE(port.Recorded());
  const FirewallRule& program = (*rules)[1];
  EXPECT_FALSE(program.port);
  EXPECT_EQ(program.target, "%InstallDir%\\app.exe");
  EXPECT_EQ(program.name, "My App");
  EXPECT_TRUE(program.Recorded());
  // The builder's line break after an entry belongs to no field.
  EXPECT_EQ((*rules)[2].text, "53;DNS;2;x");
  EXPECT_TRUE((*rules)[2].Recorded());
}

// A first field made only of digits must be a port from 1 to 65535. The twenty-digit case exceeds
// 64 bits and must be refused rather than wrap round to some valid port.
TEST(FirewallRules, MalformedListsAreCorrupt) {
  struct Case {
    const char* name;
    std::string text;
    int code;
  };
  const Case cases[] = {
      {"empty list", "", kOk},
      {"only separators", "\x80\x80", kOk},
      {"three fields", "8080;Port;1", kFirewallRecordFields},
      {"five fields", "a.exe;A;0;;", kFirewallRecordFields},
      {"port zero", "0;Zero;1;", kFirewallRecordFields},
      {"port past the range", "65536;Big;1;", kFirewallRecordFields},
      {"a very long run of digits", "99999999999999999999;Big;1;", kFirewallRecordFields},
      {"the highest port", "65535;Top;1;", kOk},
      {"digits and a letter are a program", "8080a;Program;0;", kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckFirewallRules(c.text), c.code);
  }
}

}  // namespace
}  // namespace tformat
