/*
 * Writes a configuration to a stream, reads it back and checks what the reader changes on the way.
 * The adjustments cover forced flags, fallbacks for empty fields, the default language, line
 * breaks and caption placeholders. The later tests pass in hooks that log their calls, which shows
 * when each one runs and which values are already in place. Order matters there, since a hook may
 * build on a field that an earlier step has filled in.
 */
#include <gtest/gtest.h>

#include "config_sample.h"
#include "format/checksum.h"
#include "format/config_reader.h"

namespace tformat {
namespace {

using testing::FullConfig;
using testing::MinimalConfig;
using testing::Stream;

InstallerConfig ReadBack(const InstallerConfig& written, const ConfigReadOptions& options = {},
                         ConfigHooks* hooks = nullptr) {
  // A failed read is only recorded, not fatal, so the caller's own checks still run on whatever
  // was filled in.
  InstallerConfig read;
  EXPECT_EQ(ReadConfiguration(Stream(written), read, options, hooks), 0);
  return read;
}

TEST(ConfigAdjust, SilentModeForcesFlags) {
  InstallerConfig c = MinimalConfig();
  c.ProductFlagsLow = 0xFFFFFFFFu;
  c.ProductFlagsHigh = 0x0008121Cu;
  ConfigReadOptions silent;
  silent.silentMode = true;
  const auto read = ReadBack(c, silent);
  // Starting from all ones shows which bits are cleared: 0x80000080 here, and 0x8121C in the high
  // word, where 0x800 is also set.
  EXPECT_EQ(read.ProductFlagsLow, 0x7FFFFF7Fu);
  EXPECT_EQ(read.ProductFlagsHigh, 0x800u);
  c.ProductFlagsLow = 0;
  c.ProductFlagsHigh = 0;
  const auto fromZero = ReadBack(c, silent);
  // Starting from zero shows which bits are set: 0x30600000 here and 0x800 in the high word.
  EXPECT_EQ(fromZero.ProductFlagsLow, 0x30600000u);
  EXPECT_EQ(fromZero.ProductFlagsHigh, 0x800u);
}

TEST(ConfigAdjust, CommandLineNameBecomesDisplayNameAndDefaults) {
  InstallerConfig c = MinimalConfig();
  c.DisplayName = u"";
  ConfigReadOptions options;
  // The name from the options fills the empty display name first, and the other empty fields then
  // copy it. Reversing those steps would leave them without X.
  options.productName = u"X";
  const auto read = ReadBack(c, options);
  EXPECT_EQ(read.DisplayName, u"X");
  EXPECT_EQ(read.Description, u"X");
  EXPECT_EQ(read.ProductStartMenu, u"X");
  EXPECT_EQ(read.UninstallKey, u"X");
  EXPECT_EQ(read.SharedPath, u"X");
  EXPECT_EQ(read.DefaultInstallDir, u"X");
  EXPECT_EQ(read.DesktopFolder, u"");  // only with ProductFlagsHigh 0x4000000
}

TEST(ConfigAdjust, EmptyFieldsFallBack) {
  InstallerConfig c = MinimalConfig();
  c.DisplayName = u"Name";
  c.Publisher = u"Pub";
  c.ProductFlagsLow = tformat::kLowPrerequisite;
  c.ProductFlagsHigh = 0x4000000u;
  c.PrerequisiteVersion = "1";
  const auto read = ReadBack(c);
  // With a publisher given, SharedPath takes that instead of the display name.
  EXPECT_EQ(read.SharedPath, u"Pub");
  EXPECT_EQ(read.PrerequisiteKey, u"Name");
  EXPECT_EQ(read.PrerequisiteName, u"Name");
  EXPECT_EQ(read.PrerequisiteVersion, "1");
  EXPECT_EQ(read.DesktopFolder, u"Name");

  // Without adjustments the reader returns the stored fields, which shows that the fallbacks are
  // applied on reading and are not written to the stream.
  ConfigReadOptions raw;
  raw.applyAdjustments = false;
  const auto stored = ReadBack(c, raw);
  EXPECT_EQ(stored.SharedPath, u"");
  EXPECT_EQ(stored.Description, u"");
}

TEST(ConfigAdjust, DefaultLanguageIsTheLastExactEnglish) {
  struct Case {
    std::vector<std::u16string> names;
    size_t expected;
  };
  // With two exact matches at 1 and 2 the later one wins. Other spellings in upper or lower case
  // do not count, and without a match the index is 0.
  const Case cases[] = {
      {{u"Deutsch", u"English", u"English", u"Fran\u00e7ais"}, 2},
      {{u"Deutsch", u"english", u"ENGLISH"}, 0},
      {{u"Solo"}, 0},
  };
  for (const auto& tc : cases) {
    InstallerConfig c = MinimalConfig();
    c.LanguageNames = tc.names;
    // The single row holds one text per language, so the table is as wide as the list of names.
    c.StringTable = TextTable::FromRows({std::vector<std::u16string>(tc.names.size(), u"t")});
    EXPECT_EQ(ReadBack(c).DefaultLanguage, tc.expected);
  }
}

TEST(ConfigAdjust, StringTableLineBreaksBecomeCrLf) {
  // Either order of the two characters counts as one break, so c\n\rd gets one CR LF. The three
  // characters at the end make two breaks, not three.
  EXPECT_EQ(NormalizeLineBreaks(u"a\nb\rc\n\rd\r\ne\r\n\r"), u"a\r\nb\r\nc\r\nd\r\ne\r\n\r\n");
  InstallerConfig c = MinimalConfig();
  c.StringTable = TextTable::FromRows({{u"one\ntwo"}});
  EXPECT_EQ(ReadBack(c).StringTable.Text(0, 0), u"one\r\ntwo");
}

TEST(ConfigAdjust, BannerCaptionPlaceholdersIgnoreCase) {
  InstallerConfig c = MinimalConfig();
  c.DisplayName = u"Hello";
  c.Description = u"Greeter";
  // The product placeholder appears twice in different case, so both every occurrence and every
  // spelling must be replaced, while the plain backslash stays.
  c.BannerCaption = u"<PRODUCT> - <Description> in <os>\\x <product>";
  ConfigReadOptions options;
  options.windowsFolder = u"C:\\Windows";
  EXPECT_EQ(ReadBack(c, options).BannerCaption, u"Hello - Greeter in C:\\Windows\\x Hello");
}

// Logs each call together with the value its field has at that moment, so a hook that runs before
// its field is read would show up as a wrong number or text.
class RecordingHooks : public ConfigHooks {
 public:
  std::vector<std::string> calls;
  bool tookName = false;
  void AfterProductFlags(InstallerConfig&) override { calls.push_back("flags"); }
  void AfterRunMode(InstallerConfig& c) override { calls.push_back("runmode " + std::to_string(c.RunMode)); }
  void AfterDialogPosition(InstallerConfig& c) override {
    calls.push_back("dialog " + std::to_string(c.DialogPosition));
  }
  void AfterBitness(InstallerConfig& c) override { calls.push_back("bitness " + std::to_string(c.Bitness)); }
  void AfterDisplayVersion(InstallerConfig& c) override { calls.push_back("version " + c.DisplayVersion); }
  void ResolveDefaultInstallDir(InstallerConfig& c, bool tookDisplayName) override {
    tookName = tookDisplayName;
    // Prepends to the current value, so the result also reveals whether the fallback name was
    // already there when the hook ran.
    c.DefaultInstallDir = u"C:\\Program Files\\" + c.DefaultInstallDir;
    calls.push_back("installdir");
  }
  void AfterDesktopFolder(InstallerConfig&) override { calls.push_back("desktop"); }
};

TEST(ConfigHooks, RunInStreamOrderWithTheFieldsReadSoFar) {
  RecordingHooks hooks;
  InstallerConfig c = FullConfig();
  // An empty folder makes the reader fall back to the display name, which is what sets
  // tookDisplayName for the hook.
  c.DefaultInstallDir.clear();
  const auto read = ReadBack(c, {}, &hooks);
  const std::vector<std::string> expected = {"flags",     "runmode 2",  "dialog 9", "bitness 1",
                                             "version 1.2.3", "installdir", "desktop"};
  EXPECT_EQ(hooks.calls, expected);
  EXPECT_TRUE(hooks.tookName);
  EXPECT_EQ(read.DefaultInstallDir, u"C:\\Program Files\\Hello");
}

TEST(ConfigHooks, BackgroundHookRunsBeforeTheChecksumStops) {
  RecordingHooks hooks;
  const auto stream = Stream(FullConfig());
  InstallerConfig read;
  ConfigReadOptions options;
  // One more than the true checksum is certain to mismatch, so the read must stop with 25.
  options.expectedChecksum = ConfigChecksum(stream.data(), stream.size()) + 1;
  EXPECT_EQ(ReadConfiguration(stream, read, options, &hooks), 25);
  // The dialog hook is the last one logged, so the mismatch ends the read before the bitness hook
  // and those after it.
  EXPECT_EQ(hooks.calls.back(), "dialog 9");
  options.expectedChecksum = ConfigChecksum(stream.data(), stream.size());
  EXPECT_EQ(ReadConfiguration(stream, read, options), 0);
}

}  // namespace
}  // namespace tformat
