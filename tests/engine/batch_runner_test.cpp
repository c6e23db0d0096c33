/*
 * Checks how batch commands become a script and what happens when the script runs. The BatchScript
 * tests call the text functions directly: pause lines are removed, encodings chosen, and
 * configured and command line texts joined. BatchRunTest sets up an installation folder,
 * configuration and log, then runs real scripts through RunBatch and judges them by the files they
 * leave and by the log. The last test goes through RunPreInstallationBatches, with the previous
 * installation and the flags set by hand.
 */
#include "run/batch_runner.h"
#include "engine/installation_batches.h"

#include "corelib/code_page.h"
#include "corelib/file_ops.h"
#include "corelib/folders.h"
#include "corelib/path.h"
#include "corelib/system_info.h"
#include "corelib/whole_file.h"
#include "corelib/win.h"
#include "payload/installer_config.h"
#include "format/product_flags.h"
#include "run/install_folders.h"
#include "run/previous_installation.h"
#include "run/run_settings.h"
#include "run/running_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tess {
namespace {

struct PauseCase {
  const char* name;
  std::wstring commands;
  std::wstring kept;
};

// A line goes only if nothing but blanks and an at sign surround the word: "  @ pause " is removed
// together with its break, while "pause now" stays.
TEST(BatchScript, PauseLinesGoWhateverTheirCaseAndAtSign) {
  const PauseCase cases[] = {
      {"plain", L"echo a\r\nPAUSE\r\necho b\r\n", L"echo a\r\necho b\r\n"},
      {"at sign and blanks", L"echo a\r\n  @ pause \r\necho b", L"echo a\r\necho b"},
      {"last line without a break", L"echo a\r\n@Pause", L"echo a\r\n"},
      {"lone line feeds", L"pause\necho b\n", L"echo b\n"},
      {"pause as a word of another command", L"echo pause\r\npause now\r\n", L"echo pause\r\npause now\r\n"},
      {"empty lines stay", L"\r\n\r\npause\r\n", L"\r\n\r\n"},
  };
  for (const PauseCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WithoutPauseLines(c.commands), c.kept);
  }
}

struct EncodingCase {
  const char* name;
  std::wstring script;
  bool utf8_capable;
  std::string bytes;
};

// The chcp line has to name the encoding of the bytes after it. The same two characters become C3
// A9 E2 82 AC under 65001, but E9 80 under 1252. A final line break is added only where the text
// lacks one.
TEST(BatchScript, EncodingFollowsTheTextAndTheSystem) {
  const EncodingCase cases[] = {
      {"ASCII stays in code page 1252", L"echo a", true, "@chcp 1252 >nul\r\necho a\r\n"},
      {"non-ASCII becomes UTF-8", L"echo \u00e9\u20ac\r\n", true, "@chcp 65001 >nul\r\necho \xC3\xA9\xE2\x82\xAC\r\n"},
      {"older systems keep code page 1252", L"echo \u00e9\u20ac", false, "@chcp 1252 >nul\r\necho \xE9\x80\r\n"},
      {"a line break is not doubled", L"echo a\r\n", true, "@chcp 1252 >nul\r\necho a\r\n"},
  };
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EncodeBatchScript(c.script, c.utf8_capable), c.bytes);
  }
}

// A leading bar marks the rest as UTF-8 and is not part of the result. Without it, the single byte
// E9 is already the whole character.
TEST(BatchScript, CommandTextsAreDecodedByTheirMark) {
  EXPECT_EQ(DecodeBatchCommands("echo \xE9"), L"echo \u00e9");
  EXPECT_EQ(DecodeBatchCommands("|echo \xC3\xA9"), L"echo \u00e9");
}

struct CombineCase {
  const char* name;
  std::string configured;
  std::string command_line;
  std::string combined;
};

// The configured text gets its line break even when nothing follows, but two empty texts stay
// empty, so there is still nothing to run. The bar stays at the front, where it applies to the
// joined text.
TEST(BatchScript, CommandLineBatchFollowsTheConfiguredOne) {
  const CombineCase cases[] = {
      {"both", "echo a", "echo b", "echo a\r\necho b"},
      {"configured already ends with a break", "echo a\r\n", "echo b", "echo a\r\necho b"},
      {"configured only", "echo a", "", "echo a\r\n"},
      {"neither: nothing to run", "", "", ""},
      {"command line only", "", "echo b", "echo b"},
      {"UTF-8 configured text takes the other in UTF-8", "|echo \xC3\xA9", "echo b", "|echo \xC3\xA9\r\necho b"},
  };
  for (const CombineCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CombinedBatchText(c.configured, c.command_line), c.combined);
  }
}

class BatchRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    // The process id and the test name keep the folders of parallel runs and of different tests
    // apart. Copying char by char into a wide string is enough because test names are plain
    // identifiers.
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    folder_ = qx::TempFolder() + L"tess-batch-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::wstring(name.begin(), name.end());
    ASSERT_TRUE(qx::CreateFolderChain(folder_));
    Folders().install_dir = folder_;
    MutableConfig().DisplayName = u"Batch Demo";
    MutableConfig().DisplayVersion = "2.5.1";
    ASSERT_TRUE(OpenRunningLog());
  }
  void TearDown() override {
    CloseRunningLog();
    qx::DeleteFolderTree(folder_, qx::kDeleteMissingIsSuccess);
    Reset();
  }
  // These objects are global, so they are put back before and after each test. Previous() and
  // Payload() are not among them; the test that changes those restores them itself.
  static void Reset() {
    MutableConfig() = tformat::InstallerConfig();
    Folders() = InstallFolders();
    Settings() = RunSettings();
    ErrorLog().clear();
  }

  std::string Read(std::wstring_view name) const {
    std::string text;
    qx::ReadWholeFile(qx::JoinPath(folder_, name), text);
    return text;
  }
  bool Exists(std::wstring_view name) const { return qx::FileExists(qx::JoinPath(folder_, name)); }

  std::wstring folder_;
};

TEST_F(BatchRunTest, RunsInTheInstallationFolderWithTheVariablesSetAndLeavesNothingBehind) {
  // The script uses relative names, so finding the file and the folder under folder_ shows which
  // folder was current while it ran.
  ASSERT_TRUE(RunBatch("echo %ProductName%;%Version%;%Portable%> vars.txt\r\nmkdir made\r\n", true, nullptr));
  EXPECT_EQ(Read(L"vars.txt"), "Batch Demo;2.5.1;0\r\n");
  EXPECT_TRUE(qx::FolderExists(qx::JoinPath(folder_, L"made")));
  EXPECT_FALSE(Exists(kBatchFileName));
  EXPECT_FALSE(Exists(kBatchCaptureName));
  // Without a title the log learns nothing about the batch.
  EXPECT_EQ(RunningLogContent(), "");
}

TEST_F(BatchRunTest, TheInstallationFolderIsSeenWithBlanksIntact) {
  // An unquoted ampersand separates commands for the interpreter. The path survives only if the
  // SET line quotes the whole assignment, as the echo here quotes the value.
  const std::wstring spaced = qx::JoinPath(folder_, L"with space & more");
  ASSERT_TRUE(qx::CreateFolderChain(spaced));
  Folders().install_dir = spaced;
  ASSERT_TRUE(RunBatch("echo \"%InstallDir%\"> dir.txt\r\n", true, nullptr));
  std::string text;
  qx::ReadWholeFile(qx::JoinPath(spaced, L"dir.txt"), text);
  EXPECT_EQ(text, "\"" + qx::WideToUtf8(spaced) + "\"\r\n");
}

TEST_F(BatchRunTest, WithATitleTheOutputIsCapturedIntoTheLog) {
  ASSERT_TRUE(RunBatch("echo first line\r\necho second line\r\n", true, L"Post-Installation Batch"));
  // The title line comes after an empty line, then the captured output, then one more line break
  // that closes the entry.
  EXPECT_EQ(RunningLogContent(), "\r\nRunning Post-Installation Batch...\r\nfirst line\r\nsecond line\r\n\r\n");
  EXPECT_FALSE(Exists(kBatchCaptureName));
}

