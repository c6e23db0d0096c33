/*
 * Checks how project text becomes a configuration, and how a mistake in it is reported with file,
 * line and column. Most tests hand a short TOML text to ParseProjectText together with a path in a
 * temporary folder; that path names the file in messages and sets the folder for relative names,
 * but the file itself is not written. The last tests pass the parsed project on to CollectFiles,
 * which looks for the files on disk and makes their records.
 */
#include "builder/project_parser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string_view>

#include "builder/english_strings.h"
#include "builder/file_collector.h"
#include "builder_fixture.h"

namespace tbuild {
namespace {

constexpr char kMinimal[] = R"([product]
name = "Hello"
version = "1.0"

[[files]]
include = "*.txt"
)";

TEST(ProjectParser, MinimalProjectNeedsOnlyNameVersionAndFiles) {
  testing::TempDir dir;
  auto p = ParseProjectText(kMinimal, dir.path() / "p.toml");
  ASSERT_TRUE(p) << p.error().Format();
  const auto& c = p->config;
  EXPECT_EQ(c.DisplayName, u"Hello");
  EXPECT_EQ(c.DisplayVersion, "1.0");
  ASSERT_EQ(c.LanguageNames, std::vector<std::u16string>{u"English"});
  EXPECT_EQ(c.StringTable.Rows(), EnglishStrings().size());
  // With one language, each string id holds exactly one text.
  for (size_t id = 0; id < c.StringTable.Rows(); ++id) EXPECT_EQ(c.StringTable.RowSize(id), 1u);
  EXPECT_NE(c.StringTable.Text(13, 0).find(u"%d"), std::u16string::npos);
  // The first line feed has to come right after a carriage return. The check also fails if the
  // text has no line break, since npos + 1 wraps round to 0.
  EXPECT_EQ(c.StringTable.Text(1, 0).find(u'\n'), c.StringTable.Text(1, 0).find(u"\r\n") + 1);
  EXPECT_NE(c.ProductFlagsLow & 0x4, 0u);  // uninstall registration by default
  ASSERT_EQ(p->files.size(), 1u);
  // Without a source the root is the project's folder joined with ".", and paths compare by
  // spelling, so the dot belongs to the expected value.
  EXPECT_EQ(p->files[0].sourceRoot, dir.path() / ".");
}

TEST(ProjectParser, EnglishTableHasEveryIdTheEngineUses) {
  auto english = EnglishStrings();
  // Has to stop the test when the table is short, because the loop below indexes up to 113.
  ASSERT_GE(english.size(), 114u);
  // Ids with an empty default on purpose: 26 and 60 are unused, 63 and 64 add pages.
  for (size_t id = 0; id < 114; ++id) {
    // The comparison works both ways: a text for one of these four ids fails just as an empty text
    // for another id does.
    bool mayBeEmpty = id == 26 || id == 60 || id == 63 || id == 64;
    EXPECT_EQ(english[id].empty(), mayBeEmpty) << "string " << id;
  }
}

// Lines and columns count from 1. The message is a part of the expected text, and an empty one
// accepts whatever the parser says.
struct ErrorCase {
  const char* name;
  std::string text;
  int line;
  int column;
  const char* message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class ProjectErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ProjectErrors, NameFileLineAndColumn) {
  const auto& c = GetParam();
  testing::TempDir dir;
  auto p = ParseProjectText(c.text, dir.path() / "bad.toml");
  ASSERT_FALSE(p) << c.name;
  const BuildError& e = p.error();
  EXPECT_EQ(e.file, (dir.path() / "bad.toml").string());
  EXPECT_EQ(e.line, c.line) << e.Format();
  EXPECT_EQ(e.column, c.column) << e.Format();
  EXPECT_NE(e.message.find(c.message), std::string::npos) << e.Format();
  EXPECT_EQ(e.Format().rfind(e.file + ":" + std::to_string(c.line) + ":" + std::to_string(c.column) + ": ", 0), 0u);
}

const std::string kHead = "[product]\nname = \"X\"\nversion = \"1\"\n";

// The column points at the value in most cases: "status_delay = " takes 15 characters, so 10000
// stands at 16. An unknown key is reported at the key itself, and a bad firewall rule at column 9,
// where the list opens, not at the rule. The range cases use values just past the limit, such as
// 101 for 0..100.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectErrors,
    ::testing::Values(
        ErrorCase{"syntax", "[product\nname = 1\n", 1, 9, ""},
        ErrorCase{"unknown key", kHead + "colour = 3\n", 4, 1, "unknown key \"colour\""},
        ErrorCase{"wrong type", "[product]\nname = 5\nversion = \"1\"\n", 2, 8, "must be a string"},
        ErrorCase{"status delay", kHead + "[wizard]\nstatus_delay = 10000\n", 5, 16, "outside its limit 0..9999"},
        ErrorCase{"bitmap size", kHead + "[background]\nbitmap_size = 101\n", 5, 15, "outside its limit 0..100"},
        ErrorCase{"block size", kHead + "[build]\nblock_size = 1073741825\n", 5, 14, "outside its limit"},
        ErrorCase{"string id", kHead + "[[languages]]\nname = \"De\"\nstrings = { 10000 = \"x\" }\n", 6, 13, "outside its limit 0..9999"},
        ErrorCase{"cp1252", kHead + "[product.prerequisite]\nversion = \"\xE6\x97\xA5\"\n", 5, 11, "code page 1252"},
        ErrorCase{"version cp1252", "[product]\nname = \"X\"\nversion = \"1\xE2\x86\x92\"\n", 3, 11, "code page 1252"},
        ErrorCase{"missing file", kHead + "[wizard]\nlicense = \"nope.txt\"\n", 5, 11, "cannot read file"},
        ErrorCase{"unknown option", kHead + "[options]\nsingle_instanse = true\n", 5, 1, "unknown option"},
        ErrorCase{"choice", kHead + "[[files]]\ninclude = \"*\"\nkind = \"programme\"\n", 6, 8, "must be one of"},
        ErrorCase{"no product", "[wizard]\n", 1, 1, "needs a [product]"},
        ErrorCase{"firewall rule of three fields", kHead + "[firewall]\nrules = [\"8080;Port;1\"]\n", 5, 9, "four fields"},
        ErrorCase{"separator in a firewall name", kHead + "[firewall]\nrules = [\"8080;Po;rt;1;\"]\n", 5, 9, "four fields"},
        ErrorCase{"firewall port out of range", kHead + "[firewall]\nrules = [\"70000;Port;1;\"]\n", 5, 9, "1 to 65535"},
        ErrorCase{"too many licences", kHead + "[wizard]\nlicense = [" + [] {
          // Builds 21 names, one over the limit. No l.txt exists, so the count has to be refused
          // before the parser tries to read a file.
          std::string list;
          for (int i = 0; i < 21; ++i) list += std::string(i ? "," : "") + "\"l.txt\"";
          return list;
        }() + "]\n", 5, 11, "at most 20"},
        ErrorCase{"too many shortcuts", kHead + [] {
          std::string s;
          for (int i = 0; i < 1001; ++i) s += "[[shortcuts]]\ntarget = \"x\"\n";
          return s;
        }(), 4, 1, "at most 1000 shortcuts"}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n) if (!isalnum(uint8_t(ch))) ch = '_';
      return n;
    });

