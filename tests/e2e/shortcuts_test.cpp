// Shortcuts of a silent installation, read back by a program of the prefix
// through IShellLinkW / IPersistFile: target, arguments, working folder, icon
// and show command of each .lnk against its request, in the folders the
// shell reports, with their removal lines in Uninstall.DAT.
//
// What Wine cannot show: pinning to the taskbar (Wine has no taskbar pins;
// the decision is tested in tests/engine/shortcuts_test.cpp).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/e2e/install_files_support.h"
#include "tests/e2e/shortcut_support.h"
#include "tests/harness/prefix_test_support.h"
#include "tests/harness/wine_prefix.h"

namespace install_e2e {
namespace {

class ShortcutsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tharness::RequirePrefix(prefix_);
    if (IsSkipped() || HasFatalFailure()) return;
    if (tharness::StubPath().empty() || tharness::BuilderPath().empty()) GTEST_SKIP() << "no stub or builder";
    if (ShellToolProgram().empty()) GTEST_SKIP() << "no cross compiler for the link reader";
  }

  tharness::WinePrefix prefix_{"p32"};
};

struct ExpectedLink {
  std::string what;  // the case
  std::string path;
  std::string target;
  std::string arguments;
  std::string working;
  std::string icon;
  std::string show;  // 1 normal, 3 maximized, 7 minimized (not activated)
};

TEST_F(ShortcutsTest, LinksHoldWhatTheirRequestsAskForAndHaveRemovalLines) {
  TestFolder folder(prefix_, TestName());
  const std::string name = TestName();
  const std::string programs = ShellFolder(prefix_, kCsidlPrograms);
  const std::string desktop = ShellFolder(prefix_, kCsidlDesktopDirectory);
  const std::string startup = ShellFolder(prefix_, kCsidlStartup);
  ASSERT_FALSE(programs.empty() || desktop.empty() || startup.empty());
  // Every folder the shell reports lies inside the prefix, not in the host's home.
  for (const std::string& f : {programs, desktop, startup}) {
    const fs::path host = prefix_.HostPath(f);
    const fs::path users = fs::path(prefix_.HostPath("C:\\users"));
    std::error_code ec;
    EXPECT_EQ(fs::canonical(host, ec).string().rfind(fs::canonical(users, ec).string(), 0), 0u) << f;
  }
  const std::string menu = programs + "\\" + name;
  const std::string desk_link = desktop + "\\" + name + " Desk.lnk";
  const std::string startup_link = startup + "\\" + name + " Desk.lnk";
  tharness::Cleanup remove_links([&] {
    std::error_code ec;
    fs::remove_all(prefix_.HostPath(menu), ec);
    fs::remove(prefix_.HostPath(desk_link), ec);
    fs::remove(prefix_.HostPath(startup_link), ec);
  });

  Product product(name);
  product.Add("bin/app.exe", "not a program, a target");
  product.Add("bin/work/keep.txt", "keeps the working folder");
  const std::string dir = folder.win();
  product.SetToml("[product]\nname = \"" + name + "\"\nversion = \"1.0\"\ninstall_dir = '" + dir +
                  "'\nstart_menu_folder = \"" + name + "\"\n\n"
                  "[[files]]\nsource = '" + product.dir().string() + "/bin'\ninclude = '**/*'\n\n"
                  "[[shortcuts]]\ntarget = '%InstallDir%\\app.exe'\narguments = '--one'\n"
                  "working_folder = '%InstallDir%\\missing'\n\n"
                  "[[shortcuts]]\ntarget = '%InstallDir%\\app.exe'\nname = 'Sub\\Tool'\nshow = 'minimized'\n\n"
                  "[[shortcuts]]\ntarget = '%InstallDir%\\app.exe'\nname = '" + name + " Desk'\n"
                  "desktop = true\nstartup = true\nfolder = '%InstallDir%\\links\\'\nshow = 'maximized'\n"
                  "working_folder = '%InstallDir%\\work'\n\n"
                  "[[shortcuts]]\ntarget = '%InstallDir%\\absent.exe'\nname = 'Broken'\n"
                  "icon = '%InstallDir%\\app.exe,5'\n\n"
                  "[options]\nalways_keep_log = true\nverbose_log = true\n");
  const std::string setup = product.Build();
  ASSERT_FALSE(setup.empty());
  auto r = prefix_.Run({setup, "/silent"}, 180s);
  EXPECT_FALSE(r.timed_out);
  // Bad input is logged; the installation goes on and completes.
  EXPECT_EQ(r.exit_code, 1) << r.err;

  const std::string app = dir + "\\app.exe";
  const std::vector<ExpectedLink> expected = {
      {"named after the target through string 38, missing working folder replaced", menu + "\\app.exe.lnk", app,
       "--one", dir, app + ",0", "1"},
      {"a backslash in the name makes a subfolder", menu + "\\Sub\\Tool.lnk", app, "", dir, app + ",0", "7"},
      {"desktop shortcuts carry no show command", desk_link, app, "", dir + "\\work", app + ",0", "1"},
      {"startup shortcut", startup_link, app, "", dir + "\\work", app + ",0", "3"},
      {"folder shortcut", dir + "\\links\\" + name + " Desk.lnk", app, "", dir + "\\work", app + ",0", "3"},
      {"missing target, icon index out of range", menu + "\\Broken.lnk", dir + "\\absent.exe", "", dir,
       dir + "\\absent.exe,0", "1"},
      {"the uninstaller's", menu + "\\Uninstall " + name + ".lnk", dir + "\\uninstall.exe", "/u:\"" + name + "\"",
       dir, dir + "\\uninstall.exe,0", "1"},
  };
  const std::set<std::string> removal = RemovalLines(ReadHostFile(folder.Host("Uninstall.DAT")));
  for (const ExpectedLink& e : expected) {
    SCOPED_TRACE(e.what);
    auto link = ReadLink(prefix_, e.path);
    ASSERT_FALSE(link.empty()) << e.path;
    EXPECT_EQ(link["target"], e.target);
    EXPECT_EQ(link["arguments"], e.arguments);
    EXPECT_EQ(link["working"], e.working);
    EXPECT_EQ(link["icon"], e.icon);
    EXPECT_EQ(link["show"], e.show);
    EXPECT_TRUE(removal.count(e.path)) << e.path;
  }
  EXPECT_TRUE(removal.count("~" + menu + "\\Sub"));
  EXPECT_TRUE(removal.count("~" + dir + "\\links"));

  const std::string log = ReadHostFile(folder.Host("Install.log"));
  EXPECT_NE(log.find("Shortcut target not found: " + dir + "\\absent.exe"), std::string::npos) << log;
  // The uninstaller is written after the shortcuts: not looked for.
  EXPECT_EQ(log.find("Shortcut target not found: " + dir + "\\uninstall.exe"), std::string::npos) << log;
  EXPECT_NE(log.find("Shortcut icon index 5 is out of range for " + app), std::string::npos) << log;
  EXPECT_NE(log.find("Start Menu Shortcut(Sub\\Tool) >>> " + menu + "\\Sub\\Tool.lnk"), std::string::npos) << log;
  EXPECT_NE(log.find("Desktop Shortcut(" + name + " Desk) >>> " + desk_link), std::string::npos) << log;
}