TEST_F(BatchRunTest, WithoutAnInstallationFolderTheBatchRunsInTheTemporaryFolder) {
  // This folder is never created, which is what sends the batch to the temporary folder.
  Folders().install_dir = qx::JoinPath(folder_, L"not yet");
  const std::wstring marker = L"tess-batch-marker-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
  ASSERT_TRUE(RunBatch("echo here> " + qx::ToAnsi(marker) + "\r\n", true, nullptr));
  const std::wstring in_temp = qx::TempFolder() + marker;
  EXPECT_TRUE(qx::FileExists(in_temp));
  // The marker lies outside folder_, so TearDown would not remove it.
  DeleteFileW(in_temp.c_str());
}

// The stored script is checked by its bytes: the batch copies itself.
TEST_F(BatchRunTest, TheStoredScriptHoldsTheSetLinesAndTheCommandsInTheirEncoding) {
  Settings().automatic_mode = true;
  ASSERT_TRUE(RunBatch("|copy SETUPBAT.BAT copy.txt >nul\r\n@PAUSE\r\nrem caf\xC3\xA9\r\n", false, nullptr));
  // The script is deleted when the batch ends, so its bytes can be read only from the copy it made
  // of itself.
  const std::string copy = Read(L"copy.txt");
  ASSERT_FALSE(copy.empty());
  EXPECT_TRUE(copy.starts_with("@chcp 65001 >nul\r\n@echo off\r\nSET \"InstallDir=")) << copy.substr(0, 60);
  EXPECT_NE(copy.find("rem caf\xC3\xA9\r\n"), std::string::npos);
  EXPECT_EQ(copy.find("PAUSE"), std::string::npos);
  std::vector<std::string> set_lines;
  // A match starts at the break before SET, so the line begins at at + 2. In "\r\nSET A=1\r\n" the
  // next break is at 9, which gives 9 - 0 - 2 = 7 characters. The search resumes at at + 2, so
  // that the break ending one line can also start the next match.
  for (size_t at = copy.find("\r\nSET "); at != std::string::npos; at = copy.find("\r\nSET ", at + 2))
    set_lines.push_back(copy.substr(at + 2, copy.find("\r\n", at + 2) - at - 2));
  // The indexes below depend on the order of the SET lines, so a variable that is added, removed
  // or moved changes the count or the positions here.
  ASSERT_EQ(set_lines.size(), 48u);
  EXPECT_EQ(set_lines[19], "SET \"ProductName=Batch Demo\"");
  // Only the name is compared, 19 characters up to the equals sign, because the value depends on
  // the machine.
  EXPECT_EQ(set_lines[36].substr(0, 19), "SET \"AppDataAllDir=");
  EXPECT_EQ(set_lines[37], "SET InstallDrive=" + qx::WideToUtf8(folder_.substr(0, 2)));
  EXPECT_EQ(set_lines[39], "SET Version=2.5.1");
  EXPECT_EQ(set_lines[47].substr(0, 11), "SET OSName=");
}

// Nobody can change the script while the interpreter reads it: not even the
// batch itself can open it for writing.
TEST_F(BatchRunTest, TheScriptCannotBeChangedWhileItRunsAndAStaleOneIsReplaced) {
  const std::wstring stale = qx::JoinPath(folder_, kBatchFileName);
  ASSERT_EQ(qx::WriteWholeFile(stale, std::string_view("echo stale> stale.txt\r\n")), 0);
  // A read-only file can be neither overwritten nor deleted as it is, so the attribute has to be
  // dealt with before the new script can take its place.
  SetFileAttributesW(stale.c_str(), FILE_ATTRIBUTE_READONLY);
  // The part after || runs only if the first command fails, so refused.txt appears exactly when
  // opening the script for appending was denied.
  ASSERT_TRUE(RunBatch("echo rem changed>> SETUPBAT.BAT || echo refused> refused.txt\r\n", true, L"Check"));
  EXPECT_FALSE(Exists(L"stale.txt"));
  EXPECT_EQ(Read(L"refused.txt"), "refused\r\n");
  EXPECT_FALSE(Exists(kBatchFileName));
}