TEST(ProjectParser, BackgroundPictureThatCannotBeShownIsRefusedWithFileAndLine) {
  const std::string good = testing::OnePixelBitmap();
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  // The cut case loses only its last two bytes, so its headers are still sound and the pixel data
  // is what falls short.
  const Case cases[] = {
      {"a PNG file", "\x89PNG\r\n\x1a\n" + std::string(64, '\0'), "not a Windows bitmap"},
      {"pixels cut short", good.substr(0, good.size() - 2), "pixel data"},
      {"empty", "", "not a Windows bitmap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    const auto picture = dir.Write("back.bmp", c.bytes);
    auto p = ParseProjectText(kHead + "[background]\ntitle = \"T\"\nbitmap = \"back.bmp\"\n", dir.path() / "p.toml");
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().file, (dir.path() / "p.toml").string());
    EXPECT_EQ(p.error().line, 6) << p.error().Format();
    EXPECT_NE(p.error().message.find(picture.string()), std::string::npos) << p.error().Format();
    EXPECT_NE(p.error().message.find(c.reason), std::string::npos) << p.error().Format();
  }
  testing::TempDir dir;
  dir.Write("back.bmp", good);
  auto p = ParseProjectText(kHead + "[background]\nbitmap = \"back.bmp\"\n", dir.path() / "p.toml");
  ASSERT_TRUE(p) << p.error().Format();
  // The picture is stored byte for byte, file header included, and its size defaults to 100.
  EXPECT_EQ(p->config.BackgroundBitmap, good);
  EXPECT_EQ(p->config.BitmapSize, 100u);
}

