// Silent installations of products built with the builder: what lands on
// disk, the overwrite rules on prepared files, restart replacement of locked
// files, pruning of pending restart operations, damaged archives and the
// previous installation's folder.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "format/checksum.h"
#include "format/version.h"
#include "tests/e2e/install_files_support.h"
#include "tests/e2e/shortcut_support.h"
#include "tests/harness/prefix_test_support.h"
#include "tests/harness/setup_file.h"
#include "tests/harness/wine_prefix.h"

namespace install_e2e {
namespace {

// Each test writes source files with fixed dates, describes them in a TOML project, builds a setup
// and runs it in the 32-bit prefix. Header and FilesEntry compose the project, Install runs the
// setup, and the checks read the installed files, Install.log, Uninstall.DAT and the pending
// restart list from the host side. Where existing files matter, they are prepared after TestFolder
// has emptied the folder and before Install. The exit code tells the outcome: 1 completed, 5
// completed with errors, 3 stopped by a damaged archive.
constexpr int64_t kBaseTime = 1600000000;  // 2020-09-13 12:26:40 UTC

// An applet is registered under its class id.
constexpr char kAppletClass[] = "{7E1D2C3B-4A59-4687-9C0B-1D2E3F405162}";
// The keys are needed twice: to delete them after the test and to predict their lines in the
// removal list.
std::vector<std::string> AppletKeys() {
  return {std::string("HKLM\\Software\\Classes\\CLSID\\") + kAppletClass,
          std::string("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ControlPanel\\NameSpace\\") +
              kAppletClass};
}

class InstallFilesTest : public ProductInstallTest {
 protected:

  tharness::RunResult Install(const std::string& setup, const std::string& mode = "/silent",
                              std::map<std::string, std::string> env = {}) {
    // env is added for this run alone, for instance a time zone. The timeout is checked with
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    auto r = prefix_.Run({setup, mode}, 180s, env);
    EXPECT_FALSE(r.timed_out);
    return r;
  }

