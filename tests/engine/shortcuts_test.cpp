/*
 * Checks shortcuts from request to file: the small helpers for show state, paths and icons, then
 * PrepareShortcut, CreateLink and the product's own requests. The helpers are tested with plain
 * tables and need no setup. The later tests use a fixture that starts COM, makes a temporary
 * folder and fills the global configuration and folders, which the code under test reads; TearDown
 * resets them so that nothing carries over to the next test.
 */
#include "engine/shortcuts.h"

#include <gtest/gtest.h>

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include "corelib/code_page.h"
#include "corelib/file_ops.h"
#include "corelib/folders.h"
#include "format/product_flags.h"
#include "format/string_ids.h"
#include "corelib/handles.h"
#include "corelib/system_info.h"
#include "payload/installer_config.h"
#include "run/install_folders.h"
#include "run/running_log.h"

namespace tess {
namespace {

struct ShowCase {
  uint8_t show;
  int mode;
  uint32_t flags;
  int command;
};

TEST(LinkShow, RequestShowAndShortcutModeGiveFlagsAndShowCommand) {
  // Show value 9 has no meaning of its own and falls back to a normal window. The all-users flag
  // comes from the mode and leaves the show command as it is.
  const ShowCase cases[] = {
      {0, 0, 0, SW_SHOWNORMAL},
      {1, 0, kLinkMinimized, SW_SHOWMINNOACTIVE},
      {2, 0, kLinkMaximized, SW_SHOWMAXIMIZED},
      {0, 1, kLinkAllUsers, SW_SHOWNORMAL},
      {2, 1, kLinkAllUsers | kLinkMaximized, SW_SHOWMAXIMIZED},
      {9, 0, 0, SW_SHOWNORMAL},
  };
  for (const ShowCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "show " << int(c.show) << " mode " << c.mode);
    EXPECT_EQ(LinkShowFlags(c.show, c.mode), c.flags);
    // The expected flags are passed here, not the result of LinkShowFlags, so an error in one
    // function does not hide or cause one in the other.
    EXPECT_EQ(LinkShowCommand(c.flags), c.command);
  }
}

TEST(LinkPaths, LnkIsAppendedUnlessPresentInAnyCase) {
  // Only .lnk counts as already present. Another extension is kept and added to, so app.exe
  // becomes app.exe.lnk, and an existing .LNK keeps its spelling.
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"C:\\m\\Tool", L"C:\\m\\Tool.lnk"},
      {L"C:\\m\\Tool.LNK", L"C:\\m\\Tool.LNK"},
      {L"C:\\m\\Tool.Lnk", L"C:\\m\\Tool.Lnk"},
      {L"C:\\m\\app.exe", L"C:\\m\\app.exe.lnk"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(LinkFilePath(in), out);
}

TEST(LinkPaths, WorkingFolderIsTrimmedAndADriveKeepsItsBackslash) {
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"  C:\\work\\ ", L"C:\\work"}, {L"C:", L"C:\\"}, {L"C:\\", L"C:\\"}, {L"", L""}, {L"D:\\a\\b", L"D:\\a\\b"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(LinkWorkingFolder(in), out);
}

TEST(LinkPaths, IconIndexFollowsTheLastComma) {
  struct Case {
    std::wstring text, path;
    int index;
  };
  // A comma inside a folder name must not split the path: after the comma in "C:\a,b\app.exe"
  // comes no number, so the whole text is the path and the index is 0. Blanks before the number
  // are skipped, and a negative index, which Windows takes as a resource number, is kept.
  const Case cases[] = {
      {L"C:\\a\\app.exe,3", L"C:\\a\\app.exe", 3},
      {L"C:\\a\\app.ico", L"C:\\a\\app.ico", 0},
      {L"C:\\a,b\\app.exe", L"C:\\a,b\\app.exe", 0},
      {L"C:\\a\\app.dll, -101", L"C:\\a\\app.dll", -101},
  };
  for (const Case& c : cases) {
    const IconLocation icon = SplitIconLocation(c.text);
    EXPECT_EQ(icon.path, c.path);
    EXPECT_EQ(icon.index, c.index);
  }
}

// Wine has no taskbar pins, so what the shell does with the verb cannot be
// seen there; the decision to ask for it is.
TEST(TaskbarPin, FromWindowsSevenUpToWindowsTenAndNeverOnRemovableMedia) {
  struct Case {
    uint32_t major, minor;
    bool removable;
    bool applies;
  };
  // Versions 6.1, 6.2 and 6.3 qualify. 6.0 and 10.0 lie just outside, so the upper end is not
  // included, and removable media turn the answer to false even for a fitting version.
  const Case cases[] = {
      {5, 1, false, false}, {6, 0, false, false}, {6, 1, false, true},  {6, 2, false, true},
      {6, 3, false, true},  {10, 0, false, false}, {6, 1, true, false}, {6, 3, true, false},
  };
  for (const Case& c : cases) {
    qx::OsVersionRecord os;
    os.major = c.major;
    os.minor = c.minor;
    os.platform = 2;
    EXPECT_EQ(TaskbarPinApplies(os, c.removable), c.applies) << c.major << "." << c.minor << " " << c.removable;
  }
}

class ShortcutFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    // The process number keeps test programs running at the same time out of each other's folder.
    // Leftovers under the same name are deleted before use.
    folder_ = qx::TempFolder() + L"tess-lnk-" + std::to_wstring(GetCurrentProcessId());
    qx::DeleteFolderTree(folder_, qx::kDeleteMissingIsSuccess);
    ASSERT_TRUE(qx::CreateFolderChain(folder_));
    Folders().install_dir = folder_;
    // This differs from the installation folder so that a test can tell which of the two a
    // relative path was resolved against. It is not created here, only named.
    Folders().uninstall_dir = folder_ + L"\\data";
    auto& c = MutableConfig();
    c.DisplayName = u"Demo";
    // The table needs its rows before Set can fill one. The template's %s takes the target's file
    // name, so "Open %s" turns into "Open app.exe".
    c.StringTable = tformat::TextTable::FromRows(std::vector<std::vector<std::u16string>>(40, {u""}));
    c.StringTable.Set(tformat::kStrShortcutWithoutName, 0, u"Open %s");
  }
  void TearDown() override {
    qx::DeleteFolderTree(folder_, qx::kDeleteMissingIsSuccess);
    MutableConfig() = tformat::InstallerConfig();
    Folders() = InstallFolders();
    CoUninitialize();
  }
  std::wstring folder_;
};

