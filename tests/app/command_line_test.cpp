// The setup's command line: which settings each form selects, and which forms
// end in the usage display.
#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/usage.h"

namespace tess {
namespace {

// Feeds whole command lines to the splitter and to ParseCommandLine, which fills a RunSettings and
// returns an outcome with a usage flag and a message. Two tables drive most of the forms: one
// compares the settings after accepted lines, the other the exact message after refused ones.
// Single tests cover quoting inside values, the limit on examined arguments and the usage text.
TEST(SplitCommandLine, KeepsQuotedBlanksAndDropsTheProgram) {
  // Quotes stay in the token. A tab separates tokens as a blank does, and the blank at the end
  // adds no empty token.
  const auto tokens = SplitCommandLine(L"\"C:\\a b\\setup.exe\"  /d:\"C:\\My Dir\"\t/silent ");
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0], L"/d:\"C:\\My Dir\"");
  EXPECT_EQ(tokens[1], L"/silent");
}

struct SettingsCase {
  const wchar_t* line;
  bool automatic, silent, minimized, uninstall;
  const wchar_t* dir;
  const wchar_t* key;
};

class CommandLineSettings : public ::testing::TestWithParam<SettingsCase> {};

// All four modes are compared in each case, so a switch that turns on one mode too many fails as
// well.
TEST_P(CommandLineSettings, SelectsModes) {
  const SettingsCase& c = GetParam();
  RunSettings s;
  const CommandLineOutcome outcome = ParseCommandLine(c.line, s);
  EXPECT_FALSE(outcome.show_usage) << std::wstring(outcome.message).size();
  EXPECT_EQ(s.automatic_mode, c.automatic);
  EXPECT_EQ(s.silent_mode, c.silent);
  EXPECT_EQ(s.minimized_mode, c.minimized);
  EXPECT_EQ(s.uninstall_mode, c.uninstall);
  EXPECT_EQ(s.install_dir, c.dir);
  EXPECT_EQ(s.uninstall_key, c.key);
}

// The rows fix these rules: "-" works like "/", letter case does not matter, /silent turns on
// automatic mode too while /min does not, and a lone "/" is accepted without effect. Quotes around
// the value or around the whole atom give the same value, without the quotes.
INSTANTIATE_TEST_SUITE_P(
    Forms, CommandLineSettings,
    ::testing::Values(
        SettingsCase{L"setup.exe", false, false, false, false, L"", L""},
        SettingsCase{L"setup.exe /a", true, false, false, false, L"", L""},
        SettingsCase{L"setup.exe -A", true, false, false, false, L"", L""},
        SettingsCase{L"setup.exe /SiLeNt /D:\"C:\\My Apps\\Foo\"", true, true, false, false,
                     L"C:\\My Apps\\Foo", L""},
        SettingsCase{L"setup.exe /d:C:\\Plain", false, false, false, false, L"C:\\Plain", L""},
        // The whole atom quoted, as launchers pass an argument with blanks.
        SettingsCase{L"setup.exe \"/d:C:\\dir with space\" /silent", true, true, false, false, L"C:\\dir with space",
                     L""},
        SettingsCase{L"setup.exe \"-u:Hello World\"", false, false, false, true, L"", L"Hello World"},
        SettingsCase{L"setup.exe /min", false, false, true, false, L"", L""},
        SettingsCase{L"setup.exe /u:\"Hello World\"", false, false, false, true, L"", L"Hello World"},
        SettingsCase{L"setup.exe /u", false, false, false, true, L"", L""},
        // "U" is a prefix test: any atom starting with it selects uninstall mode.
        SettingsCase{L"setup.exe /Uninstall", false, false, false, true, L"", L""},
        SettingsCase{L"setup.exe /", false, false, false, false, L"", L""}));

TEST(CommandLine, ProductNameAndRunAfter) {
  RunSettings s;
  // Double quotes delimit the value, so a backquote stands for a double quote inside it.
  ASSERT_FALSE(ParseCommandLine(L"s.exe /n:\"My Product\" /r:\"notepad `C:\\a b.txt`\"", s).show_usage);
  EXPECT_TRUE(s.has_product_name);
  EXPECT_EQ(s.product_name, L"My Product");
  EXPECT_EQ(s.run_after, L"notepad \"C:\\a b.txt\"");
}

