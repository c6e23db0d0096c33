/*
 * Checks that a configuration record is either taken whole or refused with the right corruption
 * code. RecordStream writes a valid record, a test may damage its bytes, and ReadRecord passes
 * them to ReadConfigurationRecord along with a header checksum. The outcome is read from the
 * result and from GetString. Configuration, payload facts and language are process-wide state, so
 * the fixture resets them after each test.
 */
#include "payload/payload_loader.h"

#include "format/checksum.h"
#include "format/config_writer.h"
#include "format/corruption.h"
#include "payload/installer_config.h"
#include "payload/string_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace tess {
namespace {

// The array's size includes the terminating zero, which the cut after string 13 below counts on.
constexpr char16_t kOwnText[] = u"Own corruption text, code %d";

// One language; string 13 is the product's own text, string 14 follows it.
std::vector<uint8_t> RecordStream(const std::string& firewall_rules = {}) {
  tformat::InstallerConfig c;
  c.FirewallRules = firewall_rules;
  c.DisplayName = u"Probe";
  c.LanguageNames = {u"English"};
  // Fifteen rows make 13 and 14 valid indexes; each row has one column, for the one language.
  std::vector<std::vector<std::u16string>> rows(15, {u"text"});
  rows[13] = {kOwnText};
  rows[14] = {u"the text after it"};
  c.StringTable = tformat::TextTable::FromRows(rows);
  std::vector<uint8_t> stream;
  // An ASSERT cannot be used here, since it returns without a value.
  EXPECT_TRUE(tformat::WriteConfiguration(c, stream));
  return stream;
}

// Byte offset of string 13's text in the stream.
size_t OwnTextOffset(const std::vector<uint8_t>& stream) {
  std::vector<uint8_t> utf16le;
  // Low byte first and without the terminating zero: 'O' becomes 4F 00.
  for (const char16_t* p = kOwnText; *p; ++p) utf16le.insert(utf16le.end(), {uint8_t(*p), uint8_t(*p >> 8)});
  const auto at = std::search(stream.begin(), stream.end(), utf16le.begin(), utf16le.end());
  EXPECT_NE(at, stream.end());
  return size_t(at - stream.begin());
}

// Reads `stream` as the payload's record, the header's checksum being
// `header_checksum` (default: the stream's own).
PayloadLoadResult ReadRecord(std::vector<uint8_t> stream, std::optional<uint32_t> header_checksum = {}) {
  ConfigurationStream s;
  // Must be computed before the bytes are moved out of `stream` on the next line.
  s.checksum = tformat::ConfigChecksum(stream.data(), stream.size());
  s.bytes = std::make_shared<const std::vector<uint8_t>>(std::move(stream));
  // The loader compares against this global value, so a checksum given by the caller simulates a
  // header that does not fit.
  Payload().config_checksum = header_checksum.value_or(s.checksum);
  return ReadConfigurationRecord(s, {});
}

class ConfigurationRecordTest : public ::testing::Test {
 protected:
  // AcceptStringTable comes last, when the configuration is already empty and the language is back
  // to 0, so that no text of this test is left for the next.
  void TearDown() override {
    MutableConfig() = tformat::InstallerConfig();
    Payload() = PayloadInfo();
    CurrentLanguage() = 0;
    AcceptStringTable();
  }
};

TEST_F(ConfigurationRecordTest, WholeRecordServesItsTexts) {
  const PayloadLoadResult r = ReadRecord(RecordStream());
  ASSERT_TRUE(r.ok()) << r.corruption;
  EXPECT_EQ(GetString(tformat::kStrCorruptInstaller), L"Own corruption text, code %d");
  EXPECT_EQ(GetString(tformat::kStrInvalidFolder), L"the text after it");
}

// A refused record serves no text, whole or cut: the corruption message then
// takes its built-in text. A record read before it does not show through.
TEST_F(ConfigurationRecordTest, RefusedRecordServesNoText) {
  // `damage` turns a good stream into a bad one. `header_matches` tells whether the header's
  // checksum is that of the damaged bytes, and `code` is the corruption expected.
  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>(std::vector<uint8_t>)> damage;
    bool header_matches;
    int code;
  };
  const Case cases[] = {
      {"cut inside string 13",
       [](std::vector<uint8_t> s) {
         // Eight bytes are four UTF-16 characters, so the stream ends after "Own ".
         s.resize(OwnTextOffset(s) + 8);
         return s;
       },
       true, tformat::kEndMarker},
      {"cut after string 13",
       [](std::vector<uint8_t> s) {
         // The text takes 58 bytes with its zero, so the cut falls 64 bytes after its start:
         // string 13 is complete, the table is not.
         s.resize(OwnTextOffset(s) + sizeof kOwnText + 6);
         return s;
       },
       true, tformat::kEndMarker},
      {"no end marker",
       [](std::vector<uint8_t> s) {
         s.resize(s.size() - 4);
         return s;
       },
       true, tformat::kEndMarker},
      {"wrong end marker",
       [](std::vector<uint8_t> s) {
         // One flipped bit in the last byte spoils the marker while the length stays right.
         s.back() ^= 0x10;
         return s;
       },
       true, tformat::kEndMarker},
      {"checksum differs", [](std::vector<uint8_t> s) { return s; }, false, tformat::kConfigChecksum},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // A good record goes first, so that texts left over from it would be seen in the checks below.
    ASSERT_TRUE(ReadRecord(RecordStream()).ok());
    std::vector<uint8_t> stream = tc.damage(RecordStream());
    // Taken from the damaged bytes, so that the checksum fits and the end marker is what fails.
    // The last case adds 1 to make the checksum itself wrong.
    const uint32_t own = tformat::ConfigChecksum(stream.data(), stream.size());
    const PayloadLoadResult r = ReadRecord(std::move(stream), tc.header_matches ? own : own + 1);
    EXPECT_EQ(r.stop, PayloadStop::kCorrupt);
    EXPECT_EQ(r.corruption, tc.code);
    EXPECT_EQ(GetString(tformat::kStrCorruptInstaller), L"");
    EXPECT_EQ(GetString(tformat::kStrWindowTitle), L"");
  }
}

// A bad firewall list stops the run while the configuration is read, before
// anything is installed.
TEST_F(ConfigurationRecordTest, FirewallListIsCheckedWithTheRecord) {
  struct Case {
    const char* name;
    std::string rules;
    int code;
  };
  // Byte 80 ends an entry. The literal is split after "\x80" because a following 'C' or 'a' would
  // be read as another hex digit. "8080;Port;1;" has four fields, the last one empty; without the
  // final semicolon there are three.
  const Case cases[] = {
      {"four fields", "8080;Port;1;\x80" "C:\\a.exe;App;0;1", tformat::kOk},
      {"three fields", "8080;Port;1", tformat::kFirewallRecordFields},
      {"a good entry before a bad one", "8080;Port;1;\x80" "a.exe;x", tformat::kFirewallRecordFields},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    const PayloadLoadResult r = ReadRecord(RecordStream(tc.rules));
    EXPECT_EQ(r.corruption, tc.code);
    // The code and ok() must agree, so a bad list really stops the load and is not just noted.
    EXPECT_EQ(r.ok(), tc.code == tformat::kOk);
  }
}

}  // namespace
}  // namespace tess