TEST_F(ShortcutFilesTest, PreparedRequestSettlesNameTargetArgumentsAndFolders) {
  struct Case {
    const char* what;
    std::u16string target, name, arguments;
    std::string icon, working;
    bool expand;
    std::wstring want_name, want_target, want_arguments, want_icon, want_working;
  };
  const std::wstring d = folder_;
  const std::u16string u = U16(d);
  // The same working folder is expected throughout: four rows name none, and the third names one
  // that does not exist. A tilde at the start of the arguments makes the quoted program after it
  // the target in place of C:\x.exe, and the rest, trimmed to "-q", stays as arguments. Variables
  // there are expanded although expand is false. From "x.ico,2" only the path is compared.
  const Case cases[] = {
      {"empty name: string 38 with the file name and extension", u"%InstallDir%\\app.exe", u"", u"", "", "", true,
       L"Open app.exe", d + L"\\app.exe", L"", L"", d},
      {"relative target against the installation folder", u"bin\\app.exe", u"<product> Tool", u"", "", "", false,
       L"Demo Tool", d + L"\\bin\\app.exe", L"", L"", d},
      {"a missing working folder becomes the installation folder", u"C:\\x.exe", u"X", u"", "",
       qx::ToNarrowPath(d + L"\\absent"), false, L"X", L"C:\\x.exe", L"", L"", d},
      {"tilde and quoted program in the arguments", u"C:\\x.exe", u"X", u"~\"%InstallDir%\\run.exe\"  -q ", "", "",
       false, L"X", d + L"\\run.exe", L"-q", L"", d},
      {"relative icon against the uninstall data folder", u"C:\\x.exe", u"X", u"", "x.ico,2", "", false, L"X",
       L"C:\\x.exe", L"", d + L"\\data\\x.ico", d},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShortcutRequest r;
    r.entry.Target = c.target;
    r.entry.Name = c.name;
    r.entry.Arguments = c.arguments;
    r.entry.Icon = c.icon;
    r.entry.WorkingFolder = c.working;
    r.expand_target = c.expand;
    const PreparedShortcut p = PrepareShortcut(r, Folders());
    EXPECT_EQ(p.name, c.want_name);
    EXPECT_EQ(p.content.target, c.want_target);
    EXPECT_EQ(p.content.arguments, c.want_arguments);
    EXPECT_EQ(p.content.icon, c.want_icon);
    EXPECT_EQ(p.content.working_folder, c.want_working);
  }
}