TEST(CommandLine, BatchTextsSplitAtDoubleTildeAndLaterRepeatsReplace) {
  RunSettings s;
  ASSERT_FALSE(ParseCommandLine(L"s.exe /b1:\"echo one~~echo `two`\" /b2:\"x\" /b2:\"y\" /b3:\"z\"", s).show_usage);
  // The number in the switch is one above the index: /b1 fills extra_batch[0]. Each "~~" becomes a
  // CR LF.
  EXPECT_EQ(s.extra_batch[0], "echo one\r\necho \"two\"");
  EXPECT_EQ(s.extra_batch[1], "y");
  EXPECT_EQ(s.extra_batch[2], "z");
}

TEST(CommandLine, BatchTextIsAnsiWithQuestionMarks) {
  RunSettings s;
  // The hex escape ends at the backslash after it; a hex digit placed there would become part of
  // the character.
  ASSERT_FALSE(ParseCommandLine(L"s.exe /b1:\"echo \x4E2D\"", s).show_usage);
  EXPECT_EQ(s.extra_batch[0], "echo ?");
}

struct UsageCase {
  const wchar_t* line;
  const wchar_t* message;
};

class CommandLineUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CommandLineUsage, AsksForTheUsageDisplay) {
  RunSettings s;
  const CommandLineOutcome outcome = ParseCommandLine(GetParam().line, s);
  EXPECT_TRUE(outcome.show_usage);
  EXPECT_EQ(outcome.message, GetParam().message);
}

// A token without a switch character is an unexpected parameter, quoted back with its quotes. An
// unknown switch is an illegal atom, shown without its slash. The last row shows that /silent has
// to match as a whole, and that a valid switch before the bad one does not hide it.
INSTANTIATE_TEST_SUITE_P(
    Errors, CommandLineUsage,
    ::testing::Values(
        UsageCase{L"s.exe foo", L"Unexpected command line parameter:\r\nfoo"},
        UsageCase{L"s.exe /a \"quoted arg\"", L"Unexpected command line parameter:\r\n\"quoted arg\""},
        UsageCase{L"s.exe /x", L"Illegal command line atom:\r\nx"},
        // /r: needs its opening quote.
        UsageCase{L"s.exe /r:notepad", L"Illegal command line atom:\r\nr:notepad"},
        UsageCase{L"s.exe /a /silenter", L"Illegal command line atom:\r\nsilenter"}));

TEST(CommandLine, OnlyNineteenArgumentsAreExamined) {
  std::wstring line = L"s.exe";
  for (int i = 0; i < 19; ++i) line += L" /a";
  RunSettings s;
  // The program's name does not count, so the appended text is the 20th argument and is ignored,
  // whatever it holds.
  EXPECT_FALSE(ParseCommandLine(line + L" /illegal", s).show_usage);
  EXPECT_FALSE(ParseCommandLine(line + L" notanatom", s).show_usage);
  EXPECT_FALSE(ParseCommandLine(line + L" /silent", s).show_usage);
  EXPECT_FALSE(s.silent_mode);
  // The 19th itself is still examined.
  std::wstring eighteen = L"s.exe";
  for (int i = 0; i < 18; ++i) eighteen += L" /a";
  EXPECT_TRUE(ParseCommandLine(eighteen + L" /illegal", s).show_usage);
}

TEST(Usage, ListsEverySwitchAfterTheMessage) {
  const std::wstring text = UsageText(L"Product name required", L"setup.exe");
  // Searching backwards from position 0 can match just at the start, so this is a prefix test.
  EXPECT_EQ(text.rfind(L"Product name required\r\n\r\nUsage:\r\nsetup.exe [/a] [/b1:\"commands\"]", 0), 0u);
  EXPECT_NE(text.find(L"/a                  \tAutomatic mode.\r\n"), std::wstring::npos);
  EXPECT_NE(text.find(L"/d:\"dir\"        \tOverride installation path.\r\n"), std::wstring::npos);
  EXPECT_NE(text.find(L"/silent\tDisplay no user interface.\r\n"), std::wstring::npos);
  EXPECT_NE(text.find(L"Exit codes: 1 installed, 0 uninstalled, 2 cancelled, 3 stopped by an error,"), std::wstring::npos);
  EXPECT_EQ(text.find(L"MIN"), std::wstring::npos);
}

}  // namespace
}  // namespace tess
