// The uninstall registration as the system sees it: the product's Uninstall
// key with every value and its type (in the 32-bit view, on 32-bit and
// 64-bit Windows), values of an earlier installation that go when their text
// is empty, the product in the list of installed programs, and a locked
// uninstaller replaced at the next restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/install_files_support.h"
#include "tests/harness/prefix_test_support.h"
#include "tests/harness/wine_prefix.h"

namespace install_e2e {
namespace {

using tharness::RegView;

// The setup's exit code for a completed installation, also when a restart is still needed.
constexpr int kInstalled = 1;
// This bit and the next are looked up in ProductFlags, the image bit in ProductFlags2; the two
// values number their bits separately.
constexpr uint64_t kUninstallSupportBit = 0x4;
constexpr uint64_t kRestartRequiredBit = 0x4000;
constexpr uint64_t kUninstallerImageBit = 0x20;

// Ends in a backslash so that Key() can append the product name directly.
const std::string kUninstallRoot = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The Windows form of a host path as Wine shows it (drive Z:).
std::string WindowsFormOfHostPath(std::string path) {
  // Works on its own copy of the path, which must be absolute: /tmp/a/setup.exe becomes
  // Z:\tmp\a\setup.exe.
  std::replace(path.begin(), path.end(), '/', '\\');
  return "Z:" + path;
}

// Shared by the three suites below: it owns the prefix and derives the registry key from the
// test's name, so a test reads and removes just its own registration.
class UninstallRegistrationTest : public ::testing::Test {
 protected:
  explicit UninstallRegistrationTest(const std::string& prefix = "p32") : prefix_(prefix) {}

  void SetUp() override {
    tharness::RequirePrefix(prefix_);
    // RequirePrefix can skip or fail without ending SetUp, so its outcome is tested before going
    // on.
    if (HasFatalFailure() || IsSkipped()) return;
    if (tharness::StubPath().empty() || tharness::BuilderPath().empty()) GTEST_SKIP() << "no stub or builder";
  }

  // The registered name differs from TestName(), which names the folders and the Product; the
  // project text must use this one or Key() looks in the wrong place.
  std::string ProductName() const { return "TessReg-" + TestName(); }
  std::string Key() const { return kUninstallRoot + ProductName(); }

  // Removes the product's Uninstall key (32-bit view) however the test ends.
  tharness::Cleanup KeyRemoval(const std::string& key) {
    // Keep the returned object in a named variable: as a discarded temporary it would delete the
    // key at once. The lambda uses this fixture's prefix, so it must not outlive the test. The
    // result of reg is ignored, so a key that was never created does no harm.
    return tharness::Cleanup([this, key] { prefix_.Run({"reg", "delete", key, "/reg:32", "/f"}, 60s); });
  }

  // Empty when the value does not exist, so callers assert has_value() before they dereference it.
  std::optional<tharness::WinePrefix::RegValue> Value(const std::string& name) const {
    return prefix_.QueryValue(Key(), name, RegView::k32);
  }

  // Checks what holds for any run, no timeout and no unhandled exception reported by Wine, and
  // leaves the exit code to the caller. The error text is cut to 2000 characters because a crash
  // dump can be very long.
  tharness::RunResult Install(const std::string& setup, const std::string& mode = "/silent",
                              const std::map<std::string, std::string>& env = {}) {
    auto r = prefix_.Run({setup, mode}, 180s, env);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.err.find("Unhandled"), std::string::npos) << r.err.substr(0, 2000);
    return r;
  }