  // A missing log reads as an empty string, so a search for an expected line then fails.
  std::string Log(const TestFolder& folder) { return ReadHostFile(folder.Host("Install.log")); }

};

// The product header of every test: installed into the test's own folder,
// Install.log kept also after a run without errors.
std::string Header(const TestFolder& folder, const std::string& extra_product = {},
                   const std::string& extra_options = {}) {
  // TOML keys belong to the last table header before them, so extra_product has to stand before
  // [options] and extra_options after it. The product is named after the test even when folder has
  // another name.
  return "[product]\nname = \"" + TestName() + "\"\nversion = \"1.0\"\ninstall_dir = '" + folder.win() + "'\n" +
         extra_product + "\n[options]\nalways_keep_log = true\n" + extra_options + "\n";
}

// extra holds further TOML lines of the same entry, such as its kind or destination, and must come
// before the next header.
std::string FilesEntry(const std::string& source, const std::string& include, const std::string& extra = {}) {
  return "[[files]]\nsource = '" + source + "'\ninclude = '" + include + "'\n" + extra + "\n";
}

struct Expected {
  std::string source;   // host path of the source file
  std::string target;   // Windows path of the destination
  // Whether Uninstall.DAT must list the file; false for the shared, system and permanent ones.
  bool removable = false;
};

TEST_F(InstallFilesTest, ProductOfManyFilesInstallsByteIdenticalWithDatesAndRemovalList) {
  TestFolder folder(prefix_, TestName());
  const std::string shared = folder.win() + "-shared";
  // Used for its constructor and destructor: the shared files go to a folder beside the test's
  // own, which has to be emptied before and after as well.
  TestFolder shared_folder(prefix_, TestName() + "-shared");
  Product product(TestName());
  std::vector<Expected> expected;
  // Writes a source file and records what is expected of it in one step, so the two cannot drift
  // apart.
  auto add = [&](const std::string& rel, const std::string& content, int64_t mtime, const std::string& target,
                 bool removable) {
    expected.push_back({product.Add(rel, content, mtime).string(), target, removable});
  };

  // Every fourth file goes to the top folder, the others into nested ones: i = 38 gives
  // d3/e3/f38.dat with 38 * 37 = 1406 bytes. i = 0 gives an empty file. Steps of 3601 seconds
  // produce odd as well as even seconds, so dates rounded to two seconds would be noticed.
  for (int i = 0; i < 320; ++i) {
    const std::string name = i % 4 == 0 ? "top" + std::to_string(i) + ".txt"
                                        : "d" + std::to_string(i % 7) + "/e" + std::to_string(i % 5) + "/f" +
                                              std::to_string(i) + ".dat";
    std::string win = name;
    for (char& c : win) c = c == '/' ? '\\' : c;
    add("prod/" + name, Pattern(size_t(i * 37 % 5000), uint32_t(i)), kBaseTime + i * 3601, folder.Win(win), true);
  }
  add("prod/empty.bin", "", kBaseTime, folder.Win("empty.bin"), true);
  // At a block size of 65536 this file alone is longer than 22 blocks, so its record has to be put
  // together from many of them.
  add("prod/big/large.bin", Pattern(1500000, 99), kBaseTime + 7, folder.Win("big\\large.bin"), true);
  add("startup/run.exe", Pattern(900, 1), kBaseTime + 11, folder.Win("run.exe"), true);
  add("newer/n.dll", Pattern(700, 2), kBaseTime + 13, folder.Win("n.dll"), true);
  add("drv/d.inf", "[Version]\r\n", kBaseTime + 15, folder.Win("d.inf"), true);
  add("cpl/a.cpl", Pattern(300, 3), kBaseTime + 17, folder.Win("a.cpl"), true);
  add("shared/s.dll", Pattern(400, 4), kBaseTime + 19, shared + "\\s.dll", false);
  add("shared/sub/t.dll", Pattern(400, 5), kBaseTime + 21, shared + "\\sub\\t.dll", false);
  add("renamed/orig.txt", "renamed", kBaseTime + 23, folder.Win("renamed2.txt"), true);
  add("explicit/e.txt", "explicit", kBaseTime + 25, folder.Win("explicit\\deep\\e.txt"), true);
  add("unins/u.txt", "unins", kBaseTime + 27, folder.Win("data\\u.txt"), true);
  add("attr/ra.txt", "attributes", kBaseTime + 29, folder.Win("ra.txt"), true);
  add("perm/p.txt", "permanent", kBaseTime + 31, folder.Win("keep\\p.txt"), false);
  // The Fonts and system32 folders belong to the whole prefix, so names placed there carry the
  // test's name.
  const std::string font = "TessTest-" + TestName() + ".ttf";
  add("font/" + font, Pattern(200, 6), kBaseTime + 33, "C:\\windows\\Fonts\\" + font, false);
  const std::string sys = "TessTest-" + TestName() + "-sys.dll";
  add("sys/" + sys, Pattern(200, 7), kBaseTime + 35, "C:\\windows\\system32\\" + sys, false);
  // The font, the system file and the startup file's shortcut land outside the test's folder.
  const std::string startup_link = ShellFolder(prefix_, kCsidlStartup) + "\\run.exe.lnk";
  // Declared last and so run first, while ra.txt still exists and attrib can clear its flags
  // before the folder is deleted.
  tharness::Cleanup remove_outside([&] {
    prefix_.Run({"attrib", "-r", "-h", folder.Win("ra.txt")}, 60s);
    std::remove(prefix_.HostPath("C:\\windows\\Fonts\\" + font).c_str());
    std::remove(prefix_.HostPath("C:\\windows\\system32\\" + sys).c_str());
    std::remove(prefix_.HostPath(startup_link).c_str());
    for (const std::string& key : AppletKeys()) prefix_.Run({"reg", "delete", key, "/reg:64", "/f"}, 60s);
    // Besides the copy in the install folder, a driver package is placed in the system's INF
    // folder.
    std::remove(prefix_.HostPath("C:\\windows\\inf\\d.inf").c_str());
  });

  const std::string p = product.dir().string();
  product.SetToml(Header(folder, "uninstall_subdir = 'data'\nshared_path = '" + shared + "'\n") +
                  "[build]\nblock_size = 65536\n\n" + FilesEntry(p + "/prod", "**/*") +
                  FilesEntry(p + "/startup", "*", "kind = \"startup\"") +
                  FilesEntry(p + "/newer", "*", "kind = \"newer-only\"\ntitle = \"1.0\"") +
                  FilesEntry(p + "/drv", "*", "kind = \"driver\"") +
                  FilesEntry(p + "/cpl", "*", std::string("kind = \"control-panel\"\nfolder = '") + kAppletClass + "'") +
                  FilesEntry(p + "/shared", "**/*", "kind = \"shared\"") +
                  FilesEntry(p + "/renamed", "*", "destination = 'renamed2.txt'") +
                  FilesEntry(p + "/explicit", "*", "destination = '%InstallDir%\\explicit\\deep\\\\'") +
                  FilesEntry(p + "/unins", "*", "to_uninstall_folder = true") +
                  FilesEntry(p + "/attr", "*", "read_only = true\nhidden = true") +
                  FilesEntry(p + "/perm", "*", "into = 'keep'\npermanent = true") +
                  FilesEntry(p + "/font", "*", "kind = \"font\"\ntitle = \"TessTest Font\"\npermanent = true") +
                  FilesEntry(p + "/sys", "*", "kind = \"system\""));
  const std::string setup = product.Build();
  ASSERT_FALSE(setup.empty());

  // Dates are UTC whatever the time zone.
  auto r = Install(setup, "/silent", {{"TZ", "Asia/Kathmandu"}});
  // Kathmandu is 5 hours 45 minutes ahead of UTC, so a date passed through local time would be
  // 20700 seconds off in the comparison below.
  EXPECT_EQ(r.exit_code, 1) << r.err;

  std::set<std::string> removal;
  for (const Expected& e : expected) {
    const std::string host = prefix_.HostPath(e.target);
    // Stops at the first missing file, since the comparisons after it would have nothing to read.
    ASSERT_TRUE(prefix_.FileExists(e.target)) << e.target;
    EXPECT_EQ(ReadHostFile(host), ReadHostFile(e.source)) << e.target;
    EXPECT_EQ(HostMtime(host), HostMtime(e.source)) << e.target;
    if (!e.removable) continue;
    removal.insert(e.target);
    // A removable file adds its own line and one for its folder, marked with '~'. For
    // ...\d3\e3\f38.dat that is "~...\d3\e3"; the folder d3 above it gets no line through this
    // file. The set merges the repeats of files that share a folder.
    const std::string parent = e.target.substr(0, e.target.rfind('\\'));
    // The install folder and the uninstaller's folder 'data' get no '~' line of their own.
    const bool own_folder = parent == folder.win() || e.target == folder.Win("data\\u.txt");
    if (!own_folder) removal.insert("~" + parent);
  }
  // The startup file's shortcut, named after it, and the uninstaller's in the start menu.
  removal.insert(startup_link);
  // The applet's keys, in the 64-bit view.
  for (const std::string& key : AppletKeys()) removal.insert("*\\" + key);
  removal.insert(ShellFolder(prefix_, kCsidlPrograms) + "\\" + TestName() + "\\Uninstall " + TestName() + ".lnk");
  // Comparing whole sets also catches lines too many, such as one for a permanent or shared file.
  EXPECT_EQ(RemovalLines(ReadHostFile(folder.Host("data\\Uninstall.DAT"))), removal);

  auto attrib = prefix_.Run({"attrib", folder.Win("ra.txt")}, 60s);
  // attrib prints the flags before the path. The path holds capital letters of its own, such as
  // the R in "RemovalList", so the text is cut at "C:" before the search.
  const std::string flags = attrib.out.substr(0, attrib.out.find("C:"));
  EXPECT_NE(flags.find('R'), std::string::npos) << attrib.out;
  EXPECT_NE(flags.find('H'), std::string::npos) << attrib.out;
  // Leaving out the first letter finds both "Error" and "error".
  EXPECT_EQ(Log(folder).find("rror"), std::string::npos) << Log(folder);
}

TEST_F(InstallFilesTest, OverwriteModesAndReplacementTestsOnPreparedFiles) {
  TestFolder folder(prefix_, TestName());
  Product product(TestName());
  const std::string p = product.dir().string();
  const std::string stub = ReadHostFile(tharness::StubPath());  // its FileVersion is the engine's
  const std::string engine = tformat::kEngineVersion;
  // Each of these five has an older or newer twin written into the install folder below, and each
  // pair puts another rule to the test.
  product.Add("keep/keep.txt", "new keep", kBaseTime);
  product.Add("ver/ver9.exe", "new version 9", kBaseTime + 86400 * 400);
  product.Add("sys/sys6.exe", "new system 6", kBaseTime);
  product.Add("shr/shared1.dll", "new shared", kBaseTime + 100);
  product.Add("ro/ro.txt", "new read-only", kBaseTime);
  // The title of ver9.exe gives the record the very version that the prepared stub carries, and
  // equal is not newer. sys6.exe claims 38.0, but as a system file it is judged by date, as its
  // log line shows.
  product.SetToml(Header(folder, {}, "clear_read_only_on_overwrite = true\n") +
                  FilesEntry(p + "/keep", "*", "overwrite = \"missing-only\"") +
                  FilesEntry(p + "/ver", "*", "kind = \"newer-only\"\ntitle = \"" + engine + "\"") +
                  FilesEntry(p + "/sys", "*",
                             "kind = \"system\"\ntitle = \"38.0\"\ndestination = '%InstallDir%\\sys6.exe'") +
                  FilesEntry(p + "/shr", "*", "kind = \"shared\"\ndestination = '%InstallDir%\\shared1.dll'") +
                  FilesEntry(p + "/ro", "*"));
  const std::string setup = product.Build();
  ASSERT_FALSE(setup.empty());

  // WriteHostFile does not create folders, and the setup that would make this one has not run yet.
  std::filesystem::create_directories(folder.host());
  WriteHostFile(folder.Host("keep.txt"), "old keep");
  WriteHostFile(folder.Host("ver9.exe"), stub);
  WriteHostFile(folder.Host("sys6.exe"), stub);
  // 900 days after the record's date, that is 2023-03-02 12:26:40 UTC, the second date in the log
  // line checked below.
  SetHostMtime(folder.Host("sys6.exe"), kBaseTime + 86400 * 900);  // newer than the record
  WriteHostFile(folder.Host("shared1.dll"), "old shared");
  SetHostMtime(folder.Host("shared1.dll"), kBaseTime + 101);  // one second apart: equal
  WriteHostFile(folder.Host("ro.txt"), "old read-only");
  // Set through Wine's attrib, so that the setup meets the attribute as Windows programs see it.
  prefix_.Run({"attrib", "+r", folder.Win("ro.txt")}, 60s);

  // The dates of the log lines are UTC too.
  auto r = Install(setup, "/silent", {{"TZ", "America/St_Johns"}});
  // Files passed over by an overwrite rule are not errors, so the run still counts as completed.
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(ReadHostFile(folder.Host("keep.txt")), "old keep");
  EXPECT_EQ(ReadHostFile(folder.Host("ver9.exe")), stub);
  EXPECT_EQ(ReadHostFile(folder.Host("sys6.exe")), stub);
  EXPECT_EQ(ReadHostFile(folder.Host("shared1.dll")), "old shared");
  // Wine runs as root here, so the read-only attribute never refuses the first
  // attempt; this shows only that clearing it does no harm.
  EXPECT_EQ(ReadHostFile(folder.Host("ro.txt")), "new read-only");

  const std::string log = Log(folder);
  EXPECT_NE(log.find(folder.Win("keep.txt") + " was not installed because it already exists.\r\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find(folder.Win("ver9.exe") +
                     " was not installed because its version (" + engine + ") is not newer than " + engine + "\r\n"),
            std::string::npos)
      << log;
  // In St. John's the first date would read 09:56:40, as the zone is two and a half hours behind
  // UTC in September; the text therefore fails if local time slips in.
  EXPECT_NE(log.find(folder.Win("sys6.exe") + " was not installed because its date (2020/09/13 12:26:40) is not "
                                              "newer than 2023/03/02 12:26:40.\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(folder.Win("shared1.dll") + " is up to date.\r\n"), std::string::npos) << log;

  // keep.txt and ver9.exe are listed although this run left them alone. The system and shared
  // files are not, whether installed or not.
  const std::set<std::string> removal = RemovalLines(ReadHostFile(folder.Host("Uninstall.DAT")));
  EXPECT_TRUE(removal.count(folder.Win("keep.txt")));
  EXPECT_TRUE(removal.count(folder.Win("ver9.exe")));
  EXPECT_FALSE(removal.count(folder.Win("sys6.exe")));
  EXPECT_FALSE(removal.count(folder.Win("shared1.dll")));
}

// Two runs: the first meets locked files, the second (unlocked) installs
// them and takes its own pending move out of the restart list again.
TEST_F(InstallFilesTest, LockedFilesAreReplacedAtRestartOrReported) {
  const std::string locker = LockerProgram();
  if (locker.empty()) GTEST_SKIP() << "no cross compiler for the locking helper";
  TestFolder folder(prefix_, TestName());
  Product product(TestName());
  const std::string p = product.dir().string();
  product.Add("lock9/locked9.dll", "new locked 9", kBaseTime);
  // A plain file without a kind, the counterpart to the newer-only one: if it is locked, the setup
  // reports an error instead of deferring it to the restart.
  product.Add("lock0/fresh0.txt", "new fresh 0", kBaseTime);
  product.SetToml(Header(folder, {}, "ask_restart_in_automatic_mode = true\n") +
                  FilesEntry(p + "/lock9", "*", "kind = \"newer-only\"") + FilesEntry(p + "/lock0", "*"));
  const std::string setup = product.Build();
  ASSERT_FALSE(setup.empty());
  // Takes its copy of the list before the first setup runs, both to put it back at the end and to
  // compare with it after the second run.
  const PendingOperationsRestored pending_restored(prefix_);

  std::filesystem::create_directories(folder.host());
  WriteHostFile(folder.Host("locked9.dll"), "old locked 9");
  SetHostMtime(folder.Host("locked9.dll"), kBaseTime - 86400);  // older: it must be replaced
  // Run blocks until the locker ends, hence the thread. The locker lets go once Uninstall.DAT
  // exists, which the setup writes after trying the files. It also creates fresh0.txt by opening
  // it.
  std::thread hold([&] {
    prefix_.Run({locker, folder.Win("Uninstall.DAT"), folder.Win("locked9.dll"), folder.Win("fresh0.txt")}, 120s);
  });
  // The marker appears after both files are held, so the setup cannot start too early. The wait
  // ends after 400 * 50 ms = 20 seconds in any case.
  for (int i = 0; i < 400 && !std::filesystem::exists(folder.Host("locked9.dll.locked")); ++i)
    std::this_thread::sleep_for(50ms);
  // Automatic but not silent, with no display: the restart question fails, which answers No.
  auto r = Install(setup, "/a", {{"DISPLAY", ""}});
  // Must come before the first ASSERT: leaving the test with a thread that was not joined would
  // end the whole program.
  hold.join();
  EXPECT_EQ(r.exit_code, 5) << r.err;  // completed, with fresh0.txt and Uninstall.DAT in the error log

  std::string temp;
  // The new contents wait for the restart in a file beside the locked one. Its name is not known
  // beforehand apart from the leading "QXT", which rfind at position 0 tests for.
  for (const auto& entry : std::filesystem::directory_iterator(folder.host())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("QXT", 0) == 0) temp = name;
  }
  ASSERT_FALSE(temp.empty()) << "no temporary file beside the locked file\n" << Log(folder);
  EXPECT_EQ(ReadHostFile(folder.Host(temp)), "new locked 9");
  EXPECT_EQ(ReadHostFile(folder.Host("locked9.dll")), "old locked 9");
  const std::string log = Log(folder);
  EXPECT_NE(log.find("\"" + folder.Win("locked9.dll") + "\" was successfully registered for replacement.\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Reboot will be required."), std::string::npos);
  const size_t fresh = log.find(folder.Win("fresh0.txt"));
  ASSERT_NE(fresh, std::string::npos) << log;
  // Searching from the first mention of fresh0.txt leaves out the line about locked9.dll, which
  // stands earlier because its entry comes first in the project.
  EXPECT_EQ(log.find("registered for replacement", fresh), std::string::npos) << "fresh0.txt must not be deferred";

  std::vector<std::string> pending = PendingOperations(prefix_);
  bool registered = false;
  for (size_t i = 0; i + 1 < pending.size(); i += 2) {
    if (pending[i].find(temp) != std::string::npos && pending[i + 1].find("locked9.dll") != std::string::npos)
      registered = true;
  }
  EXPECT_TRUE(registered) << "PendingFileRenameOperations lacks the replacement";

  // Unlocked now: the second run writes both files and prunes its own move.
  std::remove(folder.Host("Uninstall.DAT").c_str());
  r = Install(setup);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(ReadHostFile(folder.Host("locked9.dll")), "new locked 9");
  // Equality with the saved list shows that the setup's own pair is gone and that the pairs of
  // others are still there in their order.
  EXPECT_EQ(PendingOperations(prefix_), pending_restored.saved());
  EXPECT_FALSE(std::filesystem::exists(folder.Host(temp))) << "the pruned move's source is deleted";
}

TEST_F(InstallFilesTest, PruningRemovesPendingOperationsOnInstalledPathsOnly) {
  TestFolder folder(prefix_, TestName());
  Product product(TestName());
  const std::string p = product.dir().string();
  product.Add("f/A.txt", "a", kBaseTime);
  product.Add("f/b.txt", "b", kBaseTime);
  product.SetToml(Header(folder) + FilesEntry(p + "/f", "*"));
  const std::string setup = product.Build();
  ASSERT_FALSE(setup.empty());

  std::string lower = folder.win();
  // tolower is undefined for negative values, which plain char can have for bytes above 127, hence
  // the cast.
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  // Pairs left by an earlier, interrupted run of this test would be pruned too.
  std::vector<std::string> saved;
  const std::vector<std::string> before = PendingOperations(prefix_);
  // Keeps the pairs whose source does not mention this test's folder. Both strings of a pair are
  // taken or dropped together; otherwise all later pairs would shift by one.
  for (size_t i = 0; i + 1 < before.size(); i += 2) {
    std::string source = before[i];
    for (char& c : source) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (source.find(lower) != std::string::npos) continue;
    saved.insert(saved.end(), {before[i], before[i + 1]});
  }
  std::string upper = folder.win();
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  // An empty target means deletion at restart. The path begins with the folder's own path but lies
  // beside the folder, so pruning by a bare prefix would wrongly take it.
  const std::vector<std::string> unrelated = {"\\??\\" + folder.win() + "-unrelated.txt", ""};
  std::vector<std::string> pending = saved;
  // Two pairs: a move of QXTA.tmp onto A.TXT, where '!' allows the target to be replaced, and a
  // deletion of b.txt. The upper and lower case spellings make the setup match paths without
  // regard to case.
  for (const std::string& s : {"\\??\\" + folder.win() + "\\QXTA.tmp", "!\\??\\" + upper + "\\A.TXT",
                               "\\??\\" + lower + "\\b.txt", std::string()})
    pending.push_back(s);
  pending.insert(pending.end(), unrelated.begin(), unrelated.end());
  // Given the filtered list, so that leftovers of an interrupted run are not put back at the end.
  const PendingOperationsRestored pending_restored(prefix_, saved);
  SetPendingOperations(prefix_, pending);
  // Proves that the merge file was accepted and that empty targets survive the round trip;
  // otherwise the check after the installation would mean little.
  ASSERT_EQ(PendingOperations(prefix_), pending);
  std::filesystem::create_directories(folder.host());
  WriteHostFile(folder.Host("QXTA.tmp"), "left by an uninstallation");

  auto r = Install(setup);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  // What must remain is the list without the two pairs in the middle, in unchanged order.
  std::vector<std::string> left = saved;
  left.insert(left.end(), unrelated.begin(), unrelated.end());
  EXPECT_EQ(PendingOperations(prefix_), left);
  // With the move cancelled nothing would ever pick up its source, so the setup deletes that file.
  EXPECT_FALSE(std::filesystem::exists(folder.Host("QXTA.tmp")));
  const std::string log = Log(folder);
  // The log names the installed path in lower case, and a pair with a target counts as a move, one
  // without as a deletion.
  EXPECT_NE(log.find("File \"" + lower + "\\a.txt\" was removed from the list of pending moves.\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("File \"" + lower + "\\b.txt\" was removed from the list of pending deletions.\r\n"),
            std::string::npos)
      << log;
}

TEST_F(InstallFilesTest, ChangedArchiveByteStopsWithCorruption55) {
  TestFolder folder(prefix_, TestName());
  Product product(TestName());
  product.Add("f/a.bin", Pattern(20000, 1), kBaseTime);
  product.Add("f/b.bin", Pattern(20000, 2), kBaseTime);
  product.SetToml(Header(folder) + FilesEntry(product.dir().string() + "/f", "*"));
  const std::string setup = product.Build();
  ASSERT_FALSE(setup.empty());
  auto file = tharness::SetupFile::Load(setup);
  ASSERT_TRUE(file);
  const size_t archive_size = file->header().ArchiveSize;
  // The first byte belongs to the length field of the first block, the last one to the data of the
  // final block; the middle stands for the rest.
  for (size_t at : {size_t(0), archive_size / 2, archive_size - 1}) {
    // A fresh copy for each position, so that one damaged byte is tested at a time.
    auto damaged = *file;
    // Flipping one bit changes the byte whatever its value was, which writing a constant would not
    // guarantee.
    damaged.bytes()[damaged.archive_offset() + at] ^= 0x40;
    const std::string path = product.dir().string() + "/damaged.exe";
    ASSERT_TRUE(damaged.Save(path));
    auto r = Install(path);
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_NE(r.err.find("Error code: 55"), std::string::npos) << "byte " << at << ": " << r.err;
    // Holds for the last byte too: damage at the far end of the archive must not leave the first
    // file behind.
    EXPECT_FALSE(prefix_.FileExists(folder.Win("a.bin")));
  }
}

// One stored block with the records' frames followed by the start of a frame
// that never ends; sizes and checksums made consistent again.
TEST_F(InstallFilesTest, LeftoverPartialFrameStopsWithCorruption83) {
  TestFolder folder(prefix_, TestName());
  Product product(TestName());
  product.Add("f/a.txt", "first file", kBaseTime);
  product.Add("f/b.txt", "second file", kBaseTime);
  // Without compression the frames can be edited as they are. Blocks of 16 bytes split the two
  // texts over several blocks, and joining these saves 8 bytes of block header apiece, which makes
  // room for the extra bytes.
  product.SetToml(Header(folder) + "[build]\ncompression = \"none\"\nblock_size = 16\n\n" +
                  FilesEntry(product.dir().string() + "/f", "*"));
  const std::string setup = product.Build();
  ASSERT_FALSE(setup.empty());
  auto file = tharness::SetupFile::Load(setup);
  ASSERT_TRUE(file);
  std::vector<uint8_t>& bytes = file->bytes();
  const size_t start = file->archive_offset();
  const size_t size = file->header().ArchiveSize;
  std::vector<uint8_t> raw;
  // A block is a 4-byte length, a 4-byte checksum and then length bytes of data. The loop collects
  // the data alone, so raw becomes the unbroken sequence of frames.
  for (size_t at = start; at < start + size;) {
    const uint32_t length = file->GetU32(at);
    raw.insert(raw.end(), bytes.begin() + std::ptrdiff_t(at + 8), bytes.begin() + std::ptrdiff_t(at + 8 + length));
    at += 8 + length;
  }
  for (uint8_t b : std::initializer_list<uint8_t>{0x40, 0, 0, 0, 'x', 'y', 'z'}) raw.push_back(b);  // a frame of 64 bytes, 3 of them present
  // The new block needs 7 added bytes and one header, 15 in all, against 8 for each old block. Two
  // old blocks are enough, since 15 < 16.
  ASSERT_LT(raw.size() + 8, size) << "the single block must fit where the blocks were";
  // Rebuilds the block over the old ones: length, checksum, data. The checksum covers the data
  // with the added bytes, so the block itself passes and the unfinished frame is what the setup
  // trips over.
  file->PutU32(start, uint32_t(raw.size()));
  file->PutU32(start + 4, tformat::ConfigChecksum(raw.data(), raw.size()));
  std::copy(raw.begin(), raw.end(), bytes.begin() + std::ptrdiff_t(start + 8));
  // The new archive is shorter. The old bytes behind it stay in the file but no longer count once
  // the sizes are changed.
  const uint32_t new_size = uint32_t(raw.size() + 8);
  const uint32_t payload = file->GetU32(file->HeaderFieldOffset(5));
  // This size includes the archive, so the old archive size is taken out and the new one put in.
  file->PutU32(file->HeaderFieldOffset(5), payload - uint32_t(size) + new_size);
  file->PutU32(file->HeaderFieldOffset(7), new_size);
  // Computed after the copy above, as it covers the new block together with its header.
  file->PutU32(file->HeaderFieldOffset(8), tformat::ConfigChecksum(bytes.data() + start, new_size));
  const std::string path = product.dir().string() + "/partial.exe";
  ASSERT_TRUE(file->Save(path));

  auto r = Install(path);
  // The same exit code as for a damaged byte, although here files have already been written.
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_NE(r.err.find("Error code: 83"), std::string::npos) << r.err;
  // Every record was complete, so both files are written before the stop.
  EXPECT_EQ(ReadHostFile(folder.Host("a.txt")), "first file");
  EXPECT_EQ(ReadHostFile(folder.Host("b.txt")), "second file");
}

// The archive seen through windows of the setup file, in place in the section
// or after it (ArchiveFromFile); a file larger than a window makes the reader
// cross from one window into the next in the middle of a record.
TEST_F(InstallFilesTest, ArchiveInPlaceAndFromTheFileInstallTheSameBytes) {
  // 17 MiB, enough to make the reader move from one window to the next within this record.
  std::string large(17u << 20, '\0');
  uint32_t x = 99;
  // Takes the top byte of the generator's state, because the low bits of such a generator repeat
  // after very few steps. The fixed start value gives both rounds the same data.
  for (auto& c : large) c = char((x = x * 1103515245u + 12345u) >> 24);
  // Both products are named after the test, their folders are not.
  tharness::Cleanup remove_menu([&] { tharness::RemoveStartMenuFolders(prefix_, TestName()); });
  // The same contents pass through both ways of reading the archive, each with a folder and
  // project of its own.
  for (const bool from_file : {false, true}) {
    SCOPED_TRACE(from_file ? "from the file" : "in place");
    const std::string name = TestName() + (from_file ? "-file" : "-place");
    TestFolder folder(prefix_, name);
    tharness::Cleanup remove_key(UninstallKeyRemoval(prefix_, name));
    Product product(name);
    product.Add("f/small.txt", "before the large one", kBaseTime);
    product.Add("f/large.bin", large, kBaseTime);
    product.Add("f/z.txt", "after it", kBaseTime);
    product.SetToml(Header(folder) + "[build]\nblock_size = 65536\narchive_from_file = " +
                    (from_file ? "true" : "false") + "\n\n" + FilesEntry(product.dir().string() + "/f", "*"));
    const std::string setup = product.Build();
    ASSERT_FALSE(setup.empty());
    auto r = Install(setup);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(ReadHostFile(folder.Host("small.txt")), "before the large one");
    // A plain comparison, as EXPECT_EQ would print both 17 MiB strings when they differ.
    EXPECT_TRUE(ReadHostFile(folder.Host("large.bin")) == large);
    EXPECT_EQ(ReadHostFile(folder.Host("z.txt")), "after it");
  }
}

TEST_F(InstallFilesTest, SilentModeInstallsIntoThePreviousInstallLocation) {
  TestFolder folder(prefix_, TestName());
  const std::string key = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TessTest-" + TestName();
  const std::string previous = folder.Win("previous");
  std::filesystem::create_directories(folder.Host("previous"));
  // The fixture's cleanup covers the key named after the test; this product sets its own
  // uninstall_key and needs its own removal.
  tharness::Cleanup remove_key([&] { prefix_.Run({"reg", "delete", key, "/f"}, 60s); });
  // Has to succeed: without this value the setup would know no earlier location, and the test
  // would say nothing about the rule.
  ASSERT_EQ(prefix_.Run({"reg", "add", key, "/v", "InstallLocation", "/d", previous, "/f"}, 60s).exit_code, 0);
  prefix_.Run({"reg", "add", key, "/v", "DisplayVersion", "/d", "0.9", "/f"}, 60s);
  Product product(TestName());
  product.Add("f/a.txt", "into the previous folder", kBaseTime);
  // Written out instead of using Header, because install_dir must differ from the earlier location
  // and uninstall_key must name the key prepared above.
  product.SetToml("[product]\nname = \"" + TestName() + "\"\nversion = \"1.0\"\ninstall_dir = '" +
                  folder.Win("default") + "'\nuninstall_key = 'TessTest-" + TestName() + "'\n\n" +
                  FilesEntry(product.dir().string() + "/f", "*"));
  const std::string setup = product.Build();
  ASSERT_FALSE(setup.empty());

  auto r = Install(setup);
  remove_key.Now();
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(ReadHostFile(folder.Host("previous\\a.txt")), "into the previous folder");
  // Shows that the earlier location replaced the default one and that nothing was installed in
  // both.
  EXPECT_FALSE(std::filesystem::exists(folder.Host("default")));
}

}  // namespace
}  // namespace install_e2e