TEST(ProjectParser, LicenceThatStartsAsRtfMustBeValidRtf) {
  struct Case {
    const char* what;
    std::string text;
    const char* problem;  // nullptr: accepted as it is
  };
  // Escaped braces do not count towards the nesting, and a line break after the last brace is
  // accepted where other text is not. A backslash at the very end leaves the group open.
  const Case cases[] = {
      {"sound", "{\\rtf1\\ansi {\\b Licence} text\\par}\r\n", nullptr},
      {"escaped braces", "{\\rtf1 a \\{ b \\} c \\\\}", nullptr},
      {"with byte-order mark", "\xEF\xBB\xBF{\\rtf1 x}", nullptr},
      {"group left open", "{\\rtf1 {\\b Licence text\\par}", "not closed"},
      {"cut short", "{\\rtf1\\ansi Licence", "not closed"},
      {"ends in a backslash", "{\\rtf1 x\\", "not closed"},
      {"text after the end", "{\\rtf1 x} and more", "follows the end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    const auto file = dir.Write("licence.rtf", c.text);
    auto p = ParseProjectText(kHead + "[wizard]\nlicense = \"licence.rtf\"\n", dir.path() / "p.toml");
    if (!c.problem) {
      ASSERT_TRUE(p) << p.error().Format();
      ASSERT_EQ(p->config.LicenseTexts.size(), 1u);
      // An accepted text is kept unchanged, with its byte-order mark or final line break.
      EXPECT_EQ(p->config.LicenseTexts[0], c.text);
      continue;
    }
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().line, 5);
    EXPECT_NE(p.error().message.find(file.string()), std::string::npos) << p.error().Format();
    EXPECT_NE(p.error().message.find(c.problem), std::string::npos) << p.error().Format();
  }
}

TEST(ProjectParser, PageLayoutsByNumberOrName) {
  testing::TempDir dir;
  auto one = ParseProjectText(kHead + "[wizard]\nlayout = \"banner\"\n", dir.path() / "p.toml");
  ASSERT_TRUE(one) << one.error().Format();
  // A single name sets the layout of every page.
  for (uint32_t style : one->config.PageStyles) EXPECT_EQ(style, 2u);
  auto each = ParseProjectText(
      kHead + "[wizard]\nlayout = { greeting = \"plain\", license = \"side-picture-panel\", summary = 2 }\n",
      dir.path() / "p.toml");
  ASSERT_TRUE(each) << each.error().Format();
  const auto& styles = each->config.PageStyles;
  // A table sets pages one by one and may mix names with numbers.
  EXPECT_EQ(styles[size_t(tformat::PageStyleIndex::Greeting)], 0u);
  EXPECT_EQ(styles[size_t(tformat::PageStyleIndex::License)], 3u);
  EXPECT_EQ(styles[size_t(tformat::PageStyleIndex::Summary)], 2u);
  auto bad = ParseProjectText(kHead + "[wizard]\nlayout = \"fancy\"\n", dir.path() / "p.toml");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().line, 5);
}

