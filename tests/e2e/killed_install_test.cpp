// An installation killed part way (a power cut, a task manager) and run
// again ends with exactly the tree an uninterrupted installation gives:
// every file whole, with its bytes and its date.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "tests/e2e/install_files_support.h"
#include "tests/harness/prefix_test_support.h"
#include "tests/harness/wine_prefix.h"

namespace install_e2e {
namespace {

constexpr int64_t kFileTime = 1600000000;
constexpr int kFiles = 600;

// Relative path -> content and modification time.
using Tree = std::map<std::string, std::pair<std::string, int64_t>>;

Tree ReadTree(const std::string& root) {
  Tree tree;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    const std::string relative = fs::relative(it->path(), root).string();
    // Written at the end of each run, dated by it.
    if (relative == "Install.log" || relative == "Uninstall.DAT" || relative == "uninstall.exe") continue;
    tree[relative] = {ReadHostFile(it->path().string()), HostMtime(it->path().string())};
  }
  return tree;
}

size_t FileCount(const std::string& root) {
  size_t n = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    n += it->is_regular_file();
  return n;
}

// Ends every process whose command line names `marker` at once, as a power
// cut would: no chance to clean up.
void KillProcesses(const std::string& marker) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmdline = ReadHostFile(entry.path().string() + "/cmdline");
    if (cmdline.find(marker) != std::string::npos) kill(std::stoi(pid), SIGKILL);
  }
}

class KilledInstallTest : public ProductInstallTest {};

TEST_F(KilledInstallTest, RerunAfterAKillGivesTheSameTreeAsAnUninterruptedRun) {
  TestFolder folder(prefix_, TestName());
  tharness::Cleanup remove_key(UninstallKeyRemoval(prefix_, TestName()));
  Product product(TestName());
  for (int i = 0; i < kFiles; ++i)
    product.Add("tree/d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".bin",
                Pattern(size_t(2000 + (i * 7919) % 60000), uint32_t(i)), kFileTime + i);
  product.SetToml("[product]\nname = \"" + TestName() + "\"\nversion = \"1.0\"\ninstall_dir = '" + folder.win() +
                  "'\n\n[[files]]\nsource = '" + product.dir().string() + "/tree'\ninclude = '**'\n");
  const std::string setup = product.Build();
  ASSERT_FALSE(setup.empty());

  auto clean = prefix_.Run({setup, "/silent"}, 180s);
  ASSERT_EQ(clean.exit_code, 1) << clean.err;
  const Tree expected = ReadTree(folder.host());
  ASSERT_EQ(expected.size(), size_t(kFiles));

  int interrupted = 0;
  for (const size_t kill_at : {size_t(1), size_t(60), size_t(250), size_t(450), size_t(590)}) {
    SCOPED_TRACE("killed after " + std::to_string(kill_at) + " files");
    fs::remove_all(folder.host());
    std::thread run([&] { prefix_.Run({setup, "/silent"}, 180s); });
    for (int i = 0; i < 2000 && FileCount(folder.host()) < kill_at; ++i) std::this_thread::sleep_for(5ms);
    KillProcesses(setup);
    run.join();
    interrupted += FileCount(folder.host()) < size_t(kFiles) || !fs::exists(folder.Host("Uninstall.DAT"));
    const auto rerun = prefix_.Run({setup, "/silent"}, 180s);
    EXPECT_EQ(rerun.exit_code, 1) << rerun.err;
    const Tree tree = ReadTree(folder.host());
    EXPECT_EQ(tree.size(), expected.size());
    for (const auto& [path, file] : expected) {
      const auto found = tree.find(path);
      if (found == tree.end()) {
        ADD_FAILURE() << path << " missing";
      } else {
        EXPECT_TRUE(found->second == file) << path << " differs";
      }
    }
  }
  // The kills must have hit running installations, not finished ones.
  EXPECT_GE(interrupted, 3);
}

}  // namespace
}  // namespace install_e2e