// With a desktop folder the desktop shortcuts go into it; the folder gets
// Desktop.ini naming the icon written into the uninstall data folder, and
// all of them removal lines.
TEST_F(ShortcutsTest, DesktopFolderHoldsTheDesktopShortcutsAndCarriesItsIcon) {
  TestFolder folder(prefix_, TestName());
  const std::string name = TestName();
  const std::string desktop = ShellFolder(prefix_, kCsidlDesktopDirectory);
  ASSERT_FALSE(desktop.empty());
  const std::string desk_folder = desktop + "\\" + name;
  tharness::Cleanup remove_folder([&] {
    prefix_.Run({"attrib", "-s", "-h", desk_folder + "\\Desktop.ini"}, 60s);
    std::error_code ec;
    fs::remove_all(prefix_.HostPath(desk_folder), ec);
  });

  Product product(name);
  product.Add("bin/app.exe", "a target");
  product.Add("desk.ico", "the folder's icon bytes");
  const std::string dir = folder.win();
  product.SetToml("[product]\nname = \"" + name + "\"\nversion = \"1.0\"\ninstall_dir = '" + dir +
                  "'\ndesktop_folder = '" + name + "'\ndesktop_folder_icon = 'desk.ico'\n\n"
                  "[[files]]\nsource = '" + product.dir().string() + "/bin'\ninclude = '*'\n\n"
                  "[[shortcuts]]\ntarget = '%InstallDir%\\app.exe'\nname = 'First'\ndesktop = true\nshow = 'maximized'\n\n"
                  "[[shortcuts]]\ntarget = '%InstallDir%\\app.exe'\nname = 'Second'\ndesktop = true\n");
  const std::string setup = product.Build();
  ASSERT_FALSE(setup.empty());
  auto r = prefix_.Run({setup, "/silent"}, 180s);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 1) << r.err;

  const std::string icon = dir + "\\Desktop Icon.ico";
  EXPECT_EQ(ReadHostFile(prefix_.HostPath(icon)), "the folder's icon bytes");
  const std::string ini = ReadHostFile(prefix_.HostPath(desk_folder + "\\Desktop.ini"));
  EXPECT_NE(ini.find("[.ShellClassInfo]"), std::string::npos) << ini;
  EXPECT_NE(ini.find("IconFile=" + icon), std::string::npos) << ini;
  EXPECT_NE(ini.find("IconIndex=0"), std::string::npos) << ini;
  auto attrib = prefix_.Run({"attrib", desk_folder + "\\Desktop.ini"}, 60s);
  const std::string flags = attrib.out.substr(0, attrib.out.find("C:"));
  EXPECT_NE(flags.find('H'), std::string::npos) << attrib.out;
  EXPECT_NE(flags.find('S'), std::string::npos) << attrib.out;

  const std::set<std::string> removal = RemovalLines(ReadHostFile(folder.Host("Uninstall.DAT")));
  for (const std::string& line : {desk_folder + "\\Desktop.ini", "~" + desk_folder, icon,
                                  desk_folder + "\\First.lnk", desk_folder + "\\Second.lnk"})
    EXPECT_TRUE(removal.count(line)) << line;
  for (const std::string link : {"First", "Second"}) {
    auto values = ReadLink(prefix_, desk_folder + "\\" + link + ".lnk");
    ASSERT_FALSE(values.empty()) << link;
    EXPECT_EQ(values["target"], dir + "\\app.exe");
    EXPECT_EQ(values["show"], "1") << link;  // desktop shortcuts: never minimized or maximized
  }
}