  tharness::WinePrefix prefix_;
};

class UninstallRegistrationInPrefixTest : public UninstallRegistrationTest,
                                          public ::testing::WithParamInterface<std::string> {
 protected:
  // The fixture base is built before WithParamInterface, yet GetParam() can be called here because
  // it is a static function.
  UninstallRegistrationInPrefixTest() : UninstallRegistrationTest(GetParam()) {}
};

// Data is compared as text: strings as stored, a REG_DWORD in lower-case hex without leading
// zeros, so 42 is "0x2a".
struct ExpectedValue {
  std::string name;
  std::string type;
  std::string data;
};

TEST_P(UninstallRegistrationInPrefixTest, EveryValueIsWrittenWithItsType) {
  TestFolder folder(prefix_, TestName());
  TestFolder shared(prefix_, TestName() + "-shared");
  // A key away from the Uninstall key, the target of the two values that are given a full registry
  // path.
  const std::string outside = "HKLM\\Software\\TessTest\\" + TestName();
  tharness::Cleanup remove_key = KeyRemoval(Key());
  tharness::Cleanup remove_outside = KeyRemoval(outside);
  // The product key the registry step creates, under the machine and in the user's hive.
  const std::string product_key = "Software\\TessTest\\" + TestName() + "-product";
  tharness::Cleanup remove_product = KeyRemoval("HKLM\\" + product_key);
  tharness::Cleanup remove_user_product = KeyRemoval("HKCU\\" + product_key);
  Product product(TestName());
  // EstimatedSize counts units of 1024 bytes, rounded down: 3000 / 1024 gives the 0x2 expected
  // below.
  product.Add("f/three-kilobytes.bin", Pattern(3000, 7));
  product.Add("product.ico", "not checked: the icon's bytes as they are");
  const std::string p = product.dir().string();
  // Paths stand in TOML single quotes, which keep backslashes as they are. substr(9) drops
  // "Software\", which the project leaves out of registry_key. The leading backslash in the last
  // uninstall value's name marks a full registry path whose final part, Where, is the value's
  // name. uninstall_subdir moves the uninstaller, the icon and Uninstall.DAT into data.
  product.SetToml("[product]\nname = \"" + ProductName() +
                  "\"\nversion = \"2.15\"\npublisher = \"Tessarine Tests\"\ninstall_dir = '" + folder.win() +
                  "'\nuninstall_subdir = 'data'\nregistry_key = '" + product_key.substr(9) + "'\nshared_path = '" + shared.win() +
                  "'\nno_downgrade_below = \"1.5\"\nicon = '" + p + "/product.ico'\ninstall_path_value = '" + outside +
                  "\\Path'\n\n" +
                  "[[uninstall_values]]\nname = \"HelpLink\"\nvalue = '%InstallDir%\\help'\n\n"
                  "[[uninstall_values]]\nname = \"Readme\"\ntype = \"expand\"\nvalue = 'docs\\readme.txt'\n\n"
                  "[[uninstall_values]]\nname = \"Count\"\ntype = \"number\"\nvalue = 42\n\n"
                  "[[uninstall_values]]\nname = '\\" + outside + "\\Where'\nvalue = '%InstallDir%'\n\n"
                  "[[files]]\nsource = '" + p + "/f'\ninclude = '*'\n");
  const std::string setup = product.Build();
  ASSERT_FALSE(setup.empty());
  const auto r = Install(setup);
  EXPECT_EQ(r.exit_code, kInstalled) << r.err;

  const std::string uninstaller = folder.Win("data\\uninstall.exe");
  const std::string arguments = "/u:\"" + ProductName() + "\"";
  // The version is split at its point and the parts are stored as numbers: "2.15" gives major 0x2
  // and minor 15, shown as 0xf. The quiet command differs from the normal one by /a alone.
  const std::vector<ExpectedValue> expected = {
      {"UninstallString", "REG_SZ", "\"" + uninstaller + "\" " + arguments},
      {"QuietUninstallString", "REG_SZ", "\"" + uninstaller + "\" /a " + arguments},
      {"DisplayName", "REG_SZ", ProductName()},
      {"InstallSource", "REG_SZ", WindowsFormOfHostPath(setup)},
      {"Publisher", "REG_SZ", "Tessarine Tests"},
      {"Bitness", "REG_DWORD", "0x0"},
      {"DisplayVersion", "REG_SZ", "2.15"},
      {"NoDowngradeBelow", "REG_SZ", "1.5"},
      {"DisplayIcon", "REG_SZ", folder.Win("data\\product.ico")},
      {"VersionMajor", "REG_DWORD", "0x2"},
      {"VersionMinor", "REG_DWORD", "0xf"},
      {"ProductRegistry", "REG_SZ", product_key.substr(9)},
      {"SharedPath", "REG_SZ", shared.win()},
      {"UninstallSubdir", "REG_SZ", "data"},
      {"EstimatedSize", "REG_DWORD", "0x2"},
      {"MonoColor", "REG_DWORD", "0x1"},
      {"TitleColor", "REG_DWORD", "0x0"},
      {"TopColor", "REG_DWORD", "0x0"},
      {"TitleShadow", "REG_DWORD", "0x0"},
      {"TitlePosition", "REG_DWORD", "0x0"},
      {"CopyrightPos", "REG_DWORD", "0x0"},
      {"HelpLink", "REG_SZ", folder.Win("help")},
      {"Readme", "REG_EXPAND_SZ", "docs\\readme.txt"},
      {"Count", "REG_DWORD", "0x2a"},
      {"InstallLocation", "REG_SZ", folder.win()},
  };
  for (const ExpectedValue& e : expected) {
    SCOPED_TRACE(e.name);
    const auto v = Value(e.name);
    // Must be an ASSERT, since the next lines dereference the value. The type and data checks are
    // EXPECTs, so one wrong value does not hide the others.
    ASSERT_TRUE(v.has_value()) << "missing in " << Key();
    EXPECT_EQ(v->type, e.type);
    EXPECT_EQ(v->data, e.data);
  }
  // Values whose content depends on the build or the day: their types, and what they must hold.
  for (const char* name : {"ProductFlags", "ProductFlags2", "InstallDate", "TitleSize", "CopyrightSize",
                           "TitleFont", "CopyrightFont", "CopyrightColor"}) {
    const auto v = Value(name);
    ASSERT_TRUE(v.has_value()) << name;
    EXPECT_EQ(v->type, "REG_SZ") << name;
  }
  for (const char* name : {"DisplayTitle", "TaskbarText", "CopyrightText"}) {
    const auto v = Value(name);
    ASSERT_TRUE(v.has_value()) << name;
    EXPECT_EQ(v->type, "REG_SZ") << name;
  }
  // The flags are stored as decimal text in a REG_SZ, hence base 10. The loop above has asserted
  // that both flag values exist, so they can be dereferenced here.
  const uint64_t flags = std::strtoull(Value("ProductFlags")->data.c_str(), nullptr, 10);
  EXPECT_TRUE(flags & kUninstallSupportBit) << flags;
  // Nothing held a file open during this run, so no restart may be recorded; the
  // locked-uninstaller test expects the opposite.
  EXPECT_FALSE(flags & kRestartRequiredBit) << flags;
  // The project does not mention uninstaller_image, so this also pins down its default: on.
  EXPECT_TRUE(std::strtoull(Value("ProductFlags2")->data.c_str(), nullptr, 10) & kUninstallerImageBit);
  const std::string date = Value("InstallDate")->data;
  EXPECT_EQ(date.size(), 8u) << date;
  EXPECT_TRUE(std::all_of(date.begin(), date.end(), [](char c) { return c >= '0' && c <= '9'; })) << date;
  // Empty texts and zero numbers are not written.
  for (const char* name : {"UninstallBatch1", "UninstallBatch2", "ShortcutMode", "NotifyURL", "SupportOffer",
                           "DesktopFolder", "AddToPathSubfolder", "ProductFonts", "SharedFiles", "BottomColor",
                           "BitmapSize", "BitmapTPI", "StretchMode"}) {
    // Whether a zero is written depends on the value: TopColor and TitleColor are expected above
    // as 0x0, while BottomColor must be absent.
    EXPECT_FALSE(Value(name).has_value()) << name;
  }
  // A value named with a full registry path lands outside the Uninstall key.
  const auto where = prefix_.QueryValue(outside, "Where", RegView::k32);
  ASSERT_TRUE(where.has_value());
  EXPECT_EQ(where->data, folder.win());
  // So does the install-location value.
  const auto path_value = prefix_.QueryValue(outside, "Path", RegView::k32);
  ASSERT_TRUE(path_value.has_value());
  EXPECT_EQ(path_value->type, "REG_SZ");
  EXPECT_EQ(path_value->data, folder.win());

  EXPECT_TRUE(prefix_.FileExists(uninstaller));
  EXPECT_EQ(prefix_.ReadFile(folder.Win("data\\product.ico")).value_or(""),
            "not checked: the icon's bytes as they are");
  const std::set<std::string> removal = RemovalLines(ReadHostFile(folder.Host("data\\Uninstall.DAT")));
  // The icon was copied by the registration and is not among the [[files]], so it needs its own
  // removal line or it would stay behind.
  EXPECT_TRUE(removal.count(folder.Win("data\\product.ico")));

  // The system's list of installed programs names the product.
  const auto list = prefix_.Run({"uninstaller", "--list"}, 60s);
  // Wine's own uninstaller reads the key independently, so this shows that another program can
  // make use of the registration.
  EXPECT_NE(list.out.find(ProductName()), std::string::npos) << list.out;
}

// The prefix name becomes the test's suffix, so it may hold letters, digits and underscores only,
// as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Prefixes, UninstallRegistrationInPrefixTest, ::testing::Values("p32", "p64"),
                         [](const auto& info) { return info.param; });

