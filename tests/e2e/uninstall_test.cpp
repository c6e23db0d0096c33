// The uninstaller end to end: a product installed with every step that
// exists, removed with the command its Uninstall key registers, leaves the
// prefix as it found it (the association it replaced and the user's own
// files included); the faults end with nothing lost; Wine's own list of
// installed programs removes it through its UninstallString.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/install_files_support.h"
#include "tests/harness/prefix_snapshot.h"
#include "tests/harness/prefix_test_support.h"
#include "tests/harness/wine_prefix.h"
#include "tests/harness/xvfb_display.h"

namespace install_e2e {
namespace {

using tharness::RegView;

// Exit codes the tests expect from an uninstallation: 0 removed, 2 the question answered No, 4
// refused before any change, 5 done except for some files. The setup program counts differently:
// Install() expects 1 for success.
constexpr int kUninstalled = 0, kCancelled = 2, kRefused = 4, kLeftovers = 5;
// Ends in a backslash because Key() appends the product name directly.
const std::string kUninstallRoot = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// runcmd.exe: runs the command line in TESS_COMMAND_LINE as it stands (the
// way the system's own list of programs starts an UninstallString) and ends
// with its exit code.
std::string CommandLineRunner() {
  // A static local, so the compiler runs once per test process and a failure is remembered too:
  // the empty string then makes SetUp skip each test. The process id in the folder name keeps test
  // processes running side by side from overwriting each other's helper.
  static std::string built = [] {
    const fs::path dir = fs::temp_directory_path() / ("tess-e2e-runcmd-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string source = (dir / "runcmd.c").string();
    const std::string exe = (dir / "runcmd.exe").string();
    // The helper's own failures end with 250, 251 or 252, apart from the uninstaller's 0, 2, 4 and
    // 5, so a broken start can't pass for a result. The line is copied into an array of its own
    // because CreateProcessW may write into the command line it is given.
    WriteHostFile(source,
                  "#include <windows.h>\n"
                  "int wmain(void) {\n"
                  "  static wchar_t line[32768];\n"
                  "  if (!GetEnvironmentVariableW(L\"TESS_COMMAND_LINE\", line, 32768)) return 250;\n"
                  "  STARTUPINFOW si = {sizeof si}; PROCESS_INFORMATION pi;\n"
                  "  if (!CreateProcessW(0, line, 0, 0, FALSE, 0, 0, 0, &si, &pi)) return 251;\n"
                  "  WaitForSingleObject(pi.hProcess, INFINITE);\n"
                  "  DWORD code = 252; GetExitCodeProcess(pi.hProcess, &code);\n"
                  "  return (int)code;\n"
                  "}\n");
    // The first compiler that ends with 0 wins; a missing one just moves on to the next. Both
    // build 32-bit programs, so one helper serves the 32-bit and the 64-bit prefix.
    for (const char* compiler : {"i686-w64-mingw32-gcc-posix", "i686-w64-mingw32-gcc"}) {
      // -municode is what makes wmain the entry point, and -static keeps the helper from needing
      // the compiler's runtime DLLs inside the prefix.
      if (tharness::RunHost({compiler, "-municode", "-static", "-O1", "-o", exe, source}, 120s).exit_code == 0)
        return exe;
    }
    return std::string();
  }();
  return built;
}

std::string Lower(std::string text) {
  // The cast matters: std::tolower is undefined for a negative value, which a plain char above 127
  // can be.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// One run of the suite: the Wine prefix to use and whether the product built for it declares
// itself 64-bit.
struct CycleCase {
  std::string prefix;
  bool product_64bit;
};

// googletest finds this by argument-dependent lookup and prints "p64-64bit" for a parameter where
// it would otherwise dump raw bytes.
void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.prefix << (c.product_64bit ? "-64bit" : "-32bit"); }

// Holds what the tests share: the names derived from the test's name, the product definition that
// uses nearly all of them, and helpers to install, run a registered command and inspect the
// prefix. A test creates its folder and cleanups first, then calls BuildProduct, Install and
// RunCommandLine in that order.
class UninstallTest : public ::testing::TestWithParam<CycleCase> {
 protected:
  // GetParam() already works here because googletest sets the parameter before it constructs the
  // fixture.
  UninstallTest() : prefix_(GetParam().prefix) {}

  void SetUp() override {
    tharness::RequirePrefix(prefix_);
    // A skip or fatal failure inside RequirePrefix only leaves that function, so it has to be
    // looked for here before anything is run in the prefix.
    if (IsSkipped() || HasFatalFailure()) return;
    if (tharness::StubPath().empty() || tharness::BuilderPath().empty()) GTEST_SKIP() << "no stub or builder";
    if (CommandLineRunner().empty()) GTEST_SKIP() << "no cross compiler for the command-line runner";
    name_ = "TessUn-" + TestName();
    // Short names for registry and association keys.
    tag_ = std::to_string(std::hash<std::string>{}(name_) % 100000) + (GetParam().product_64bit ? "w" : "n");
    // The folders are asked of the prefix itself, since they depend on its user name and Windows
    // layout. BatchesInTemp, Programs and DesktopLink build on them.
    app_data_ = Echo("%APPDATA%");
    profile_ = Echo("%USERPROFILE%");
    temp_ = Echo("%TEMP%");
  }

  std::string Echo(const std::string& variable) {
    // cmd expands the variable and echo ends the line with CR LF; both characters must go, or each
    // path built from the result would contain them.
    auto r = prefix_.Run({"cmd", "/c", "echo", variable}, 60s);
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }

  std::string Key() const { return kUninstallRoot + name_; }
  // The last part equals start_menu_folder in BuildProduct; the two must change together, or the
  // snapshots would watch the wrong folder.
  std::string Programs() const { return app_data_ + "\\Microsoft\\Windows\\Start Menu\\Programs\\" + name_; }
  std::string DesktopLink() const { return profile_ + "\\Desktop\\" + name_ + " App.lnk"; }
  std::string Extension() const { return ".tu" + tag_; }
  // Class names the product and the "other" programs register. The shared tag keeps them apart
  // from those of other tests in the same prefix, where HKEY_CLASSES_ROOT is common to all.
  std::string OwnClass() const { return "TessUn.Doc" + tag_; }
  std::string OtherClass() const { return "OtherApp.Doc" + tag_; }
  std::string OpenWithExtension() const { return ".tw" + tag_; }
  std::string OpenWithClass() const { return "OtherViewer.Doc" + tag_; }

  // Takes its arguments by value to wrap them: {"delete", key} becomes reg delete key /f, where /f
  // stops reg from asking. The exit code is ignored, so deleting a key that isn't there is fine.
  void Reg(std::vector<std::string> argv) {
    argv.insert(argv.begin(), "reg");
    argv.push_back("/f");
    prefix_.Run(argv, 60s);
  }

  // What another program registered before the product came.
  void RegisterOtherPrograms() {
    // This extension belongs to another class first, so the product's own association has to
    // replace a value that the uninstallation must put back.
    Reg({"add", "HKCR\\" + Extension(), "/ve", "/d", OtherClass()});
    Reg({"add", "HKCR\\" + OtherClass() + "\\shell\\open\\command", "/ve", "/d", "other.exe \"%1\""});
    Reg({"add", "HKCR\\" + OpenWithExtension(), "/ve", "/d", OpenWithClass()});
    // The default verb is stored explicitly, so the snapshot would show it if the product's added
    // verb "tessview" changed or removed it.
    Reg({"add", "HKCR\\" + OpenWithClass() + "\\shell", "/ve", "/d", "open"});
    Reg({"add", "HKCR\\" + OpenWithClass() + "\\shell\\open\\command", "/ve", "/d", "viewer.exe \"%1\""});
  }
  tharness::Cleanup OtherProgramsRemoval() {
    // The cleanup captures the fixture, so it has to be a local of the test body, which ends
    // before the fixture does. OwnClass() is in the list for tests that stop before the
    // uninstallation.
    return tharness::Cleanup([this] {
      for (const std::string& key : {Extension(), OtherClass(), OwnClass(), OpenWithExtension(), OpenWithClass()})
        Reg({"delete", "HKCR\\" + key});
    });
  }
  tharness::Cleanup KeysRemoval() {
    return tharness::Cleanup([this] {
      // A 32-bit product in a 64-bit prefix writes to the 32-bit view and a 64-bit one to the
      // 64-bit view as well, so both are cleared. Where a key isn't there reg just fails, and
      // nobody looks at its result.
      for (const char* view : {"/reg:32", "/reg:64"}) {
        prefix_.Run({"reg", "delete", Key(), view, "/f"}, 60s);
        prefix_.Run({"reg", "delete", "HKLM\\Software\\TessUn" + tag_, view, "/f"}, 60s);
        prefix_.Run({"reg", "delete", "HKCU\\Software\\TessUn" + tag_, view, "/f"}, 60s);
      }
      // The error_code overloads don't throw: after a good uninstallation these paths are already
      // gone, and a cleanup runs in a destructor.
      std::error_code ec;
      fs::remove(prefix_.HostPath(DesktopLink()), ec);
      fs::remove_all(prefix_.HostPath(Programs()), ec);
    });
  }

  tharness::SnapshotScope Scope(const TestFolder& folder) const {
    // The files and keys that BuildProduct's steps touch, in one list, so snapshots before and
    // after always compare the same places. The Environment key is there because
    // add_to_path_folder changes the system PATH. A step added to BuildProduct in a new place
    // needs its place added here, or its leftovers go unnoticed.
    return {{folder.win(), Programs(), DesktopLink()},
            {Key(), "HKLM\\Software\\TessUn" + tag_, "HKCU\\Software\\TessUn" + tag_, "HKCR\\" + Extension(),
             "HKCR\\" + OwnClass(), "HKCR\\" + OtherClass(), "HKCR\\" + OpenWithExtension(),
             "HKCR\\" + OpenWithClass(), "HKLM\\System\\CurrentControlSet\\Control\\Session Manager\\Environment"}};
  }

  // Every installation step there is, in a folder whose parent (the test's
  // folder) holds the user's own notes before the product comes.
  std::string BuildProduct(Product& product, const TestFolder& folder, const std::string& extra = "") {
    const std::string p = product.dir().string();
    product.Add("f/app.exe", "the program");
    product.Add("f/readme.txt", "read me");
    product.Add("f/lib/core.dll", Pattern(70000, 7));
    product.Add("f/lib/plugins/one.dll", "plugin");
    // Lands in the folder that also holds the user's mine.txt in the full cycle, so the
    // uninstaller has to remove this file and yet keep the folder.
    product.Add("f/notes/template.txt", "a template beside the user's notes");
    product.Add("d/uninstall-help.txt", "help for the uninstaller");
    std::filesystem::copy_file(tharness::SourceDir() + "/examples/hello/hello.ico", product.dir() / "app.ico",
                               fs::copy_options::overwrite_existing);
    const std::string ext = Extension();
    // Windows paths stand in single quotes, TOML's literal strings, where a backslash is no
    // escape. The C++ text 'data\\more' thus reaches the builder as data\more, and the removal
    // list lies in App\data\more\Uninstall.DAT, where the tests read it. The extra text comes
    // last, after a [[conditional_delete]] table, so it has to open a table of its own; a bare key
    // would join that one.
    product.SetToml(
        "[product]\nname = \"" + name_ + "\"\nversion = \"1.2\"\npublisher = \"Tessarine Tests\"\n" +
        (GetParam().product_64bit ? "bitness = \"64-bit\"\n" : "") + "install_dir = '" + folder.Win(install_) +
        "'\nadd_to_path_folder = 'lib'\nuninstall_subdir = 'data\\more'\nregistry_key = 'TessUn" + tag_ + "\\Product'\nstart_menu_folder = \"" +
        name_ + "\"\nicon = '" + p + "/app.ico'\nuninstaller_icon = '" + p + "/app.ico'\n\n" +
        "[registry]\ntext = '''\n"
        "\\HKLM\\Software\\TessUn" + tag_ + "\\Settings\n"
        "\\HKLM\\Software\\TessUn" + tag_ + "\\Settings,Path,1,%InstallDir%,3\n"
        "\\HKCU\\Software\\TessUn" + tag_ + "\\Settings\n"
        "\\HKCU\\Software\\TessUn" + tag_ + "\\Settings,Level,4,3,3\n"
        "\\HKAU\\Software\\TessUn" + tag_ + "\\Users\n"
        "\\HKAU\\Software\\TessUn" + tag_ + "\\Users,FirstRun,4,1,3\n"
        "'''\n\n"
        "[[registry.entry]]\nkey = 'HKLM\\Software\\TessUn" + tag_ + "\\Product'\nname = \"Version\"\ndata = \"1.2\"\n\n"
        "[[files]]\nsource = '" + p + "/f'\ninclude = '**'\n\n"
        "[[files]]\nsource = '" + p + "/d'\ninclude = '*'\nto_uninstall_folder = true\n\n"
        "[[shortcuts]]\ntarget = '%InstallDir%\\app.exe'\nname = \"" + name_ + " App\"\ndesktop = true\n\n"
        "[[shortcuts]]\ntarget = '%InstallDir%\\readme.txt'\nname = 'Docs\\Read me'\n\n"
        "[[associations]]\nextension = \"" + ext + "\"\nclass = \"" + OwnClass() +
        "\"\ndescription = \"Test document\"\ncommand = '\"%InstallDir%\\app.exe\" \"%1\"'\n"
        "icon = '%InstallDir%\\app.exe,0'\n\n"
        "[[associations]]\ntype = 2\nextension = \"" + OpenWithExtension() + "\"\nclass = \"!Unused" + tag_ +
        "\"\nverb = \"tessview\"\ncommand = '\"%InstallDir%\\app.exe\" /view \"%1\"'\n\n"
        "[[conditional_delete]]\npath = '%InstallDir%\\*.cache'\nwhen_uninstalling = true\n" + extra);
    return product.Build();
  }

  tharness::RunResult RunCommandLine(const std::string& command_line,
                                     const std::map<std::string, std::string>& env = {}) {
    std::map<std::string, std::string> all = env;
    // The command travels in the environment, so its own quotes reach CreateProcessW untouched and
    // not re-quoted by the layers that start the runner.
    all["TESS_COMMAND_LINE"] = command_line;
    // Unless the test names a display there is none, so no window can appear and wait for a click.
    // A caller that wants an answer other than No must pass its own DISPLAY.
    if (!all.count("DISPLAY")) all["DISPLAY"] = "";
    auto r = prefix_.Run({CommandLineRunner()}, 180s, all);
    EXPECT_FALSE(r.timed_out) << command_line;
    return r;
  }

  // The registered command: QuietUninstallString (automatic) or UninstallString.
  std::string Registered(const char* value) {
    // Read from the 32-bit view for the 64-bit product too. A missing value comes back as an empty
    // string, the same as an empty one.
    const auto v = prefix_.QueryValue(Key(), value, RegView::k32);
    return v ? v->data : std::string();
  }

  void Install(const std::string& setup) {
    const auto r = prefix_.Run({setup, "/silent"}, 180s);
    // The start of the error output is attached so a failed installation explains itself in the
    // test log.
    ASSERT_EQ(r.exit_code, 1) << r.err.substr(0, 2000);
    ASSERT_TRUE(prefix_.KeyExists(Key(), RegView::k32));
  }

  std::vector<std::string> BatchesInTemp() {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(prefix_.HostPath(temp_), ec)) {
      const std::string n = e.path().filename().string();
      // rfind with position 0 is a prefix test: it accepts delunins.bat and any name that
      // continues differently after "delunins". Links count as well, since only the name is looked
      // at.
      if (n.rfind("delunins", 0) == 0) found.push_back(n);
    }
    return found;
  }

  tharness::WinePrefix prefix_;
  // name_ is the product's name and key; tag_ is a hash of it below 100000 plus "w" for a 64-bit
  // or "n" for a 32-bit product. A hash ending in 04711 with a 32-bit product gives the extension
  // ".tu4711n".
  std::string name_, tag_, app_data_, profile_, temp_;
  std::string install_ = "App";  // the installation folder, in the test's folder
};

TEST_P(UninstallTest, FullCycleLeavesThePrefixAsItWas) {
  TestFolder folder(prefix_, TestName());
  // Locals end in reverse order, so the registry and link cleanups run while the test's folder
  // still exists, and the folder goes last. This holds when an ASSERT leaves the test early too.
  tharness::Cleanup keys = KeysRemoval();
  tharness::Cleanup others = OtherProgramsRemoval();
  const PendingOperationsRestored pending(prefix_);
  Product product(TestName());
  const std::string setup = BuildProduct(product, folder);
  ASSERT_FALSE(setup.empty());
  RegisterOtherPrograms();
  // Made before the snapshot: App and App\notes then belong to the state to restore, and an
  // uninstaller that removed them would show up as a difference.
  fs::create_directories(folder.Host("App\\notes"));
  WriteHostFile(folder.Host("App\\notes\\mine.txt"), "the user's own notes");
  const tharness::PrefixSnapshot before = TakeSnapshot(prefix_, Scope(folder));

  Install(setup);
  // The installation did reach every place the snapshot covers.
  const std::string changed = SnapshotDifference(before, TakeSnapshot(prefix_, Scope(folder)));
  // Without this check an installation that did nothing would pass the final comparison. Each
  // fragment stands for one kind of step: files, the uninstaller, both links, the association, the
  // per-user values, PATH and the product's key. The last one also checks the registry view, "[64
  // HKLM" for a 64-bit product and "[32 HKLM" otherwise. Both sides are lowered because case may
  // differ.
  for (const std::string& expected : {std::string("app/lib/plugins/one.dll"), std::string("app/data/more/uninstall.exe"),
                                      std::string("docs/read me.lnk"), std::string("app.lnk"),
                                      "[32 HKCR\\" + Extension() + "]", std::string("\"FirstRun\"=dword:00000001"), std::string("\\app\\lib"),
                                      std::string(GetParam().product_64bit ? "[64 HKLM" : "[32 HKLM") + "\\Software\\TessUn" + tag_}) {
    EXPECT_NE(Lower(changed).find(Lower(expected)), std::string::npos)
        << expected << "\n" << changed;
  }
  // No file list names this one; only the '*.cache' rule with when_uninstalling removes it. If the
  // rule didn't run, the file would show in the final comparison.
  WriteHostFile(folder.Host("App\\run.cache"), "made by the running program");
  // A replacement an earlier run left for the next restart: the file it
  // would put back is the product's, so it goes when the file goes.
  WriteHostFile(folder.Host("App\\app.exe.new"), "a newer program");
  std::vector<std::string> operations = PendingOperations(prefix_);
  operations.push_back("\\??\\" + folder.Win("App\\app.exe.new"));
  operations.push_back("!\\??\\" + folder.Win("App\\app.exe"));
  SetPendingOperations(prefix_, operations);

  const std::string command = Registered("QuietUninstallString");
  ASSERT_FALSE(command.empty());
  const auto r = RunCommandLine(command);
  EXPECT_EQ(r.exit_code, kUninstalled) << r.err.substr(0, 3000);
  // One search covers both halves of the pair, because "app.exe" is also the beginning of
  // "app.exe.new".
  for (const std::string& entry : PendingOperations(prefix_))
    EXPECT_EQ(Lower(entry).find(Lower(folder.Win("App\\app.exe"))), std::string::npos) << entry;
  EXPECT_EQ(SnapshotDifference(before, TakeSnapshot(prefix_, Scope(folder))), "");
  // The content is read as well, so a file that was deleted and made anew wouldn't pass.
  EXPECT_EQ(ReadHostFile(folder.Host("App\\notes\\mine.txt")), "the user's own notes");
  // The temporary folder isn't in Scope(), so a self-removal batch left behind has to be looked
  // for separately.
  EXPECT_TRUE(BatchesInTemp().empty());
}

TEST_P(UninstallTest, FaultsEndWithNothingLost) {
  TestFolder folder(prefix_, TestName());
  tharness::Cleanup keys = KeysRemoval();
  tharness::Cleanup others = OtherProgramsRemoval();
  const PendingOperationsRestored pending(prefix_);
  const std::string locker = LockerProgram();
  if (locker.empty()) GTEST_SKIP() << "no cross compiler for the locking helper";
  Product product(TestName());
  // This added rule lacks when_uninstalling, so it acts during the installation: old.stale,
  // written below before Install, has to be gone right after it.
  const std::string setup = BuildProduct(product, folder,
                                         "\n[[conditional_delete]]\npath = '%InstallDir%\\*.stale'\n");
  ASSERT_FALSE(setup.empty());
  RegisterOtherPrograms();
  fs::create_directories(folder.Host("App"));
  WriteHostFile(folder.Host("App\\old.stale"), "left by an old version");

  // A name nobody installed, then a key without InstallLocation: refused, nothing changed.
  {
    const auto r = RunCommandLine("\"" + tharness::StubPath() + "\" /a /u:\"" + name_ + "-none\"");
    EXPECT_EQ(r.exit_code, kRefused);
    EXPECT_NE(r.err.find("No product named '" + name_ + "-none' is installed."), std::string::npos) << r.err;
  }
  Install(setup);
  EXPECT_FALSE(fs::exists(folder.Host("App\\old.stale"))) << "the installation's rule did not run";
  // The state the cancelled run must leave untouched. It is taken before InstallLocation is
  // deleted, so the later comparison also shows that the value was put back as it was.
  const tharness::PrefixSnapshot installed = TakeSnapshot(prefix_, Scope(folder));
  {
    // Saved before the deletion; afterwards nothing in the registry could tell it.
    const std::string location = Registered("InstallLocation");
    Reg({"delete", Key(), "/v", "InstallLocation", "/reg:32"});
    const auto r = RunCommandLine(Registered("QuietUninstallString"));
    EXPECT_EQ(r.exit_code, kRefused);
    EXPECT_NE(r.err.find("The uninstall information for " + name_ + " is corrupt."), std::string::npos) << r.err;
    // Without /t reg writes a plain string. The later runs need this value, or they would be
    // refused as well.
    Reg({"add", Key(), "/v", "InstallLocation", "/d", location, "/reg:32"});
  }
  // No at the confirmation (with no display the question cannot be shown,
  // which answers No): cancelled, and everything stays.
  {
    const auto r = RunCommandLine(Registered("UninstallString"));
    EXPECT_EQ(r.exit_code, kCancelled) << r.err;
    EXPECT_EQ(SnapshotDifference(installed, TakeSnapshot(prefix_, Scope(folder))), "");
  }

  // A file held open and a folder holding the user's own file.
  WriteHostFile(folder.Host("App\\lib\\plugins\\my-plugin.dll"), "the user's own plugin");
  // The helper keeps core.dll open until a file appears at this path, which the cleanup below
  // writes.
  const std::string release = folder.Win("release");
  // Run returns only when the helper ends, so it needs a thread of its own while the uninstaller
  // works.
  std::thread hold([&] { prefix_.Run({locker, release, folder.Win("App\\lib\\core.dll")}, 120s); });
  // Declared after the thread so that it runs before the thread object is destroyed; destroying a
  // std::thread that is still joinable ends the whole process. The release file must come before
  // the join, or the join would wait for the helper's time limit.
  tharness::Cleanup join([&] {
    WriteHostFile(prefix_.HostPath(release), "");
    hold.join();
  });
  // Waits for the helper's sign that the file is held, at most 400 times 50 ms, 20 seconds.
  // Starting earlier could let the uninstaller delete core.dll before it is locked.
  for (int i = 0; i < 400 && !fs::exists(folder.Host("App\\lib\\core.dll.locked")); ++i) std::this_thread::sleep_for(50ms);
  const auto first = RunCommandLine(Registered("QuietUninstallString"));
  EXPECT_EQ(first.exit_code, kLeftovers) << first.err;
  EXPECT_NE(first.err.find(folder.Win("App\\lib\\core.dll")), std::string::npos) << "not in the error summary\n"
                                                                                 << first.err;
  // The key has to survive a partial removal, because the second run is started through the
  // command registered in it.
  EXPECT_TRUE(prefix_.KeyExists(Key(), RegView::k32));
  const std::string dat = ReadHostFile(folder.Host("App\\data\\more\\Uninstall.DAT"));
  // The list is rewritten to hold just what is left to delete, so the second run tries core.dll
  // again and nothing that is already gone.
  EXPECT_EQ(RemovalLines(dat), (std::set<std::string>{folder.Win("App\\lib\\core.dll")}));
  EXPECT_EQ(ReadHostFile(folder.Host("App\\lib\\plugins\\my-plugin.dll")), "the user's own plugin");
  EXPECT_FALSE(fs::exists(folder.Host("App\\app.exe")));
  EXPECT_FALSE(fs::exists(prefix_.HostPath(DesktopLink())));
  EXPECT_FALSE(prefix_.KeyExists("HKCR\\" + OwnClass()));
  // The other program's class must still be there after the product's own class is removed, or the
  // restored extension would point at nothing.
  EXPECT_TRUE(prefix_.KeyExists("HKCR\\" + OtherClass() + "\\shell\\open\\command"));

  join.Now();
  // The same command again, now with the file free: it finishes from the shortened list and
  // removes the key, the list and the uninstaller's own folder.
  const auto second = RunCommandLine(Registered("QuietUninstallString"));
  EXPECT_EQ(second.exit_code, kUninstalled) << second.err;
  EXPECT_FALSE(prefix_.KeyExists(Key(), RegView::k32));
  EXPECT_FALSE(fs::exists(folder.Host("App\\lib\\core.dll")));
  EXPECT_FALSE(fs::exists(folder.Host("App\\data")));
  // The user's file keeps its folders; the batch's rd leaves them.
  EXPECT_EQ(ReadHostFile(folder.Host("App\\lib\\plugins\\my-plugin.dll")), "the user's own plugin");
  EXPECT_TRUE(BatchesInTemp().empty());
}

// Folders the installation made above the installation folder (the maker's
// folder, the test's own folder) go with it when nothing else is in them;
// one where another product put its folder meanwhile stays with that folder.
TEST_P(UninstallTest, FoldersMadeAboveTheInstallationGoUnlessTheyHoldMore) {
  TestFolder folder(prefix_, TestName());
  tharness::Cleanup keys = KeysRemoval();
  tharness::Cleanup others = OtherProgramsRemoval();
  const PendingOperationsRestored pending(prefix_);
  // Has to be set before BuildProduct, which writes it into the product's install_dir. The two
  // folders above App don't exist yet, so the installation has to make them.
  install_ = "Maker\\Suite\\App";
  Product product(TestName());
  const std::string setup = BuildProduct(product, folder);
  ASSERT_FALSE(setup.empty());
  // The test's folder too did not exist before the installation.
  const std::string base = Lower("tesstest/" + TestName());
  struct Case {
    const char* name;
    int installations;                  // a second one finds the folders there, made by the first
    std::string other_product;          // a file another product puts into the maker's folder
    std::vector<std::string> afterwards;  // what the snapshot compare shows then
  };
  // The first case leaves no difference at all. In the second the line for the absent test folder
  // goes and four lines come: the test's folder, maker, maker/other and other.exe. Suite and App
  // are not among them, so they were removed although Maker stayed.
  const Case cases[] = {
      {"installed twice", 2, "", {}},
      {"beside another product", 1, "Maker\\Other\\other.exe",
       {"- " + Lower(folder.win()), "+ " + base, "+ " + base + "/maker", "+ " + base + "/maker/other",
        "+ " + base + "/maker/other/other.exe"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const tharness::PrefixSnapshot before = TakeSnapshot(prefix_, Scope(folder));
    for (int i = 0; i < c.installations; ++i) Install(setup);
    const std::string dat = ReadHostFile(folder.Host(install_ + "\\data\\more\\Uninstall.DAT"));
    // A "~" line in the list names a folder the installation made. The line end is part of the
    // search, so "~...\Maker" isn't found inside "~...\Maker\Suite". After a second installation
    // the folders already existed, yet they must still be listed, or they would stay behind.
    for (const std::string& listed : {folder.win(), folder.Win("Maker"), folder.Win("Maker\\Suite")})
      EXPECT_NE(dat.find("~" + listed + "\r\n"), std::string::npos) << listed << "\n" << dat;
    if (!c.other_product.empty()) {
      fs::create_directories(fs::path(folder.Host(c.other_product)).parent_path());
      WriteHostFile(folder.Host(c.other_product), "another");
    }
    const auto r = RunCommandLine(Registered("QuietUninstallString"));
    EXPECT_EQ(r.exit_code, kUninstalled) << r.err.substr(0, 3000);
    const std::string difference = SnapshotDifference(before, TakeSnapshot(prefix_, Scope(folder)));
    std::vector<std::string> shown;
    std::istringstream lines(difference);
    // Cuts the details in brackets after each path. A line without " (" is kept whole, since
    // substr accepts npos as a length.
    for (std::string line; std::getline(lines, line);) shown.push_back(line.substr(0, line.find(" (")));
    EXPECT_EQ(shown, c.afterwards) << difference;
    if (!c.other_product.empty()) {
      EXPECT_EQ(ReadHostFile(folder.Host(c.other_product)), "another");
    }
    std::error_code ec;
    // The next case takes its own snapshot and expects the test's folder to be absent, so whatever
    // this one left has to go first.
    fs::remove_all(folder.host(), ec);
  }
}

// The tree deletion (flag 0x400 of the stored flags) and the self-removal
// batch never act through a link: a link inside the installation folder to a
// folder outside never takes that folder's content with it, nor the folder
// itself when it is empty (Wine makes no junctions; it shows host links as
// reparse points), and a link planted where the batch goes is left alone for
// a file of a new name.
TEST_P(UninstallTest, TreeDeletionAndTheBatchNeverFollowLinks) {
  TestFolder folder(prefix_, TestName());
  tharness::Cleanup keys = KeysRemoval();
  tharness::Cleanup others = OtherProgramsRemoval();
  const PendingOperationsRestored pending(prefix_);
  Product product(TestName());
  const std::string setup = BuildProduct(product, folder);
  ASSERT_FALSE(setup.empty());
  Install(setup);
  fs::create_directories(folder.Host("Outside\\deep"));
  WriteHostFile(folder.Host("Outside\\keep.txt"), "outside");
  WriteHostFile(folder.Host("Outside\\deep\\keep2.txt"), "outside too");
  fs::create_directories(folder.Host("EmptyOutside"));
  // Both links are made after the installation, so no list names them and only the deletion of the
  // whole tree meets them. One target has content and one is empty, because removing an empty
  // folder through a link succeeds where a filled one would refuse.
  fs::create_directory_symlink(folder.Host("Outside"), folder.Host("App\\lib\\linked"));
  fs::create_directory_symlink(folder.Host("EmptyOutside"), folder.Host("App\\lib\\linked-empty"));
  // The value is decimal text, and just one bit is added so the other flags stay: 3 would become 3
  // | 1024 = 1027. An absent value counts as 0.
  const uint64_t flags = std::strtoull(Registered("ProductFlags").c_str(), nullptr, 10) | 0x400;
  Reg({"add", Key(), "/v", "ProductFlags", "/d", std::to_string(flags), "/reg:32"});
  const std::string planted_target = folder.Host("planted-target.bat");
  WriteHostFile(planted_target, "echo planted\r\n");
  const std::string planted = prefix_.HostPath(temp_ + "\\delunins.bat");
  std::error_code ec;
  // Creating a link fails when the name is taken, so a batch or link from an earlier run is
  // cleared first.
  fs::remove(planted, ec);
  fs::create_symlink(planted_target, planted);
  // The link lies in the prefix's temporary folder, outside the test's own, so nothing else would
  // clear it. Removing it leaves its target alone.
  tharness::Cleanup unplant([&] { fs::remove(planted, ec); });

  const auto r = RunCommandLine(Registered("QuietUninstallString"));
  EXPECT_EQ(r.exit_code, kUninstalled) << r.err;
  EXPECT_EQ(ReadHostFile(folder.Host("Outside\\keep.txt")), "outside");
  EXPECT_EQ(ReadHostFile(folder.Host("Outside\\deep\\keep2.txt")), "outside too");
  EXPECT_TRUE(fs::is_directory(folder.Host("EmptyOutside")));
  EXPECT_FALSE(fs::exists(folder.Host("App\\app.exe")));
  // symlink_status looks at the link itself; plain status would follow it and report the target.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(planted)));
  EXPECT_EQ(ReadHostFile(planted_target), "echo planted\r\n");
  // Exactly one name is expected, the planted link. A second would be the uninstaller's batch,
  // which has to delete itself after its work.
  EXPECT_EQ(BatchesInTemp(), std::vector<std::string>{"delunins.bat"}) << "the batch under its own name is not gone";
}

// An X server of the test's own (Xvfb picks a free display) and a helper
// that answers every box shown there with its default button, as a user
// pressing Enter would.
class PrivateDisplay {
 public:
  PrivateDisplay() = default;
  // The thread uses this object and its server, so it must have ended before the members are
  // destroyed.
  ~PrivateDisplay() { Stop(); }
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;
  const std::string& display() const { return server_.name(); }

  void AnswerWithDefaults() {
    // Set before the thread starts, since the loop tests it first and would otherwise end at once.
    answering_ = true;
    answerer_ = std::thread([this] {
      while (answering_) {
        // The pattern "." matches every visible window with a title. xdotool prints one window id
        // per line, and each gets the Return key; no window means no ids and another look after
        // the pause.
        const auto found = tharness::RunHost({"xdotool", "search", "--onlyvisible", "--name", "."}, 10s,
                                             {{"DISPLAY", display()}});
        std::istringstream ids(found.out);
        std::string id;
        while (ids >> id) tharness::RunHost({"xdotool", "key", "--window", id, "Return"}, 10s, {{"DISPLAY", display()}});
        std::this_thread::sleep_for(300ms);
      }
    });
  }
  void Stop() {
    // The flag first, then the join, which waits for the round in progress. The joinable test
    // makes a second call harmless: the test stops the helper itself and the destructor calls this
    // again.
    answering_ = false;
    if (answerer_.joinable()) answerer_.join();
  }

 private:
  tharness::XvfbDisplay server_;
  // Atomic because the test's thread clears it while the answering thread reads it.
  std::atomic<bool> answering_{false};
  std::thread answerer_;
};

// Wine's own list of installed programs: it shows the product and, asked to
// remove it, runs the registered UninstallString; the question is answered
// Yes, and the product leaves the list.
TEST_P(UninstallTest, WinesListOfProgramsRemovesTheProduct) {
  TestFolder folder(prefix_, TestName());
  tharness::Cleanup keys = KeysRemoval();
  tharness::Cleanup others = OtherProgramsRemoval();
  const PendingOperationsRestored pending(prefix_);
  Product product(TestName());
  const std::string setup = BuildProduct(product, folder);
  ASSERT_FALSE(setup.empty());
  Install(setup);
  EXPECT_NE(prefix_.Run({"uninstaller", "--list"}, 60s).out.find(name_), std::string::npos);

  PrivateDisplay display;
  // Skipping here still runs the cleanups above, so the product just installed doesn't stay in the
  // prefix.
  if (display.display().empty()) GTEST_SKIP() << "no Xvfb";
  display.AnswerWithDefaults();
  // A desktop of its own: the prefix's default desktop belongs to whichever
  // program made it first, often one without a display, and then the
  // question could not be shown (which answers No).
  const std::string desktop = "/desktop=TessUn" + std::to_string(getpid()) + tag_ + ",1024x768";
  // explorer opens the named desktop and starts the rest of the line in it. Process id and tag
  // make the name new, so an existing desktop isn't reused.
  const auto r =
      prefix_.Run({"explorer", desktop, "uninstaller", "--remove", name_}, 180s, {{"DISPLAY", display.display()}});
  display.Stop();
  EXPECT_FALSE(r.timed_out);
  // The exit code says nothing reliable here, as it comes from explorer and not from the
  // uninstaller; the missing key, folder and list entry are what count.
  EXPECT_FALSE(prefix_.KeyExists(Key(), RegView::k32)) << r.out << r.err;
  EXPECT_FALSE(fs::exists(folder.Host("App")));
  EXPECT_EQ(prefix_.Run({"uninstaller", "--list"}, 60s).out.find(name_), std::string::npos);
}

// The components of a product (a COM server and a type library counted as
// shared files, a font, and a shared library whose count another product
// had raised) are gone from the system afterwards, while the other
// product's library keeps its file and its own count.
TEST_P(UninstallTest, ComponentsAreRemovedAndAnotherProductsCountIsKept) {
  if (GetParam().product_64bit) GTEST_SKIP() << "the test components are 32-bit";
  const char* env = std::getenv("TESSARINE_COMPONENTS");
  // The variable wins when it is set and not empty; otherwise the path compiled into the test is
  // used.
  const std::string c = env && *env ? env : TESSARINE_DEFAULT_COMPONENTS;
  if (!fs::exists(c + "/component_check.exe")) {
    // On the build server missing components are an error, so this test can't silently drop out
    // there; on a developer's machine it is skipped.
    if (tharness::OnCi()) FAIL() << "the cross build made no test components in " << c;
    GTEST_SKIP() << "no test components in " << c;
  }
  TestFolder folder(prefix_, TestName());
  tharness::Cleanup keys = KeysRemoval();
  const std::string counts = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
  const std::string fonts = "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
  const std::string lib = folder.Win("App\\lib");
  // These full Windows paths serve twice: as files, and as the value names under SharedDLLs where
  // their counts are kept.
  const std::string server = lib + "\\test_server.dll", library = lib + "\\test_library.tlb";
  const std::string common = folder.Win("Common\\both.dll");
  const std::string font_title = "Tess Cycle Font " + std::to_string(getpid());
  // Runs the checking program and returns its exit code; 0 means the component was found working.
  auto check = [&](std::initializer_list<std::string> args) {
    std::vector<std::string> argv = {c + "/component_check.exe"};
    argv.insert(argv.end(), args);
    return prefix_.Run(argv, 60s).exit_code;
  };
  auto value = [&](const std::string& key, const std::string& name) {
    const auto v = prefix_.QueryValue(key, name, RegView::k32);
    return v ? v->data : std::string("<none>");
  };
  // Declared after the folder, so it runs before the folder is removed: regsvr32 has to load the
  // DLL to unregister it. After a good uninstallation these commands find nothing, and their
  // results are ignored.
  tharness::Cleanup undo([&] {
    prefix_.Run({"regsvr32", "/s", "/u", server}, 60s);
    check({"untlb", library});
    for (const std::string& path : {server, library, common})
      prefix_.Run({"reg", "delete", counts, "/v", path, "/reg:32", "/f"}, 60s);
    prefix_.Run({"reg", "delete", fonts, "/v", font_title, "/reg:32", "/f"}, 60s);
  });
  // Another product installed the shared library first and counted it.
  fs::create_directories(folder.Host("Common"));
  WriteHostFile(folder.Host("Common\\both.dll"), "a library two products share");
  // A count of 1 stands for the other product. The installation must raise it to 2 and the
  // uninstallation bring it back to 1, which keeps the file.
  Reg({"add", counts, "/v", common, "/t", "REG_DWORD", "/d", "1", "/reg:32"});

  Product product(TestName());
  product.Add("common/both.dll", "a library two products share");
  // Builds one [[files]] table, with the kind deciding how the file is registered. The last
  // argument carries whole lines, so the font can add its title to the destination.
  auto entry = [](const std::string& source, const std::string& file, const std::string& kind,
                  const std::string& rest) {
    return "[[files]]\nsource = '" + source + "'\ninclude = '" + file + "'\nkind = '" + kind + "'\n" + rest + "\n";
  };
  product.SetToml("[product]\nname = \"" + name_ + "\"\nversion = \"1.0\"\ninstall_dir = '" + folder.Win("App") +
                  "'\n\n" + entry(c, "test_server.dll", "com-server", "destination = '" + lib + "\\'") +
                  entry(c, "test_library.tlb", "type-library", "destination = '" + lib + "\\'") +
                  entry(product.dir().string() + "/common", "both.dll", "shared",
                        "destination = '" + folder.Win("Common") + "\\'") +
                  entry(c, "test_font.ttf", "font",
                        "destination = '" + folder.Win("App\\fonts") + "\\'\ntitle = '" + font_title + "'"));
  const std::string setup = product.Build();
  ASSERT_FALSE(setup.empty());
  Install(setup);
  // Proves the checks can succeed at all; without it the "not 0" checks after the removal would
  // pass even if nothing had ever been registered.
  ASSERT_EQ(check({"com"}), 0) << "the class is not registered after the installation";
  ASSERT_EQ(check({"font", "TessTestFnt"}), 0);
  EXPECT_EQ(value(counts, common), "0x2");

  const auto r = RunCommandLine(Registered("QuietUninstallString"));
  EXPECT_EQ(r.exit_code, kUninstalled) << r.err.substr(0, 3000);
  EXPECT_NE(check({"com"}), 0) << "the class can still be created";
  EXPECT_NE(check({"tlb"}), 0) << "the type library still loads from the registry";
  EXPECT_NE(check({"font", "TessTestFnt"}), 0) << "the font is still enumerated";
  EXPECT_EQ(value(fonts, font_title), "<none>");
  // The product was the only user of these two, so their counts fall from 1 to 0, and both the
  // count value and the file have to go.
  for (const std::string& path : {server, library}) {
    EXPECT_EQ(value(counts, path), "<none>") << path;
    EXPECT_FALSE(prefix_.FileExists(path)) << path;
  }
  EXPECT_EQ(value(counts, common), "0x1") << "the other product's count";
  EXPECT_EQ(ReadHostFile(folder.Host("Common\\both.dll")), "a library two products share");
  EXPECT_FALSE(prefix_.KeyExists(Key(), RegView::k32));
}

// A 64-bit product appears only with the 64-bit prefix, since a 32-bit one can't run 64-bit
// programs.
INSTANTIATE_TEST_SUITE_P(Prefixes, UninstallTest,
                         ::testing::Values(CycleCase{"p32", false}, CycleCase{"p64", false}, CycleCase{"p64", true}),
                         [](const auto& info) {
                           // Gives names such as p64Product64. googletest allows only letters,
                           // digits and underscores in them, so the dashed text from PrintTo can't
                           // serve here.
                           return info.param.prefix + (info.param.product_64bit ? "Product64" : "Product32");
                         });

}  // namespace
}  // namespace install_e2e