// Pinning to the taskbar: Wine has no taskbar pins, so whether the shell
// pins cannot be seen; what can is that the installer asks for it on
// Windows 7 (and not on Windows 10), logs the answer, leaves no temporary
// link behind and lists the pinned copy for removal.
struct PinCase {
  const char* prefix;
  bool asked;
};

class TaskbarPinTest : public ::testing::TestWithParam<PinCase> {
 protected:
  void SetUp() override {
    tharness::RequirePrefix(prefix_);
    if (IsSkipped() || HasFatalFailure()) return;
    if (tharness::StubPath().empty() || tharness::BuilderPath().empty()) GTEST_SKIP() << "no stub or builder";
  }
  tharness::WinePrefix prefix_{GetParam().prefix};
};

void PrintTo(const PinCase& c, std::ostream* os) { *os << c.prefix; }

TEST_P(TaskbarPinTest, IsAskedForFromWindowsSevenUpToWindowsTen) {
  TestFolder folder(prefix_, TestName());
  const std::string name = TestName();
  Product product(name);
  product.Add("bin/app.exe", "a target");
  const std::string dir = folder.win();
  product.SetToml("[product]\nname = \"" + name + "\"\nversion = \"1.0\"\ninstall_dir = '" + dir +
                  "'\n\n[[files]]\nsource = '" + product.dir().string() + "/bin'\ninclude = '*'\n\n"
                  "[taskbar_pin]\ntarget = '\"%InstallDir%\\app.exe\" --pinned'\nname = 'Pinned <product>'\n\n"
                  "[options]\nalways_keep_log = true\n");
  const std::string setup = product.Build();
  ASSERT_FALSE(setup.empty());
  auto r = prefix_.Run({setup, "/silent"}, 180s);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 1) << r.err;

  const std::string log = ReadHostFile(folder.Host("Install.log"));
  const bool asked = log.find("Pin to taskbar(" + dir + "\\app.exe): ") != std::string::npos;
  EXPECT_EQ(asked, GetParam().asked) << log;
  // Wine has no pin verb (its shell would open the link, starting the
  // product): the decision is made and logged, the pin itself is skipped, so
  // no pinned copy is listed for removal. What Windows does with the verb
  // cannot be shown here.
  if (GetParam().asked) {
    EXPECT_NE(log.find("skipped, the system has no taskbar pinning"), std::string::npos) << log;
  }
  const std::set<std::string> removal = RemovalLines(ReadHostFile(folder.Host("Uninstall.DAT")));
  bool listed = false;
  for (const std::string& line : removal)
    listed = listed || line.ends_with("\\User Pinned\\TaskBar\\Pinned " + name + ".lnk");
  EXPECT_FALSE(listed);
  auto temp = prefix_.Run({"cmd", "/c", "if exist \"%TEMP%\\Pinned " + name + ".lnk\" echo left"}, 60s);
  EXPECT_EQ(temp.out.find("left"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Systems, TaskbarPinTest,
                         ::testing::Values(PinCase{"p32", true}, PinCase{"p32w10", false}));

}  // namespace
}  // namespace install_e2e