// The stored style is 32 bits wide; the wizard treats every value past the
// named four as the banner layout, so the project may store any of them.
TEST(ProjectParser, LayoutTakesEveryStoredStyleAndRefusesTheRestWithItsLine) {
  struct Case {
    const char* value;
    std::optional<uint32_t> stored;  // nothing: refused
    const char* problem = "";
  };
  // -1 and 4294967296 lie just outside the 32-bit range on either side. Names are matched by case,
  // so "Banner" is refused with a message that offers "banner".
  const Case cases[] = {
      {"7", 7u},
      {"4294967295", 0xFFFFFFFFu},
      {"\"side-picture\"", 1u},
      {"{ readme = 7 }", std::nullopt, ""},  // only the read-me page, checked below
      {"-1", std::nullopt, "outside its limit 0..4294967295"},
      {"4294967296", std::nullopt, "outside its limit 0..4294967295"},
      {"2.5", std::nullopt, "must be one of"},
      {"true", std::nullopt, "must be one of"},
      {"\"Banner\"", std::nullopt, "\"banner\""},
      {"{ readme = -3 }", std::nullopt, "outside its limit"},
      {"{ read_me = 1 }", std::nullopt, "read_me"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    testing::TempDir dir;
    auto p = ParseProjectText(kHead + "[wizard]\nlayout = " + c.value + "\n", dir.path() / "p.toml");
    // This has to come before the two general checks: the case has no value for all pages, so it
    // would otherwise be taken for one to be refused.
    if (std::string_view(c.value) == "{ readme = 7 }") {
      ASSERT_TRUE(p) << p.error().Format();
      EXPECT_EQ(p->config.PageStyles[size_t(tformat::PageStyleIndex::Readme)], 7u);
      continue;
    }
    if (c.stored) {
      ASSERT_TRUE(p) << p.error().Format();
      for (uint32_t style : p->config.PageStyles) EXPECT_EQ(style, *c.stored);
      continue;
    }
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().line, 5) << p.error().Format();
    EXPECT_NE(p.error().message.find(c.problem), std::string::npos) << p.error().Format();
  }
}