// The path has no extension and lies in two folders that do not exist yet, so CreateLink must add
// .lnk and create both. The link is then loaded through the shell's own interface, so the check
// does not depend on the code that wrote it. The target is never created: a link may point to a
// missing file.
TEST_F(ShortcutFilesTest, CreateLinkWritesWhatIShellLinkReadsBack) {
  LinkContent content;
  content.target = folder_ + L"\\app.exe";
  content.arguments = L"--x \u00e9";
  content.working_folder = folder_ + L"\\";
  content.icon = folder_ + L"\\app.ico";
  content.icon_index = 2;
  const std::wstring path = folder_ + L"\\deep\\er\\Tool";
  ASSERT_TRUE(CreateLink(path, content, kLinkMaximized)) << GetLastError();

  qx::ComPtr<IShellLinkW> link;
  ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void())));
  qx::ComPtr<IPersistFile> file;
  ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.put_void())));
  ASSERT_TRUE(SUCCEEDED(file->Load((path + L".lnk").c_str(), STGM_READ)));
  wchar_t text[MAX_PATH] = {};
  // The raw path is the one stored in the link, without environment variables being expanded.
  link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
  EXPECT_EQ(std::wstring(text), content.target);
  link->GetArguments(text, MAX_PATH);
  EXPECT_EQ(std::wstring(text), content.arguments);
  link->GetWorkingDirectory(text, MAX_PATH);
  // The folder was given with a closing backslash and comes back without it, as LinkWorkingFolder
  // trims it.
  EXPECT_EQ(std::wstring(text), folder_);
  // Starting at -1 makes the check fail if the call leaves the index unset.
  int index = -1;
  link->GetIconLocation(text, MAX_PATH, &index);
  EXPECT_EQ(std::wstring(text), content.icon);
  EXPECT_EQ(index, 2);
}

TEST_F(ShortcutFilesTest, ProductAsksForTheUninstallersAndTheLogsShortcuts) {
  struct Case {
    const char* what;
    bool support;
    uint32_t low, high;
    std::vector<std::string> places;  // "desktop", "menu", "folder" per request
  };
  // Requests come in a fixed order: menu, desktop, uninstall folder. Without uninstall support the
  // uninstaller's start menu flag has no effect, and the one request left is for the log.
  const Case cases[] = {
      {"none", true, 0, 0, {}},
      {"start menu", true, tformat::kLowUninstallerStartMenuShortcut, 0, {"menu"}},
      {"all three", true, tformat::kLowUninstallerStartMenuShortcut,
       tformat::kHighUninstallerDesktopShortcut | tformat::kHighUninstallerShortcutInUninstallFolder,
       {"menu", "desktop", "folder"}},
      {"no uninstall support: only the log's", false, tformat::kLowUninstallerStartMenuShortcut,
       tformat::kHighLogShortcut, {"menu"}},
  };
  MutableConfig().UninstallerName = "uninstall.exe";
  MutableConfig().UninstallKey = u"DemoKey";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both flag words are set anew for each case, or bits of the case before would add requests.
    MutableConfig().ProductFlagsLow = c.low;
    MutableConfig().ProductFlagsHigh = c.high;
    const auto requests = ProductShortcutRequests(c.support, Folders());
    // This has to stop the test on a mismatch, because the loop below uses the request's index in
    // places too.
    ASSERT_EQ(requests.size(), c.places.size());
    for (size_t i = 0; i < requests.size(); ++i) {
      const ShortcutRequest& r = requests[i];
      const std::string place = r.entry.Desktop ? "desktop" : r.entry.StartMenu ? "menu" : "folder";
      EXPECT_EQ(place, c.places[i]);
      // The target is not on disk yet when the request is made, for the uninstaller and the log
      // alike, so whoever carries it out must not expect the file.
      EXPECT_TRUE(r.target_written_later);
      if (c.support) {
        EXPECT_TRUE(r.uninstaller);
        EXPECT_EQ(Wide(r.entry.Target), Folders().uninstall_dir + L"\\uninstall.exe");
        EXPECT_EQ(r.entry.Arguments, u"/u:\"DemoKey\"");
      } else {
        EXPECT_EQ(Wide(r.entry.Target), Folders().uninstall_dir + L"\\Install.log");
      }
    }
  }
}

// The refusal shows only in the return value: an empty path must give false, not a link named by
// its extension alone.
TEST_F(ShortcutFilesTest, EmptyPathFails) {
  EXPECT_FALSE(CreateLink(L"", LinkContent{}, 0));
}

}  // namespace
}  // namespace tess