// An earlier installation left values this one has no text for: they go,
// rather than describe the product as it no longer is.
TEST_F(UninstallRegistrationTest, ValuesOfAnEarlierInstallationGoWhenTheirTextIsEmpty) {
  TestFolder folder(prefix_, TestName());
  tharness::Cleanup remove_key = KeyRemoval(Key());
  // Writes the stale values straight into the key instead of running an older setup first. /reg:32
  // matches the view that Value() reads.
  ASSERT_EQ(prefix_.Run({"reg", "add", Key(), "/v", "Publisher", "/d", "Old Publisher", "/reg:32", "/f"}, 60s)
                .exit_code,
            0);
  ASSERT_EQ(prefix_.Run({"reg", "add", Key(), "/v", "EstimatedSize", "/t", "REG_DWORD", "/d", "77", "/reg:32", "/f"},
                        60s)
                .exit_code,
            0);
  // Proves that the planted value is visible through Value(); otherwise the absence checks below
  // could pass without the setup having removed anything.
  ASSERT_TRUE(Value("Publisher").has_value());
  Product product(TestName());
  product.Add("f/small.txt", std::string(500, 's'));  // 500 bytes: a quotient of 0
  product.SetToml("[product]\nname = \"" + ProductName() + "\"\nversion = \"3\"\ninstall_dir = '" + folder.win() +
                  "'\n\n[[files]]\nsource = '" + product.dir().string() + "/f'\ninclude = '*'\n");
  const std::string setup = product.Build();
  ASSERT_FALSE(setup.empty());
  const auto r = Install(setup);
  EXPECT_EQ(r.exit_code, kInstalled) << r.err;
  // Shows that the setup did write this key, so the missing values were removed one by one and not
  // lost with the whole key.
  ASSERT_TRUE(Value("UninstallString").has_value());
  EXPECT_FALSE(Value("Publisher").has_value());
  EXPECT_FALSE(Value("EstimatedSize").has_value());
  // A version without a point has neither part.
  EXPECT_EQ(Value("DisplayVersion").value_or(tharness::WinePrefix::RegValue{}).data, "3");
  EXPECT_FALSE(Value("VersionMajor").has_value());
  EXPECT_FALSE(Value("VersionMinor").has_value());
}