TEST(ProjectParser, CloseRuleActionByNameOrNumber) {
  struct Case {
    const char* line;               // the action line, empty for none
    std::optional<uint8_t> action;  // nothing: refused on the line
  };
  // An empty line leaves the action out, which gives 2, the same as "ask". 256 is the first number
  // that does not fit the 8-bit field.
  const Case cases[] = {
      {"action = \"close\"", 0}, {"action = \"quit\"", 1},  {"action = \"ask\"", 2},
      {"action = \"terminate\"", 3}, {"action = 3", 3},       {"", 2},
      {"action = \"kill\"", std::nullopt}, {"action = 256", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    testing::TempDir dir;
    auto p = ParseProjectText(kHead + "[[close_programs]]\nwindow_class = \"W\"\n" + c.line + "\n", dir.path() / "p.toml");
    if (!c.action) {
      ASSERT_FALSE(p);
      EXPECT_EQ(p.error().line, 6) << p.error().Format();
      continue;
    }
    ASSERT_TRUE(p) << p.error().Format();
    ASSERT_EQ(p->config.AutoCloseRules.size(), 1u);
    EXPECT_EQ(p->config.AutoCloseRules[0].Action, *c.action);
  }
}

TEST(ProjectParser, EmptyLanguageListIsEnglishAlone) {
  testing::TempDir dir;
  // The key goes in front of kHead because in TOML it would belong to [product] if it came after
  // that header.
  auto p = ParseProjectText("languages = []\n" + kHead, dir.path() / "p.toml");
  ASSERT_TRUE(p) << p.error().Format();
  ASSERT_EQ(p->config.LanguageNames.size(), 1u);
  EXPECT_EQ(p->config.LanguageNames[0], u"English");
  EXPECT_EQ(p->config.StringTable.Text(48, 0), u"&Next >");
}

TEST(ProjectParser, LanguagesStartFromEnglishAndOverrideIds) {
  testing::TempDir dir;
  std::string text = kHead +
                     "[[languages]]\nname = \"English\"\n"
                     "[[languages]]\nname = \"Deutsch\"\nstrings = { 48 = \"&Weiter >\", 150 = \"eigener\\ntext\" }\n";
  auto p = ParseProjectText(text, dir.path() / "p.toml");
  ASSERT_TRUE(p) << p.error().Format();
  const auto& t = p->config.StringTable;
  // The table reaches up to the highest id in use, so id 150 makes 151 rows.
  ASSERT_EQ(t.Rows(), 151u);
  EXPECT_EQ(t.Text(48, 0), u"&Next >");
  EXPECT_EQ(t.Text(48, 1), u"&Weiter >");
  // The line feed in the project becomes a carriage return and line feed in the stored text.
  EXPECT_EQ(t.Text(150, 1), u"eigener\r\ntext");
  // English gives no text for 150, so its cell in that row is empty.
  EXPECT_EQ(t.Text(150, 0), u"");
}

TEST(ProjectParser, NamedOptionsSetAndClearBits) {
  testing::TempDir dir;
  std::string text = kHead + "[options]\nsingle_instance = true\nuninstall_registration = false\nrestore_point = true\n";
  auto p = ParseProjectText(text, dir.path() / "p.toml");
  ASSERT_TRUE(p) << p.error().Format();
  // The mask looks at two bits at once: 0x100 has to be set, and 0x4, which is on by default, has
  // to be cleared.
  EXPECT_EQ(p->config.ProductFlagsLow & 0x104, 0x100u);
  EXPECT_EQ(p->productFlags2 & 0x2, 0x2u);
}

TEST(ProjectParser, RawFlagsOverrideEverything) {
  testing::TempDir dir;
  std::string text = kHead + "[raw]\nproduct_flags = 0x11\nproduct_flags_high = 0\nproduct_flags2 = 0x4000\n";
  auto p = ParseProjectText(text, dir.path() / "p.toml");
  ASSERT_TRUE(p) << p.error().Format();
  // 0x11 lacks the default bit 0x4, so the raw value replaces the flags instead of being added to
  // them.
  EXPECT_EQ(p->config.ProductFlagsLow, 0x11u);
  EXPECT_EQ(p->config.ProductFlagsHigh, 0u);
  EXPECT_EQ(p->productFlags2, 0x4000u);
}

TEST(ProjectParser, FirewallRulesAreJoinedByTheEntrySeparator) {
  testing::TempDir dir;
  auto p = ParseProjectText(kHead + "[firewall]\nrules = [\"8080;;3;1\", '%InstallDir%\\app.exe;App;0;']\n",
                            dir.path() / "p.toml");
  ASSERT_TRUE(p) << p.error().Format();
  // The byte 0x80 stands between the rules and not after the last one. Empty fields are kept, as
  // in "8080;;3;1".
  EXPECT_EQ(p->config.FirewallRules, "8080;;3;1\x80%InstallDir%\\app.exe;App;0;");
}

TEST(ProjectParser, RegistryEntriesBecomeQuotedCsvRecords) {
  testing::TempDir dir;
  std::string text = kHead +
                     "[registry]\n[[registry.entry]]\nkey = \"HKLM\\\\Software\\\\X\"\n"
                     "[[registry.entry]]\nkey = \"HKCU\\\\X\"\nname = \"a,b\"\ntype = \"dword\"\ndata = 7\naction = \"write\"\n"
                     "[[registry.entry]]\nkey = \"HKCU\\\\X\"\nname = \"q\"\ndata = \"say \\\"hi\\\"\"\n";
  auto p = ParseProjectText(text, dir.path() / "p.toml");
  ASSERT_TRUE(p) << p.error().Format();
  // A key alone gives a record of one field. Fields are quoted only where a comma or a quote needs
  // it, and inner quotes are doubled. The third entry names neither type nor action and gets 1 and
  // 3. Every record ends with a line break, the last included.
  EXPECT_EQ(p->config.Registry2,
            u"HKLM\\Software\\X\r\nHKCU\\X,\"a,b\",4,7,1\r\nHKCU\\X,q,1,\"say \"\"hi\"\"\",3\r\n");
}

TEST(ProjectParser, LicenceTextsAreRtfOrUtf16WithByteOrderMark) {
  testing::TempDir dir;
  dir.Write("l.rtf", "{\\rtf1 x}");
  dir.Write("l.txt", "a\nb");
  auto p = ParseProjectText(kHead + "[wizard]\nlicense = [\"l.rtf\", \"l.txt\"]\n", dir.path() / "p.toml");
  ASSERT_TRUE(p) << p.error().Format();
  ASSERT_EQ(p->config.LicenseTexts.size(), 2u);
  EXPECT_EQ(p->config.LicenseTexts[0], "{\\rtf1 x}");
  // The length is given because the text contains zero bytes: 2 for the mark and 2 for each of a,
  // carriage return, line feed and b make 10. The literal is split so that the a is not read as
  // part of the hex escape.
  EXPECT_EQ(p->config.LicenseTexts[1], std::string("\xFF\xFE" "a\0\r\0\n\0b\0", 10));
}

TEST(FileCollector, RecordsCarryNamesKindsFlagsAndSourceDates) {
  testing::TempDir dir;
  dir.Write("src/bin/a.exe", "exe");
  dir.Write("src/doc/r.txt", "txt");
  dir.Write("src/doc/skip.tmp", "tmp");
  // Sets a known time in UTC. The record has to show the same 5:06:07, so no local time zone may
  // enter the conversion.
  std::filesystem::last_write_time(dir.path() / "src/bin/a.exe",
                                   std::filesystem::file_time_type::clock::from_sys(
                                       std::chrono::sys_days{std::chrono::year{2021} / 3 / 4} +
                                       std::chrono::hours{5} + std::chrono::minutes{6} +
                                       std::chrono::seconds{7}));
  // Taking away the owner's write permission is what should set the read-only attribute 0x1 in
  // this file's record.
  std::filesystem::permissions(dir.path() / "src/doc/r.txt", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  std::string text = kHead +
                     "[[files]]\nsource = \"src\"\ninclude = \"**/*\"\nexclude = \"**/*.tmp\"\n"
                     "into = \"app\"\nkind = \"newer-only\"\noverwrite = \"unless-newer\"\n"
                     "desktop_shortcut = true\nicon = \"%InstallDir%\\\\a.ico\"\nhidden = true\n";
  auto p = ParseProjectText(text, dir.path() / "p.toml");
  ASSERT_TRUE(p) << p.error().Format();
  auto files = CollectFiles(*p);
  ASSERT_TRUE(files) << files.error().Format();
  // skip.tmp matches the include pattern too, but the exclude pattern takes it out again.
  ASSERT_EQ(files->size(), 2u);
  const auto& a = (*files)[0].record;
  // The name is the into folder followed by the path below src, with backslashes in place of
  // slashes.
  EXPECT_EQ(a.Name, "app\\bin\\a.exe");
  EXPECT_EQ(a.Kind, 9u);
  EXPECT_EQ(a.Flags, 0x10u | 0x01u);
  EXPECT_EQ(a.Attributes, 0x2u);
  EXPECT_EQ(a.Date, (tformat::StoredDate{2021, 3, 4, 5, 6, 7}));
  EXPECT_EQ(a.Icon, "%InstallDir%\\a.ico");
  const auto& r = (*files)[1].record;
  EXPECT_EQ(r.Name, "app\\doc\\r.txt");
  EXPECT_EQ(r.Attributes, 0x1u | 0x2u);  // read-only from the mode bits
}

TEST(FileCollector, PatternWithoutMatchIsAnErrorAtItsEntry) {
  testing::TempDir dir;
  auto p = ParseProjectText(kHead + "\n[[files]]\ninclude = \"missing.dll\"\n", dir.path() / "p.toml");
  // A missing file is no parse error; it comes up only when CollectFiles searches the disk.
  ASSERT_TRUE(p) << p.error().Format();
  auto files = CollectFiles(*p);
  ASSERT_FALSE(files);
  EXPECT_EQ(files.error().line, 5);
  EXPECT_NE(files.error().message.find("missing.dll"), std::string::npos);
}

}  // namespace
}  // namespace tbuild
