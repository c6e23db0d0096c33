// The archive read on one thread and on several: the same installation, and
// the same stop at the same point on a damaged archive.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "format/checksum.h"
#include "tests/e2e/install_files_support.h"
#include "tests/harness/prefix_test_support.h"
#include "tests/harness/setup_file.h"
#include "tests/harness/wine_prefix.h"

namespace install_e2e {
namespace {

constexpr int64_t kBaseTime = 1600000000;
const char* const kThreadCounts[] = {"1", "4"};

class InstallThreadsTest : public ProductInstallTest {
 protected:
  tharness::RunResult Install(const std::string& setup, const std::string& threads) {
    auto r = prefix_.Run({setup, "/silent"}, 180s, {{"TESSARINE_INSTALL_THREADS", threads}});
    EXPECT_FALSE(r.timed_out);
    return r;
  }
  // Removes what an installation left, key included, so the next starts afresh.
  void Forget(const TestFolder& folder) {
    fs::remove_all(folder.host());
    UninstallKeyRemoval(prefix_, TestName())();
  }
};

std::string Header(const TestFolder& folder, size_t block_size, const std::string& options = "") {
  return "[product]\nname = \"" + TestName() + "\"\nversion = \"1.0\"\ninstall_dir = '" + folder.win() +
         "'\n\n[options]\nalways_keep_log = true\n" + options + "\n[build]\nblock_size = " +
         std::to_string(block_size) + "\n\n";
}

// Relative path (lower case) -> hash of every file below `root`.
std::map<std::string, uint64_t> Tree(const std::string& root) {
  std::map<std::string, uint64_t> out;
  if (!fs::is_directory(root)) return out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string rel = fs::relative(entry.path(), root).string();
    for (char& c : rel) c = char(std::tolower(static_cast<unsigned char>(c)));
    out[rel] = HashHostFile(entry.path().string());
  }
  return out;
}

// The log without its one line that holds the time of the run.
std::string LogWithoutDate(std::string log) {
  const size_t at = log.find("Install date: ");
  if (at != std::string::npos) log.erase(at, log.find('\n', at) + 1 - at);
  return log;
}

// Files of a block and less, files of many blocks, and one larger than the
// reader holds whole (its data streamed through the blocks).
TEST_F(InstallThreadsTest, OneAndFourThreadsInstallTheSameTreeLogAndUninstallData) {
  TestFolder folder(prefix_, TestName());
  Product product(TestName());
  for (int i = 0; i < 40; ++i)
    product.Add("f/d" + std::to_string(i % 3) + "/s" + std::to_string(i) + ".txt",
                Pattern(size_t(i * 211 % 9000), uint32_t(i)), kBaseTime + i);
  product.Add("f/large.bin", Pattern(5u << 20, 77), kBaseTime);
  product.Add("f/z.txt", "last", kBaseTime);
  product.SetToml(Header(folder, 65536) + "[[files]]\nsource = '" + product.dir().string() +
                  "/f'\ninclude = '**/*'\n");
  const std::string setup = product.Build();
  ASSERT_FALSE(setup.empty());

  struct Outcome {
    int exit_code;
    std::map<std::string, uint64_t> tree;
    std::string log, uninstall_dat;
  };
  std::vector<Outcome> outcomes;
  for (const char* threads : kThreadCounts) {
    Forget(folder);
    const auto r = Install(setup, threads);
    outcomes.push_back({r.exit_code, Tree(folder.host()), LogWithoutDate(ReadHostFile(folder.Host("Install.log"))),
                        ReadHostFile(folder.Host("Uninstall.DAT"))});
    outcomes.back().tree.erase("install.log");  // compared without its date below
    EXPECT_EQ(r.exit_code, 1) << threads << ": " << r.err;
  }
  EXPECT_EQ(outcomes[0].tree.at("large.bin"), HashHostFile(product.dir().string() + "/f/large.bin"));
  EXPECT_FALSE(outcomes[0].uninstall_dat.empty());
  EXPECT_EQ(outcomes[1].tree, outcomes[0].tree);
  EXPECT_EQ(outcomes[1].log, outcomes[0].log);
  EXPECT_EQ(outcomes[1].uninstall_dat, outcomes[0].uninstall_dat);
}

// What a file that cannot be written, a file kept by its overwrite mode and
// read-only files add to the log and the lists comes in archive order, with
// the writes of the files before them still under way on other threads.
TEST_F(InstallThreadsTest, FailedAndKeptFilesAmongManyGiveTheSameLogAndUninstallData) {
  TestFolder folder(prefix_, TestName());
  Product product(TestName());
  for (int i = 0; i < 60; ++i)
    product.Add("f/d" + std::to_string(i % 3) + "/s" + std::to_string(100 + i) + ".txt",
                Pattern(size_t(i * 97 % 3000), uint32_t(i)), kBaseTime + i);
  product.Add("g/kept.txt", "new", kBaseTime);
  product.Add("g/blocked.txt", "never", kBaseTime);
  for (int i = 0; i < 20; ++i) product.Add("h/r" + std::to_string(100 + i) + ".txt", Pattern(500, uint32_t(i)), kBaseTime);
  const std::string dir = product.dir().string();
  product.SetToml(Header(folder, 65536, "verbose_log = true\n") +
                  "[[files]]\nsource = '" + dir + "/f'\ninclude = '**/*'\n\n" +
                  "[[files]]\nsource = '" + dir + "/g'\ninclude = 'kept.txt'\ninto = 'd0'\noverwrite = 'missing-only'\n\n" +
                  "[[files]]\nsource = '" + dir + "/g'\ninclude = 'blocked.txt'\ninto = 'd1'\n\n" +
                  "[[files]]\nsource = '" + dir + "/h'\ninclude = '*'\ninto = 'd3'\nread_only = true\n");
  const std::string setup = product.Build();
  ASSERT_FALSE(setup.empty());

  struct Outcome {
    int exit_code;
    std::map<std::string, uint64_t> tree;
    std::string log, uninstall_dat, kept;
    bool read_only;
  };
  std::vector<Outcome> outcomes;
  for (const char* threads : kThreadCounts) {
    Forget(folder);
    // Kept by its overwrite mode, and a folder where a file is to go.
    fs::create_directories(folder.Host("d0"));
    WriteHostFile(folder.Host("d0\\kept.txt"), "old");
    fs::create_directories(folder.Host("d1\\blocked.txt"));
    const auto r = Install(setup, threads);
    outcomes.push_back({r.exit_code, Tree(folder.host()), LogWithoutDate(ReadHostFile(folder.Host("Install.log"))),
                        ReadHostFile(folder.Host("Uninstall.DAT")), ReadHostFile(folder.Host("d0\\kept.txt")),
                        (fs::status(folder.Host("d3\\r105.txt")).permissions() & fs::perms::owner_write) == fs::perms::none});
    outcomes.back().tree.erase("install.log");
  }
  const Outcome& one = outcomes[0];
  EXPECT_NE(one.log.find("kept.txt was not installed because it already exists"), std::string::npos) << one.log;
  EXPECT_NE(one.log.find("blocked.txt"), std::string::npos) << one.log;
  EXPECT_NE(one.log.find("s159.txt >>> "), std::string::npos) << one.log;
  EXPECT_EQ(one.kept, "old");
  EXPECT_TRUE(one.read_only) << "Wine shows a read-only file without write permission";
  for (size_t k = 1; k < outcomes.size(); ++k) {
    EXPECT_EQ(outcomes[k].exit_code, one.exit_code) << kThreadCounts[k];
    EXPECT_EQ(outcomes[k].tree, one.tree) << kThreadCounts[k];
    EXPECT_EQ(outcomes[k].log, one.log) << kThreadCounts[k];
    EXPECT_EQ(outcomes[k].uninstall_dat, one.uninstall_dat) << kThreadCounts[k];
    EXPECT_EQ(outcomes[k].kept, one.kept) << kThreadCounts[k];
    EXPECT_EQ(outcomes[k].read_only, one.read_only) << kThreadCounts[k];
  }
}

struct Damage {
  const char* what;
  double where;          // the damaged block's place in the archive, 0 first .. 1 last
  bool fix_block_sum;    // the block's checksum made right again (the damage reaches inflation)
  bool fix_archive_sum;  // the archive's checksum made right again (the damage reaches the reader)
};

// Archive offsets of the stored blocks of `file`.
std::vector<size_t> Blocks(const tharness::SetupFile& file) {
  std::vector<size_t> out;
  const size_t start = file.archive_offset(), end = start + file.header().ArchiveSize;
  for (size_t at = start; at + 8 <= end; at += 8 + file.GetU32(at)) out.push_back(at);
  return out;
}

// With a damaged block anywhere, the run stops with the same code, leaving
// the same files, whatever the number of threads; a byte the archive's
// checksum catches stops it before any file is written.
TEST_F(InstallThreadsTest, DamagedBlocksStopTheSameWayWithOneAndFourThreads) {
  TestFolder folder(prefix_, TestName());
  Product product(TestName());
  for (int i = 0; i < 24; ++i) product.Add("f/s" + std::to_string(100 + i) + ".bin", Pattern(3000, uint32_t(i)), kBaseTime);
  product.SetToml(Header(folder, 4096) + "[[files]]\nsource = '" + product.dir().string() + "/f'\ninclude = '*'\n");
  const std::string setup = product.Build();
  ASSERT_FALSE(setup.empty());
  auto file = tharness::SetupFile::Load(setup);
  ASSERT_TRUE(file);
  const std::vector<size_t> blocks = Blocks(*file);
  ASSERT_GT(blocks.size(), 6u);

  const Damage cases[] = {
      {"archive checksum", 0.5, true, false},  {"block checksum, first", 0.0, false, true},
      {"block checksum, middle", 0.5, false, true}, {"block checksum, last", 1.0, false, true},
      {"stream, first", 0.0, true, true},       {"stream, middle", 0.5, true, true},
      {"stream, last", 1.0, true, true},
  };
  for (const Damage& d : cases) {
    auto damaged = *file;
    const size_t at = blocks[size_t(d.where * double(blocks.size() - 1))];
    const uint32_t length = damaged.GetU32(at);
    for (size_t k = 2; k < 10; ++k) damaged.bytes()[at + 8 + k] ^= 0x5A;
    if (d.fix_block_sum) damaged.PutU32(at + 4, tformat::ConfigChecksum(damaged.bytes().data() + at + 8, length));
    if (d.fix_archive_sum)
      damaged.PutU32(damaged.HeaderFieldOffset(8), tformat::ConfigChecksum(damaged.bytes().data() + damaged.archive_offset(),
                                                                           damaged.header().ArchiveSize));
    const std::string path = product.dir().string() + "/damaged.exe";
    ASSERT_TRUE(damaged.Save(path));
    std::vector<std::string> stops;
    std::vector<std::map<std::string, uint64_t>> trees;
    for (const char* threads : kThreadCounts) {
      Forget(folder);
      const auto r = Install(path, threads);
      EXPECT_EQ(r.exit_code, 3) << d.what << ", " << threads << " threads";
      const size_t code = r.err.find("Error code: ");
      stops.push_back(code == std::string::npos ? r.err : r.err.substr(code, 15));
      trees.push_back(Tree(folder.host()));
    }
    EXPECT_EQ(stops[1], stops[0]) << d.what;
    EXPECT_EQ(trees[1], trees[0]) << d.what;
    if (!d.fix_archive_sum) {
      EXPECT_EQ(stops[0].substr(0, 14), "Error code: 55") << d.what;
      EXPECT_TRUE(trees[0].empty()) << d.what;
    }
  }
  Forget(folder);
}

// A product at the builder's limits: two records of almost 1 GiB each, far
// larger than its blocks (a thousandth of a record). It writes some 5 GB, so
// it runs only when TESSARINE_LIMITS_TESTS is set.
TEST_F(InstallThreadsTest, ProductAtTheBuildersLimitsInstallsTheSameWithOneAndFourThreads) {
  if (!std::getenv("TESSARINE_LIMITS_TESTS")) GTEST_SKIP() << "set TESSARINE_LIMITS_TESTS to run it";
  TestFolder folder(prefix_, TestName());
  Product product(TestName());
  const std::string dir = product.dir().string() + "/f";
  const uint64_t sizes[] = {(uint64_t(1) << 30) - (64 << 10), (uint64_t(1) << 30) - (100 << 10)};
  const uint64_t hashes[] = {WriteLargeHostFile(dir + "/a.bin", sizes[0]), WriteLargeHostFile(dir + "/b.bin", sizes[1])};
  // Compressed (level 1 keeps the build quick): Wine refuses to start a
  // 32-bit program whose file is near 2 GiB, even with the archive after the image.
  product.SetToml(Header(folder, 1 << 20) + "level = 1\n\n[[files]]\nsource = '" + dir +
                  "'\ninclude = '*'\n");
  const std::string setup = product.Build();
  ASSERT_FALSE(setup.empty());
  fs::remove_all(dir);  // room for the installations
  for (const char* threads : kThreadCounts) {
    Forget(folder);
    const auto r = Install(setup, threads);
    EXPECT_EQ(r.exit_code, 1) << threads << ": " << r.err.substr(0, 2000);
    const std::string log = ReadHostFile(folder.Host("Install.log"));
    EXPECT_EQ(HashHostFile(folder.Host("a.bin")), hashes[0]) << threads << "\n" << log.substr(0, 3000);
    EXPECT_EQ(HashHostFile(folder.Host("b.bin")), hashes[1]) << threads;
  }
  Forget(folder);
}

}  // namespace
}  // namespace install_e2e