// The name becomes the test's suffix; the flag chooses between a prepared uninstaller image and a
// copy of the setup.
struct LockedCase {
  const char* name;
  bool uninstaller_image;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LockedCase; without it the parameter is printed as raw bytes.
void PrintTo(const LockedCase& c, std::ostream* os) { *os << c.name; }

class UninstallRegistrationLockedTest : public UninstallRegistrationTest,
                                        public ::testing::WithParamInterface<LockedCase> {};

// The old uninstaller is held open: the new one waits beside it and replaces
// it at the next restart, and the run knows that it needs one.
TEST_P(UninstallRegistrationLockedTest, LockedUninstallerIsReplacedAtTheNextRestart) {
  const std::string locker = LockerProgram();
  if (locker.empty()) GTEST_SKIP() << "no cross compiler for the locking helper";
  TestFolder folder(prefix_, TestName());
  tharness::Cleanup remove_key = KeyRemoval(Key());
  Product product(TestName());
  product.Add("f/a.txt", "the product");
  // The log must be kept because the checks below read it. Asking about a restart is turned on so
  // that the run reaches the question even in automatic mode.
  product.SetToml("[product]\nname = \"" + ProductName() + "\"\nversion = \"1.0\"\ninstall_dir = '" + folder.win() +
                  "'\n\n[options]\nalways_keep_log = true\nask_restart_in_automatic_mode = true\n\n[build]\n"
                  "uninstaller_image = " + (GetParam().uninstaller_image ? "true" : "false") +
                  "\n\n[[files]]\nsource = '" + product.dir().string() + "/f'\ninclude = '*'\n");
  const std::string setup = product.Build();
  ASSERT_FALSE(setup.empty());
  // Stands before the installation because the run adds to the prefix's pending operations, and
  // has a name so that it lives until the test ends.
  const PendingOperationsRestored pending_restored(prefix_);

  std::filesystem::create_directories(folder.host());
  // The old file must exist before the locker starts, and its text differs from any executable, so
  // an overwrite would show.
  WriteHostFile(folder.Host("uninstall.exe"), "the old uninstaller");
  // Run blocks until the locker exits, so it needs its own thread. Use no ASSERT or return between
  // here and join(): destroying a thread that is still joinable terminates the whole test program.
  std::thread hold([&] { prefix_.Run({locker, folder.Win("Uninstall.DAT"), folder.Win("uninstall.exe")}, 120s); });
  // Waits for the locker's marker file, at most 400 times 50 ms, or 20 seconds. Installing earlier
  // could replace the uninstaller before it is held. If the marker never comes, the test goes on
  // and the checks below decide.
  for (int i = 0; i < 400 && !std::filesystem::exists(folder.Host("uninstall.exe.locked")); ++i)
    std::this_thread::sleep_for(50ms);
  // Automatic but not silent, with no display: the restart question fails, which answers No.
  const auto r = Install(setup, "/a", {{"DISPLAY", ""}});
  hold.join();
  EXPECT_EQ(r.exit_code, kInstalled) << r.err;

  // The held file must be untouched; the replacement is due at the restart, which this test does
  // not perform.
  EXPECT_EQ(ReadHostFile(folder.Host("uninstall.exe")), "the old uninstaller");
  std::string temp;
  for (const auto& entry : std::filesystem::directory_iterator(folder.host())) {
    const std::string name = entry.path().filename().string();
    // rfind with position 0 tests for a prefix: the waiting file is recognised by a name beginning
    // with QXT.
    if (name.rfind("QXT", 0) == 0) temp = name;
  }
  const std::string log = ReadHostFile(folder.Host("Install.log"));
  // The log is read first so that it can be shown here. The ASSERT is needed because an empty name
  // would point the next read at the folder itself.
  ASSERT_FALSE(temp.empty()) << "no temporary file beside the uninstaller\n" << log;
  const std::string waiting = ReadHostFile(folder.Host(temp));
  // "MZ" opens a Windows executable, so a real program is waiting and not an empty placeholder.
  EXPECT_EQ(waiting.substr(0, 2), "MZ");
  if (!GetParam().uninstaller_image) {
    // Without a prepared image the uninstaller is the setup itself, byte for byte. EXPECT_TRUE on
    // the comparison keeps a failure from printing two whole binaries, as EXPECT_EQ would.
    EXPECT_TRUE(waiting == ReadHostFile(setup)) << "not a copy of the setup";
  }
  EXPECT_NE(log.find("\"" + folder.Win("uninstall.exe") + "\" was successfully registered for replacement.\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Reboot will be required."), std::string::npos) << log;

  const std::vector<std::string> pending = PendingOperations(prefix_);
  bool registered = false;
  // The entries come in pairs, source then destination, hence the step of 2; i + 1 < size() copes
  // with an empty list and an odd last entry. Both halves must match in one pair. Parts of names
  // are searched because Windows stores these paths with a prefix.
  for (size_t i = 0; i + 1 < pending.size(); i += 2) {
    if (pending[i].find(temp) != std::string::npos && pending[i + 1].find("uninstall.exe") != std::string::npos)
      registered = true;
  }
  EXPECT_TRUE(registered) << "PendingFileRenameOperations lacks the replacement";
  // The decision is in the flags the key records.
  const auto flags = Value("ProductFlags");
  ASSERT_TRUE(flags.has_value());
  // 0x4000 is 16384 in the stored decimal text. The bit has to reach the registry even though the
  // restart question was answered No.
  EXPECT_TRUE(std::strtoull(flags->data.c_str(), nullptr, 10) & kRestartRequiredBit) << flags->data;
}

INSTANTIATE_TEST_SUITE_P(Uninstallers, UninstallRegistrationLockedTest,
                         ::testing::Values(LockedCase{"PreparedImage", true}, LockedCase{"CopyOfTheSetup", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace install_e2e
