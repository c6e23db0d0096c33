/*
 * Expands texts with %Name% variables and compares them with the folder values a test fills in,
 * the shared configuration and what the system reports. Expansion has two steps, the program's own
 * variables first and the environment's second, and several tests pin that order. The
 * configuration and the desktop shortcuts path outlive a test, so the fixture resets them before
 * and after it; tests that set environment variables put them back themselves.
 */
#include "payload/variables.h"

#include "corelib/system_info.h"
#include "corelib/win.h"
#include "payload/installer_config.h"
#include "payload/special_folders.h"

#include <gtest/gtest.h>

#include "tests/payload/payload_test_support.h"

#include <cstdlib>
#include <string>

namespace tess {
namespace {

using testing::In64BitPrefix;
using testing::Lower;

class VariablesTest : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  // Leaves out folders, because the framework builds a new fixture object for each test.
  static void Clear() {
    MutableConfig() = tformat::InstallerConfig();
    DesktopShortcutsPath().clear();
  }
  std::wstring Expanded(std::wstring text) const { return ExpandedVariables(std::move(text), folders); }
  FolderValues folders;
};

TEST_F(VariablesTest, NamesMatchIgnoringCaseExceptTheVersionParts) {
  folders.install_dir = L"D:\\Apps\\Demo";
  folders.previous_version = L"4.2.1";
  // Names that neither step knows stay as written, percent signs included, so the unknown ones
  // here must not exist in the environment either.
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"%installdir%\\bin", L"D:\\Apps\\Demo\\bin"},
      {L"%INSTALLDIR%|%InstallDir%", L"D:\\Apps\\Demo|D:\\Apps\\Demo"},
      {L"%OldVersionMajor%.%OldVersionMinor%", L"4.2"},
      {L"%oldversionmajor%", L"%oldversionmajor%"},
      {L"%OLDVERSIONMINOR%", L"%OLDVERSIONMINOR%"},
      {L"%OldVersion%", L"4.2.1"},
      {L"%InstallDrive%", L"D:"},
      {L"no variables at all", L"no variables at all"},
      {L"100%", L"100%"},
      {L"%NotAVariable%", L"%NotAVariable%"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Expanded(in), out) << in;
}

TEST_F(VariablesTest, VersionWithoutPointHasNoMinorPart) {
  folders.previous_version = L"7";
  EXPECT_EQ(Expanded(L"[%OldVersionMajor%][%OldVersionMinor%]"), L"[7][]");
  folders.previous_version.clear();
  EXPECT_EQ(Expanded(L"[%OldVersion%][%OldVersionMajor%][%OldVersionMinor%]"), L"[][][]");
  // The minor part lies between the first point and the second, or the end: 1.22 gives 22, while
  // the adjacent points of 1..3 leave nothing between them.
  EXPECT_EQ(VersionMinorPart(L"1.22"), L"22");
  EXPECT_EQ(VersionMinorPart(L"1..3"), L"");
}

TEST_F(VariablesTest, WinDirIsReplacedBeforeTheEnvironment) {
  wchar_t saved[MAX_PATH] = {};
  const DWORD had = GetEnvironmentVariableW(L"WINDIR", saved, MAX_PATH);
  // A value unlike the real folder tells the steps apart: with the environment expanded first, the
  // result would begin with X:.
  SetEnvironmentVariableW(L"WINDIR", L"X:\\not the windows folder");
  EXPECT_EQ(Expanded(L"%WINDIR%\\notepad.exe"), WindowsFolder() + L"\\notepad.exe");
  // Passing nullptr deletes the variable, which restores the state in which it did not exist.
  SetEnvironmentVariableW(L"WINDIR", had ? saved : nullptr);
}

TEST_F(VariablesTest, EnvironmentIsExpandedAfterwards) {
  SetEnvironmentVariableW(L"TESS_VARIABLES_TEST", L"from the environment");
  EXPECT_EQ(Expanded(L"<%TESS_VARIABLES_TEST%>"), L"<from the environment>");
  // An inserted value is expanded by the environment step too.
  folders.install_dir = L"%TESS_VARIABLES_TEST%";
  EXPECT_EQ(Expanded(L"%InstallDir%"), L"from the environment");
  // A result beyond the buffer keeps the text of the first step.
  const std::wstring long_text = std::wstring(40000, L'a') + L"%TESS_VARIABLES_TEST%";
  // The first step finds nothing to replace, so all 40000 letters and the unexpanded name come
  // back, neither cut off nor empty.
  EXPECT_EQ(Expanded(long_text), long_text);
  SetEnvironmentVariableW(L"TESS_VARIABLES_TEST", nullptr);
}

