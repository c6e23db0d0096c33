/*
 * Tests the installation log from its scratch form to the finished file. While a run is going on,
 * the writers append UTF-8 to the running log; WriteInstallLog then closes it and, if a log is to
 * be kept or errors were passed in, adds a section to the file at InstallLogPath. The tests share
 * configuration, folders, settings and error log through global accessors, so the fixture resets
 * them before and after a test. Later runs append to the existing file.
 */
#include "engine/install_log.h"

#include "run/run_settings.h"
#include "corelib/code_page.h"
#include "corelib/file_ops.h"
#include "corelib/folders.h"
#include "corelib/system_info.h"
#include "corelib/whole_file.h"
#include "corelib/win.h"
#include "format/version.h"
#include "payload/installer_config.h"
#include "run/install_folders.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace tess {
namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";
constexpr char kSeparator[] = "\r\n\r\n**********************************************\r\n";

class InstallLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    // The test's name becomes part of the folder name, so a log left by one test cannot be taken
    // for an earlier run by another. Widening it character by character works because test names
    // are plain ASCII.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = info->name();
    folder_ = qx::TempFolder() + L"tess-log-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::wstring(name.begin(), name.end());
    ASSERT_TRUE(qx::CreateFolderChain(folder_));
    Folders().install_dir = folder_;
    Folders().uninstall_dir = folder_;
    auto& c = MutableConfig();
    c.DisplayName = u"Demo \u00c4";
    // The table needs 44 rows for row 43, counted from zero, to exist. That row holds the
    // completion line that the successful log must end with.
    c.StringTable = tformat::TextTable::FromRows(std::vector<std::vector<std::u16string>>(44, {u""}));
    c.StringTable.Set(43, 0, u"Installation complete.");
    Settings().automatic_mode = true;
  }
  void TearDown() override {
    CloseRunningLog();
    qx::DeleteFolderTree(folder_, qx::kDeleteMissingIsSuccess);
    Reset();
  }
  static void Reset() {
    MutableConfig() = tformat::InstallerConfig();
    Folders() = InstallFolders();
    Settings() = RunSettings();
    ErrorLog().clear();
  }

  std::string LogFile() const {
    std::string text;
    qx::ReadWholeFile(InstallLogPath(), text);
    return text;
  }
  bool LogExists() const { return GetFileAttributesW(InstallLogPath().c_str()) != INVALID_FILE_ATTRIBUTES; }

  std::wstring folder_;
};

TEST_F(InstallLogTest, WritersConvertToUtf8AndAddNoBreaks) {
  // Text written before OpenRunningLog is discarded, not kept for later; the expected content
  // below starts with the next write.
  LogText("dropped before the log is open");
  ASSERT_TRUE(OpenRunningLog());
  LogText("caf\xE9 ");                     // code page 1252
  LogText("|\xC3\xA9t\xC3\xA9 ");          // narrow path form: UTF-8 after the bar
  LogString(qx::String("str "));
  LogWide(L"\u4e2d ");
  LogWide(std::wstring_view(L"\xD800!", 2));  // a lone surrogate has no UTF-8 form
  LogFormat(" %d-%s", 7, "x\xE9");
  LogFormatWide(L" %d", 8);
  // The pointer forms of LogConcat and LogConcatWide read arguments up to a closing nullptr, so it
  // must not be left out. The forms with braces carry their own length.
  LogConcat("a", "b", "\xE9", nullptr);
  LogConcat({"c", "d"});
  LogConcatWide(L"e", L"\u00e9", nullptr);
  LogConcatWide({L"f"});
  // The expected text is split before "cde" because c, d and e are hex digits and would be taken
  // into the \xA9 escape.
  EXPECT_EQ(RunningLogContent(), "caf\xC3\xA9 \xC3\xA9t\xC3\xA9 str \xE4\xB8\xAD ?! 7-x\xC3\xA9 8ab\xC3\xA9"
                                 "cde\xC3\xA9"
                                 "f");
}

TEST_F(InstallLogTest, CloseDeletesTheScratchFile) {
  ASSERT_TRUE(OpenRunningLog());
  LogText("x");
  ASSERT_TRUE(RunningLogIsOpen());
  CloseRunningLog();
  EXPECT_FALSE(RunningLogIsOpen());
  EXPECT_EQ(RunningLogContent(), "");
  LogText("after close");  // nowhere to go, and no crash
}

