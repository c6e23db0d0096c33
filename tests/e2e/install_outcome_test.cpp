// How a silent installation ends when its input is hostile or the machine
// cannot take it: long folders and paths, a relative or missing folder, a
// drive too small for the product. The exit code is the only report a
// silent run gives, so each outcome is checked by its code and by what
// landed on the disk.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/install_files_support.h"
#include "tests/harness/prefix_test_support.h"
#include "tests/harness/setup_file.h"
#include "tests/harness/wine_prefix.h"

namespace install_e2e {
namespace {

constexpr int kInstalled = 1;
constexpr int kCompletedWithErrors = 5;
constexpr int kRefused = 4;

class InstallOutcomeTest : public ProductInstallTest {
 protected:
  tharness::RunResult Install(const std::string& setup, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {setup};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = prefix_.Run(argv, 180s);
    EXPECT_FALSE(r.timed_out);
    // Never a crash: no fault reported by Wine, no signal's exit status.
    EXPECT_EQ(r.err.find("Unhandled"), std::string::npos) << r.err.substr(0, 2000);
    EXPECT_LT(r.exit_code, 128);
    return r;
  }

  std::string SmallProduct(Product& product, const std::string& install_dir) {
    product.Add("bin/app.txt", "the product's file");
    product.SetToml("[product]\nname = \"" + TestName() + "\"\nversion = \"1.0\"\ninstall_dir = '" + install_dir +
                    "'\n\n[[files]]\nsource = '" + product.dir().string() + "/bin'\ninclude = '*'\n");
    return product.Build();
  }

};

// "C:\TessTest\<name>\" then names of `name_units` letters until the path has
// `length` units.
std::string LongFolder(const std::string& base, size_t length, size_t name_units) {
  std::string path = base;
  while (path.size() < length) {
    const size_t room = length - path.size() - 1;
    path += "\\" + std::string(std::min(room, name_units), 'w');
  }
  return path.substr(0, length);
}

size_t LongestName(const std::string& path) {
  size_t longest = 0, start = 0;
  for (size_t end; (end = path.find('\\', start)) != std::string::npos; start = end + 1)
    longest = std::max(longest, end - start);
  return std::max(longest, path.size() - start);
}

TEST_F(InstallOutcomeTest, LongInstallationFoldersInstallOrAreRefusedBeforeAnythingIsWritten) {
  TestFolder folder(prefix_, TestName());
  Product product(TestName());
  const std::string setup = SmallProduct(product, folder.win());
  ASSERT_FALSE(setup.empty());
  // Wine's command line holds 32,767 units in all: the longest case is the
  // longest folder that still fits on it.
  for (size_t length : {259u, 260u, 261u, 1027u, 1028u, 2000u, 32000u}) {
    for (size_t name_units : {size_t(100), size_t(length)}) {
      const std::string dir = LongFolder(folder.win(), length, name_units);
      SCOPED_TRACE("folder of " + std::to_string(dir.size()) + " units, names of up to " +
                   std::to_string(name_units));
      // Each folder is a first installation: the registration of the one before goes.
      tharness::Cleanup remove_key(UninstallKeyRemoval(prefix_, TestName()));
      const auto r = Install(setup, {"/silent", "/d:" + dir});
      const std::string file = dir + "\\app.txt";
      if (LongestName(dir) > 255) {
        EXPECT_EQ(r.exit_code, kRefused);
        EXPECT_NE(r.err.find("is too long"), std::string::npos) << r.err.substr(0, 500);
      }
      if (r.exit_code == kRefused) {
        EXPECT_FALSE(prefix_.FileExists(file));
      } else {
        EXPECT_EQ(r.exit_code, kInstalled);
        EXPECT_TRUE(prefix_.FileExists(file));
      }
    }
  }
}

TEST_F(InstallOutcomeTest, ProductFileWithALongPathInstallsOrIsReported) {
  TestFolder folder(prefix_, TestName());
  Product product(TestName());
  std::string relative;
  for (int i = 0; i < 6; ++i) relative += std::string(100, char('a' + i)) + "/";
  product.Add("tree/" + relative + "deep.txt", "deep");
  product.Add("tree/top.txt", "top");
  product.SetToml("[product]\nname = \"" + TestName() + "\"\nversion = \"1.0\"\ninstall_dir = '" + folder.win() +
                  "'\n\n[[files]]\nsource = '" + product.dir().string() + "/tree'\ninclude = '**'\n");
  const std::string setup = product.Build();
  ASSERT_FALSE(setup.empty());
  const auto r = Install(setup, {"/silent"});
  EXPECT_TRUE(r.exit_code == kInstalled || r.exit_code == kCompletedWithErrors) << r.exit_code;
  EXPECT_TRUE(prefix_.FileExists(folder.Win("top.txt")));
  std::string deep = relative + "deep.txt";
  std::replace(deep.begin(), deep.end(), '/', '\\');
  if (r.exit_code == kInstalled) {
    EXPECT_EQ(prefix_.ReadFile(folder.Win(deep)).value_or(""), "deep");
  }
}

struct FolderCase {
  const char* name;
  std::string dir;
  std::string message;  // on stderr
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class UnusableFolderTest : public InstallOutcomeTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(UnusableFolderTest, IsRefusedWithCodeFour) {
  TestFolder folder(prefix_, TestName());
  Product product(TestName());
  const std::string setup = SmallProduct(product, folder.win());
  ASSERT_FALSE(setup.empty());
  const auto r = Install(setup, {"/silent", "/d:" + GetParam().dir});
  EXPECT_EQ(r.exit_code, kRefused);
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Folders, UnusableFolderTest,
                         ::testing::Values(FolderCase{"Relative", "relfolder", "is not a full path"},
                                           FolderCase{"DriveRelative", "C:relfolder", "is not a full path"},
                                           FolderCase{"MissingDrive", "R:\\x", "could not be created"},
                                           FolderCase{"LongName", "C:\\" + std::string(256, 'n'), "is too long"}),
                         [](const auto& info) { return std::string(info.param.name); });

// An 8 MiB drive for a product of 12 MiB: refused before the first file, so
// no half-written product stays behind.
TEST_F(InstallOutcomeTest, ProductLargerThanTheDriveIsRefusedBeforeAnythingIsWritten) {
  SmallDrive drive(prefix_, 8);
  if (!drive.mounted()) GTEST_SKIP() << drive.why_not();

  Product product(TestName());
  for (int i = 0; i < 3; ++i) product.Add("big/part" + std::to_string(i) + ".bin", Pattern(4 << 20, uint32_t(i)));
  product.SetToml("[product]\nname = \"" + TestName() + "\"\nversion = \"1.0\"\ninstall_dir = 'S:\\Product'\n\n"
                  "[[files]]\nsource = '" + product.dir().string() + "/big'\ninclude = '*'\n");
  const std::string setup = product.Build();
  ASSERT_FALSE(setup.empty());
  const auto r = Install(setup, {"/silent"});
  EXPECT_EQ(r.exit_code, kRefused);
  EXPECT_NE(r.err.find("not enough free space"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_empty(drive.host())) << "something was written on the small drive";
}

// Names beyond ASCII and beyond the ANSI code page, in the folder and in the
// product: each file lands under its own name with its own bytes.
TEST_F(InstallOutcomeTest, NamesBeyondTheAnsiCodePageInstall) {
  TestFolder folder(prefix_, TestName());
  Product product(TestName());
  const std::vector<std::string> names = {"caf\xC3\xA9/\xC3\xA9t\xC3\xA9.txt", "\xE4\xB8\xAD\xE6\x96\x87/\xE6\x96\x87.txt",
                                          "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1.txt", "plain.txt"};
  for (const std::string& name : names) product.Add("src/" + name, "content of " + name);
  product.SetToml("[product]\nname = \"" + TestName() + "\"\nversion = \"1.0\"\ninstall_dir = 'C:\\unused'\n\n"
                  "[[files]]\nsource = '" + product.dir().string() + "/src'\ninclude = '**'\n");
  const std::string setup = product.Build();
  ASSERT_FALSE(setup.empty());
  const std::string dir = folder.win() + "\\Pr\xC3\xBC" "fung \xE4\xB8\xAD";
  const auto r = Install(setup, {"/silent", "/d:" + dir});
  EXPECT_EQ(r.exit_code, kInstalled) << r.err;
  for (std::string name : names) {
    const std::string content = "content of " + name;
    std::replace(name.begin(), name.end(), '/', '\\');
    EXPECT_EQ(prefix_.ReadFile(dir + "\\" + name).value_or("(missing)"), content) << name;
  }
}

struct SetupDamage {
  const char* name;
  std::function<void(tharness::SetupFile&)> apply;
  // The archive read to the end of the file: a cut of its last bytes leaves
  // an image the system still loads (a deeper cut is refused by the system's
  // loader before the setup runs at all).
  bool archive_from_file = false;
};

void PrintTo(const SetupDamage& d, std::ostream* os) { *os << d.name; }

class DamagedSetupTest : public InstallOutcomeTest, public ::testing::WithParamInterface<SetupDamage> {};

// A damaged copy stops with a numbered code and writes no file at all.
TEST_P(DamagedSetupTest, StopsWithItsCodeAndWritesNothing) {
  TestFolder folder(prefix_, TestName());
  Product product(TestName());
  for (int i = 0; i < 20; ++i) product.Add("src/f" + std::to_string(i) + ".bin", Pattern(30000, uint32_t(i)));
  product.SetToml("[product]\nname = \"" + TestName() + "\"\nversion = \"1.0\"\ninstall_dir = '" + folder.win() +
                  "'\n\n[[files]]\nsource = '" + product.dir().string() + "/src'\ninclude = '*'\n" +
                  (GetParam().archive_from_file ? "\n[build]\nblock_size = 65536\narchive_from_file = true\n" : ""));
  const std::string setup = product.Build();
  ASSERT_FALSE(setup.empty());
  auto file = tharness::SetupFile::Load(setup);
  ASSERT_TRUE(file);
  GetParam().apply(*file);
  const std::string damaged = product.dir().string() + "/damaged.exe";
  ASSERT_TRUE(file->Save(damaged));
  const auto r = Install(damaged, {"/silent"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_NE(r.err.find("Error code"), std::string::npos) << r.err.substr(0, 500);
  EXPECT_FALSE(fs::exists(folder.host()) && !fs::is_empty(folder.host())) << "files were written";
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedSetupTest,
    ::testing::Values(
        SetupDamage{"TruncatedInTheArchive", [](tharness::SetupFile& f) { f.bytes().resize(f.bytes().size() - 200); },
                    true},
        SetupDamage{"TruncatedAtTheLastByte", [](tharness::SetupFile& f) { f.bytes().pop_back(); }, true},
        SetupDamage{"TwentyFlippedBytes",
                    [](tharness::SetupFile& f) {
                      for (size_t i = 0; i < 20; ++i)
                        f.bytes()[f.archive_offset() + (i * 7919 + 13) % f.header().ArchiveSize] ^= 0x5A;
                    }},
        SetupDamage{"ZeroedBlock",
                    [](tharness::SetupFile& f) {
                      const size_t at = f.archive_offset() + f.header().ArchiveSize / 3;
                      std::fill(f.bytes().begin() + long(at), f.bytes().begin() + long(at + 4096), uint8_t(0));
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

std::vector<std::string> FileNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The product goes to C:, three of its files to the 8 MiB drive S:. The
// first fits; the second, new, does not; the third does not fit either and
// would replace a file that is there. What did not fit is not on S: at all,
// the old file is as it was, the log says why, and the removal list names
// only what was written.
TEST_F(InstallOutcomeTest, FilesThatDoNotFitOnTheirDriveAreNotLeftPartlyWritten) {
  SmallDrive drive(prefix_, 8);
  if (!drive.mounted()) GTEST_SKIP() << drive.why_not();
  TestFolder folder(prefix_, TestName());
  const std::string small = "S:\\Small";
  fs::create_directories(drive.host() + "/Small");
  WriteHostFile(drive.host() + "/Small/old.bin", "the old file, kept");

  Product product(TestName());
  product.Add("c/app.txt", "on C:");
  product.Add("fits/fits.bin", Pattern(3 << 20, 1));
  product.Add("big/big.bin", Pattern(10 << 20, 2));
  product.Add("old/old.bin", Pattern(6 << 20, 3));
  const std::string p = product.dir().string();
  auto entry = [&](const std::string& dir, const std::string& extra) {
    return "[[files]]\nsource = '" + p + "/" + dir + "'\ninclude = '*'\n" + extra + "\n";
  };
  const std::string to_small = "destination = '" + small + "\\'";
  product.SetToml("[product]\nname = \"" + TestName() + "\"\nversion = \"1.0\"\ninstall_dir = '" + folder.win() +
                  "'\n\n[options]\nalways_keep_log = true\nverbose_log = true\n\n" + entry("c", "") +
                  entry("fits", to_small) + entry("big", to_small) + entry("old", to_small));
  const std::string setup = product.Build();
  ASSERT_FALSE(setup.empty());

  const auto r = Install(setup, {"/silent"});
  EXPECT_EQ(r.exit_code, kCompletedWithErrors) << r.err;
  EXPECT_EQ(prefix_.ReadFile(folder.Win("app.txt")).value_or(""), "on C:");
  EXPECT_TRUE(ReadHostFile(drive.host() + "/Small/fits.bin") == Pattern(3 << 20, 1));
  const std::string old_now = ReadHostFile(drive.host() + "/Small/old.bin");
  EXPECT_TRUE(old_now == "the old file, kept") << "old.bin has " << old_now.size() << " bytes";
  EXPECT_EQ(FileNames(drive.host() + "/Small"), (std::vector<std::string>{"fits.bin", "old.bin"}))
      << "nothing partly written, no temporary file";

  const std::string log = ReadHostFile(folder.Host("Install.log"));
  for (const char* name : {"big.bin", "old.bin"}) {
    const std::string path = small + "\\" + name;
    const size_t at = log.find(path + "\r\n");
    ASSERT_NE(at, std::string::npos) << name << " is not in the log\n" << log;
    // The system's text for a full disk (Wine's words, or Windows').
    const std::string why = log.substr(at, 200);
    EXPECT_TRUE(why.find("Disk full") != std::string::npos || why.find("not enough space") != std::string::npos)
        << log;
    EXPECT_EQ(log.find(">>> " + path), std::string::npos) << name << " logged as written\n" << log;
  }
  EXPECT_NE(log.find(">>> " + small + "\\fits.bin"), std::string::npos) << log;

  const std::set<std::string> removal = RemovalLines(ReadHostFile(folder.Host("Uninstall.DAT")));
  EXPECT_TRUE(removal.count(small + "\\fits.bin"));
  EXPECT_FALSE(removal.count(small + "\\big.bin"));
  EXPECT_FALSE(removal.count(small + "\\old.bin"));
}

struct LargeFileCase {
  const char* name;
  uint64_t size;
  std::string extra;  // project lines
};

void PrintTo(const LargeFileCase& c, std::ostream* os) { *os << c.name; }

class LargeFileTest : public InstallOutcomeTest, public ::testing::WithParamInterface<LargeFileCase> {};

// Every file the builder accepts installs, up to its largest (1 GiB),
// byte for byte, in a 32-bit process.
TEST_P(LargeFileTest, InstallsWithItsBytes) {
  const LargeFileCase& c = GetParam();
  TestFolder folder(prefix_, TestName());
  Product product(TestName());
  const std::string source = (product.dir() / "large" / "large.bin").string();
  const uint64_t hash = WriteLargeHostFile(source, c.size);
  product.SetToml("[product]\nname = \"" + TestName() + "\"\nversion = \"1.0\"\ninstall_dir = '" + folder.win() +
                  "'\n" + c.extra + "\n[[files]]\nsource = '" + product.dir().string() +
                  "/large'\ninclude = '*'\n");
  const auto started = std::chrono::steady_clock::now();
  const std::string setup = product.Build();
  ASSERT_FALSE(setup.empty());
  const auto built = std::chrono::steady_clock::now();
  const auto r = Install(setup, {"/silent"});
  const auto installed = std::chrono::steady_clock::now();
  EXPECT_EQ(r.exit_code, kInstalled) << r.err.substr(0, 2000);
  const std::string target = folder.Host("large.bin");
  std::error_code ec;
  EXPECT_EQ(fs::file_size(target, ec), c.size);
  EXPECT_EQ(HashHostFile(target), hash);
  EXPECT_TRUE(RemovalLines(ReadHostFile(folder.Host("Uninstall.DAT"))).count(folder.Win("large.bin")));
  using std::chrono::duration_cast, std::chrono::milliseconds;
  std::printf("%s: build %lld ms, installation %lld ms\n", c.name,
              (long long)duration_cast<milliseconds>(built - started).count(),
              (long long)duration_cast<milliseconds>(installed - built).count());
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LargeFileTest,
    // Compression level 1: the engine reads every level alike, and the build stays quick.
    ::testing::Values(LargeFileCase{"TheLargestFile", uint64_t(1) << 30, "\n[build]\nlevel = 1\n"},
                      // Blocks larger than what is decoded at a time, and each file read back.
                      LargeFileCase{"VerifiedInLargeBlocks", uint64_t(96) << 20,
                                    "\n[options]\nverify_written_files = true\n\n[build]\nblock_size = 67108864\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace install_e2e