TEST_F(VariablesTest, InsertedTextSeesOnlyLaterVariables) {
  // Each variable has one turn in a fixed order. %WinDir% comes after %InstallDir% and is replaced
  // inside the inserted text; %AppDataDir% has had its turn, and %InstallDir% is not searched
  // again in its own value, so a self-reference cannot loop.
  folders.install_dir = L"%WinDir%|%AppDataDir%|%InstallDir%";
  EXPECT_EQ(Expanded(L"%InstallDir%"), WindowsFolder() + L"|%AppDataDir%|%InstallDir%");
}

TEST_F(VariablesTest, ProgramsDir64FollowsThePrefix) {
  const std::wstring programs64 = Lower(Expanded(L"%ProgramsDir64%"));
  const std::wstring programs32 = Lower(Expanded(L"%ProgramsDir32%"));
  EXPECT_EQ(programs64, L"c:\\program files");
  // A 32-bit prefix has one program folder, so both variables agree there. The literals expect the
  // system on drive C.
  EXPECT_EQ(programs32, In64BitPrefix() ? L"c:\\program files (x86)" : L"c:\\program files");
  EXPECT_EQ(Expanded(L"%Bits%"), In64BitPrefix() ? L"64" : L"32");

  // For the names without a number the product's Bitness decides, not the prefix: 1 gives the
  // 64-bit folders, 0 the 32-bit ones.
  MutableConfig().Bitness = 1;
  EXPECT_EQ(Lower(Expanded(L"%ProgramsDir%|%CommonDir%")),
            Lower(ProgramFilesFolder(FolderKind::k64Bit) + L"|" + CommonFilesFolder(FolderKind::k64Bit)));
  MutableConfig().Bitness = 0;
  EXPECT_EQ(Lower(Expanded(L"%ProgramsDir%|%CommonDir%")),
            Lower(ProgramFilesFolder(FolderKind::k32Bit) + L"|" + CommonFilesFolder(FolderKind::k32Bit)));
}

TEST_F(VariablesTest, ValuesComeFromTheCurrentFields) {
  auto& c = MutableConfig();
  c.DisplayName = u"Demo";
  c.Publisher = u"Demo Corp";
  c.DisplayVersion = "2.0 \xE9";  // ANSI
  c.ProductStartMenu = u"Demo Folder";
  folders.shared_dir = L"C:\\Shared";
  folders.uninstall_dir = L"D:\\Apps\\Demo\\uninstall";
  // A network path has no drive letter, so %InstallDrive% becomes empty; the brackets in its case
  // make that visible.
  folders.install_dir = L"\\\\server\\share\\Demo";
  folders.removable_media = true;
  DesktopShortcutsPath() = L"C:\\Users\\Desk\\Demo";
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"%ProductName% by %CompanyName%", L"Demo by Demo Corp"},
      {L"%Version%", L"2.0 \u00e9"},
      {L"%SharedDir%", L"C:\\Shared"},
      {L"%UninstallDir%", L"D:\\Apps\\Demo\\uninstall"},
      {L"[%InstallDrive%]", L"[]"},
      {L"%Portable%", L"1"},
      {L"%DesktopShortcuts%", L"C:\\Users\\Desk\\Demo"},
      {L"%StartMenuChosen%", UserProgramsFolder() + L"\\Demo Folder"},
      {L"%SMProgramsAllDir%", AllUsersProgramsFolder()},
      {L"%SystemDir%", SystemFolder()},
      {L"%Temp%", TemporaryFolder()},
      {L"%FontDir%", FontsFolder()},
      {L"%BootDrive%", std::wstring{BootDriveLetter(), L':'}},
      {L"%OS%.%OSMajor%.%OSMinor%",
       std::to_wstring(qx::OsCode()) + L"." + std::to_wstring(qx::OsVersion().major) + L"." +
           std::to_wstring(qx::OsVersion().minor)},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Expanded(in), out) << in;

  // Mode 1 moves the chosen folder from the user's programs to those of all users.
  c.ShortcutMode = 1;
  EXPECT_EQ(Expanded(L"%StartMenuChosen%"), AllUsersProgramsFolder() + L"\\Demo Folder");
  folders.removable_media = false;
  EXPECT_EQ(Expanded(L"%Portable%"), L"0");
}

TEST_F(VariablesTest, InstallerFileVariables) {
  wchar_t own[MAX_PATH];
  // A null module means the running program, so these variables must describe the test executable
  // itself.
  ASSERT_GT(GetModuleFileNameW(nullptr, own, MAX_PATH), 0u);
  const std::wstring path = own;
  const size_t slash = path.find_last_of(L'\\');
  EXPECT_EQ(Expanded(L"%InstallerFilepath%"), path);
  EXPECT_EQ(Expanded(L"%InstallerDir%\\%InstallerFilename%"), path);
  EXPECT_EQ(Expanded(L"%InstallerFilename%"), path.substr(slash + 1));
  EXPECT_EQ(Expanded(L"%InstallerDrive%"), path.substr(0, 2));
}

}  // namespace
}  // namespace tess