TEST_F(InstallLogTest, FirstRunStartsWithByteOrderMarkAndNoSeparator) {
  auto& c = MutableConfig();
  c.ProductFlagsLow = 0x40;  // keep a log
  c.DisplayVersion = "2.1";
  ASSERT_TRUE(OpenRunningLog());
  LogText("Copied file.txt\r\n");
  WriteInstallLog(ErrorLog(), false, true);
  // Writing the final log also ends the running one, so a caller has no separate close to make.
  EXPECT_FALSE(RunningLogIsOpen());

  const std::string text = LogFile();
  ASSERT_EQ(text.substr(0, 3), kBom);
  EXPECT_EQ(text.find("**********"), std::string::npos);
  const std::string folder = qx::WideToUtf8(folder_);
  // Puts a backslash before each point of the version, since a bare point in the pattern would
  // match any character.
  const std::string engine = std::regex_replace(std::string(tformat::kEngineVersion), std::regex("\\."), "\\.");
  const std::regex layout(
      "Installation log for: Demo \xC3\x84\r\n"
      "Install date: \\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}\r\n"
      "Install location: [^\r\n]+\r\n"
      "Installer version: " + engine + "\r\n"
      "Product version: 2\\.1\r\n"
      "Operating system: [^\r\n]+\r\n\r\n"
      "Copied file\\.txt\r\n"
      "\r\n"
      "Installation complete\\.\r\n");
  // regex_match must cover the whole text after the 3-byte mark, so an extra or missing line fails
  // the test too.
  EXPECT_TRUE(std::regex_match(text.substr(3), layout)) << text;
  // The folder is compared as plain text because its backslashes would act as escapes in the
  // pattern.
  EXPECT_NE(text.find("Install location: " + folder + "\r\n"), std::string::npos);
}

TEST_F(InstallLogTest, SecondRunAppendsSeparatorAndSection) {
  MutableConfig().ProductFlagsLow = 0x40;
  WriteInstallLog("", false, false);
  const std::string first = LogFile();
  Folders().previous_version = L"2.0";
  WriteInstallLog("", true, false);
  const std::string both = LogFile();
  ASSERT_EQ(both.substr(0, first.size()), first);
  const std::string second = both.substr(first.size());
  // The size of the array includes the terminating null, which is not in the file, hence the minus
  // one.
  EXPECT_EQ(second.substr(0, sizeof kSeparator - 1), kSeparator);
  EXPECT_NE(second.find("Overwriting version: 2.0\r\n"), std::string::npos);
  // The search starts at 1 to pass over the mark that opens the file; a second one would mean the
  // appended section brought its own.
  EXPECT_EQ(both.find(kBom, 1), std::string::npos);
}

TEST_F(InstallLogTest, OldCodePage1252FileIsConverted) {
  MutableConfig().ProductFlagsLow = 0x40;
  // A file without a byte order mark is taken as code page 1252. Its content is rewritten as UTF-8
  // with the mark in front (E9 becomes C3 A9), and only then do the separator and the new section
  // follow.
  ASSERT_EQ(qx::WriteWholeFile(InstallLogPath(), std::string_view("Old run caf\xE9\r\n")), 0);
  WriteInstallLog("", false, false);
  const std::string text = LogFile();
  const std::string converted = std::string(kBom) + "Old run caf\xC3\xA9\r\n" + kSeparator;
  EXPECT_EQ(text.substr(0, converted.size()), converted);
}

TEST_F(InstallLogTest, CleanRunWithoutKeepLogWritesNothing) {
  ASSERT_TRUE(OpenRunningLog());
  LogText("some work\r\n");
  WriteInstallLog("", false, true);
  // With neither the keep flag nor an error there is no file, yet the running log is still closed.
  EXPECT_FALSE(LogExists());
  EXPECT_FALSE(RunningLogIsOpen());
}

TEST_F(InstallLogTest, FailureIsWrittenWithItsSummary) {
  // No keep flag is set here: the error text alone is enough for the log to be written. The
  // summary must be its last part, and the completion line must be absent.
  ErrorLog() = "Could not copy caf\xE9.dll\r\n\r\n";
  WriteInstallLog(ErrorLog(), false, false);
  const std::string text = LogFile();
  const std::string tail = "\r\n\r\n*** FAILURE SUMMARY ***\r\nCould not copy caf\xC3\xA9.dll\r\n\r\n";
  // Without this check a shorter text would make the subtraction below wrap around and substr
  // throw.
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_EQ(text.find("Installation complete."), std::string::npos);
}

TEST_F(InstallLogTest, InstallTypeOnlyWithUninstallSupport) {
  struct Case {
    uint32_t flags;
    bool reinstall;
    const char* line;  // null: no line
  };
  // 0x44 is the keep flag 0x40 plus bit 0x04, and that extra bit is what brings the install type
  // line in.
  const Case cases[] = {
      {0x40, false, nullptr},
      {0x44, false, "Install type: New\r\n"},
      {0x44, true, "Install type: Reinstall\r\n"},
  };
  for (const Case& c : cases) {
    MutableConfig().ProductFlagsLow = c.flags;
    const std::string section = InstallLogSection("", c.reinstall, true);
    if (c.line) {
      EXPECT_NE(section.find(c.line), std::string::npos) << c.flags;
    } else {
      EXPECT_EQ(section.find("Install type: "), std::string::npos) << c.flags;
    }
  }
}

TEST_F(InstallLogTest, UnopenableLogIsSkipped) {
  // The log's folder does not exist, so the file cannot be created. The failure stays silent, and
  // the running log must be closed all the same.
  Folders().uninstall_dir = folder_ + L"\\missing\\folder";
  ASSERT_TRUE(OpenRunningLog());
  WriteInstallLog("failed\r\n", false, false);
  EXPECT_FALSE(LogExists());
  EXPECT_FALSE(RunningLogIsOpen());
  Folders().uninstall_dir.clear();  // not yet known: nothing is written anywhere
  WriteInstallLog("failed\r\n", false, false);
  EXPECT_FALSE(LogExists());
}

}  // namespace
}  // namespace tess