TEST_F(BatchRunTest, AVeryLongLineNeitherHangsNorLosesTheLinesAround) {
  // Far more than the 8191 characters that cmd accepts in one command line.
  const std::string long_line = "echo " + std::string(100000, 'x');
  ASSERT_TRUE(RunBatch("echo before> before.txt\r\n" + long_line + "\r\necho after> after.txt\r\n", true,
                       L"Long Batch"));
  EXPECT_EQ(Read(L"before.txt"), "before\r\n");
  EXPECT_FALSE(Exists(kBatchFileName));
  // What the interpreter says about the line reaches the log, not the console.
  const std::string log = RunningLogContent();
  EXPECT_TRUE(log.starts_with("\r\nRunning Long Batch...\r\n")) << log.substr(0, 80);
  // The heading takes 25 characters and the closing break 2, so a log without any output would
  // have 27. More than 30 means that the interpreter's message was captured.
  EXPECT_GT(log.size(), 30u);
}

TEST_F(BatchRunTest, AMissingInterpreterIsLoggedAndTheBatchSkipped) {
  wchar_t saved[MAX_PATH] = L"";
  GetEnvironmentVariableW(L"COMSPEC", saved, MAX_PATH);
  const std::wstring missing = qx::JoinPath(folder_, L"nothing.exe");
  SetEnvironmentVariableW(L"COMSPEC", missing.c_str());
  const bool ran = RunBatch("echo x> x.txt\r\n", true, nullptr);
  // Put back before the checks, because the variable belongs to the whole test process and later
  // batches need the real interpreter.
  SetEnvironmentVariableW(L"COMSPEC", saved);
  EXPECT_FALSE(ran);
  EXPECT_EQ(RunningLogContent(), "The CLI " + qx::WideToUtf8(missing) + " does not exist!\r\n");
  EXPECT_FALSE(Exists(L"x.txt"));
}

TEST_F(BatchRunTest, NothingToRunIsSuccess) {
  EXPECT_TRUE(RunBatch("", false, L"Pre-Installation Batch"));
  // A title was given, yet no heading is written: an empty text is a success before the log is
  // touched.
  EXPECT_EQ(RunningLogContent(), "");
}

}  // namespace
}  // namespace tess

namespace tess {
namespace {

struct PreviousCase {
  const char* name;
  bool key_found;
  int version_result;
  bool same_version_only;
  bool upgrade_runs;
  bool reinstall_runs;
};

// Which of the batches before the files run, by what the flow found.
TEST_F(BatchRunTest, UpgradeAndReinstallBatchesRunByThePreviousInstallation) {
  const PreviousCase cases[] = {
      {"first installation", false, kVersionNotCompared, false, false, false},
      {"older version installed", true, kVersionOlderInstalled, false, true, true},
      {"older version, reinstall only for the same", true, kVersionOlderInstalled, true, true, false},
      {"same version, reinstall only for the same", true, kVersionSame, true, false, true},
      {"newer version installed", true, kVersionNewerInstalled, false, false, true},
  };
  auto& c = MutableConfig();
  c.PreInstallBatch = "echo x> pre.txt";
  c.UpgradeBatch = "echo x> upgrade.txt";
  c.ReinstallBatch = "echo x> reinstall.txt";
  // The three batches have both a text and their option set, so the outcome varies only with the
  // previous installation and the same-version flag.
  c.ProductFlagsLow = tformat::kLowPreInstallBatchOption;
  c.ProductFlagsHigh = tformat::kHighUpgradeBatchOption | tformat::kHighReinstallBatchOption;
  for (const PreviousCase& pc : cases) {
    SCOPED_TRACE(pc.name);
    // A marker left by the case before would look as if its batch had run again. For a file that
    // is not there the call just fails, and its result is not used.
    for (const wchar_t* name : {L"pre.txt", L"upgrade.txt", L"reinstall.txt"})
      DeleteFileW(qx::JoinPath(folder_, name).c_str());
    Previous() = PreviousInstallation();
    Previous().key_found = pc.key_found;
    Previous().version_result = pc.version_result;
    // Assigned as a whole, so the flag of an earlier case does not carry over.
    Payload().product_flags2 = pc.same_version_only ? tformat::kFlags2ReinstallBatchSameVersionOnly : 0;
    RunPreInstallationBatches();
    EXPECT_TRUE(Exists(L"pre.txt"));
    EXPECT_EQ(Exists(L"upgrade.txt"), pc.upgrade_runs);
    EXPECT_EQ(Exists(L"reinstall.txt"), pc.reinstall_runs);
  }
  Previous() = PreviousInstallation();
  Payload() = PayloadInfo();
}

}  // namespace
}  // namespace tess
