// The setup a build writes is none of its inputs (-o through the command
// line), and a build ended by a signal leaves no partial setup behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "builder/project_parser.h"
#include "builder/setup_writer.h"
#include "builder_fixture.h"

namespace tbuild {
namespace {

namespace fs = std::filesystem;

const std::string kHead = "[product]\nname = \"X\"\nversion = \"1\"\n";  // lines 1..3

// Every file below `root` with its bytes, but the builder's messages.
std::map<fs::path, std::vector<uint8_t>> Snapshot(const fs::path& root) {
  // The map is keyed by path and compared as a whole, so an added, removed or changed file makes
  // two snapshots differ. Folders are not recorded, so a new empty folder would go unnoticed.
  std::map<fs::path, std::vector<uint8_t>> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // is_regular_file follows symbolic links, so a link to a file is recorded under its own path
    // with the target's bytes. stderr.txt must stay out because each run is given that path
    // between two snapshots.
    if (e.is_regular_file() && e.path().filename() != "stderr.txt") out[e.path()] = testing::ReadBytes(e.path());
  }
  return out;
}

struct OutputCase {
  std::string name;
  std::string project;  // files set sources from src/ (app.exe, readme.txt)
  std::string output;   // relative to the project's folder
  std::string errorFile;  // the file the message starts with, relative
  int line;               // 0: the message names no position
  int column;
  std::string message;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the bytes of the struct.
void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

const std::string kApp = "[[files]]\nsource = \"src\"\ninclude = \"app.exe\"\n";  // 4..6, pattern at 6:11
const std::string kAll = "[[files]]\nsource = \"src\"\ninclude = \"**/*\"\n";

class OutputRefusals : public ::testing::TestWithParam<OutputCase> {};

TEST_P(OutputRefusals, LeaveEveryInputAsItWas) {
  const auto& c = GetParam();
  testing::TempDir dir;
  dir.Write("src/app.exe", "the program");
  dir.Write("src/readme.txt", "read me");
  dir.Write("licence.txt", "licence");
  // The folder has to exist for the output sub/../project.toml, because the system looks up sub
  // before it steps back out of it.
  fs::create_directories(dir.path() / "sub");
  auto stub = testing::MakeStub();
  fs::path stubFile = dir.Write("stub.exe", std::string(stub.begin(), stub.end()));
  fs::path project = dir.Write("project.toml", c.project);
  auto before = Snapshot(dir.path());
  auto run = testing::RunBuilder({"-q", "--stub", stubFile.string(), project.string(), "-o",
                                  (dir.path() / c.output).string()},
                                 dir.path() / "stderr.txt");
  EXPECT_EQ(run.exitCode, 2) << run.err;
  std::string where = (dir.path() / c.errorFile).string() + ":";
  if (c.line) where += std::to_string(c.line) + ":" + std::to_string(c.column) + ":";
  EXPECT_EQ(run.err.rfind("tessarine-build: " + where + " ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  EXPECT_EQ(Snapshot(dir.path()), before) << "nothing written, nothing changed";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputRefusals,
    ::testing::Values(
        OutputCase{"the project file", kHead + kApp, "project.toml", "project.toml", 0, 0,
                   "is the project file itself"},
        OutputCase{"the project file spelt otherwise", kHead + kApp, "sub/../project.toml", "project.toml", 0, 0,
                   "is the project file itself"},
        OutputCase{"the stub", kHead + kApp, "stub.exe", "stub.exe", 0, 0, "is the stub"},
        OutputCase{"a packaged file", kHead + kApp, "src/app.exe", "project.toml", 6, 11,
                   "which this file set packages"},
        OutputCase{"a file the project reads", kHead + "[wizard]\nlicense = \"licence.txt\"\n" + kApp,
                   "licence.txt", "project.toml", 5, 11, "which the project reads"},
        OutputCase{"a new file in a folder the project packages", kHead + kAll, "src/setup.exe", "project.toml", 6,
                   11, "would be written into the folder this file set packages"},
        OutputCase{"a new file below a folder the project packages", kHead + kAll, "src/out/setup.exe",
                   "project.toml", 6, 11, "so a build would read its own output"},
        OutputCase{"a new file a pattern's literal folders reach",
                   kHead + "[[files]]\nsource = \".\"\ninclude = [\"licence.txt\", \"sub/*.exe\"]\nallow_empty = true\n",
                   "sub/setup.exe", "project.toml", 6, 27, "(\"sub/*.exe\" matches \"sub/setup.exe\")"}),
    [](const auto& info) {
      std::string n = info.param.name;
      // GoogleTest accepts only letters, digits and underscores here, so "the stub" becomes
      // "the_stub". The cast keeps a negative char out of isalnum, where it would be undefined
      // behaviour. Two cases must not end up with the same name.
      for (char& ch : n) {
        if (!isalnum(uint8_t(ch))) ch = '_';
      }
      return n;
    });

// Neither output path resembles the input it stands for, so comparing spellings is not enough to
// pass. The hard link goes further: it has no target to resolve, and only the identity of the file
// on disk shows that it is the stub.
TEST(OutputChecks, ALinkToTheProjectIsTheProject) {
  testing::TempDir dir;
  dir.Write("src/app.exe", "the program");
  auto stub = testing::MakeStub();
  fs::path stubFile = dir.Write("stub.exe", std::string(stub.begin(), stub.end()));
  fs::path project = dir.Write("project.toml", kHead + kApp);
  fs::create_symlink(project, dir.path() / "link.toml");
  fs::create_hard_link(stubFile, dir.path() / "stub-link.exe");
  for (const char* output : {"link.toml", "stub-link.exe"}) {
    auto before = Snapshot(dir.path());
    auto run = testing::RunBuilder(
        {"-q", "--stub", stubFile.string(), project.string(), "-o", (dir.path() / output).string()},
        dir.path() / "stderr.txt");
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find("the build would overwrite it"), std::string::npos) << run.err;
    EXPECT_EQ(Snapshot(dir.path()), before);
  }
}

// The exclude line joins the [[files]] table that kAll opens, and its pattern is relative to src.
// In the second round setup.exe already lies in the packaged folder, so a build that picked it up
// would give different bytes from the first.
TEST(OutputChecks, AnExcludedOutputInAPackagedFolderBuildsAgainAndAgain) {
  testing::TempDir dir;
  dir.Write("src/app.exe", "the program");
  auto stub = testing::MakeStub();
  fs::path stubFile = dir.Write("stub.exe", std::string(stub.begin(), stub.end()));
  fs::path project = dir.Write("project.toml", kHead + kAll + "exclude = \"setup.exe\"\n");
  std::vector<uint8_t> first;
  for (int build = 0; build < 2; ++build) {
    auto run = testing::RunBuilder(
        {"-q", "--stub", stubFile.string(), project.string(), "-o", (dir.path() / "src/setup.exe").string()},
        dir.path() / "stderr.txt");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto bytes = testing::ReadBytes(dir.path() / "src/setup.exe");
    if (build == 0) first = bytes;
    EXPECT_EQ(bytes, first) << "the second build packages the same single file";
  }
}

// A build of a large generated product in a child process, held while its
// archive is being written (the progress callback waits on a pipe), then ended
// by the signal: no .partial file remains and the child ends by that signal.
class BuildSignals : public ::testing::TestWithParam<int> {};

TEST_P(BuildSignals, RemoveThePartialSetupAndEndTheBuild) {
  const int signal = GetParam();
  testing::TempDir dir;
  // Four copies of these 16 MiB make a 64 MiB product, which is why the child's threshold of 32
  // MiB is half of it. Noise barely compresses, and the nonzero seed matters because this
  // generator would stay at zero for good.
  std::string noise(16u << 20, '\0');
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (char& ch : noise) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    ch = char(x);
  }
  for (int i = 0; i < 4; ++i) dir.Write("src/part" + std::to_string(i) + ".bin", noise);
  auto stub = testing::MakeStub();
  BuildOptions options;
  options.stub = dir.Write("stub.exe", std::string(stub.begin(), stub.end()));
  options.output = dir.path() / "setup.exe";
  options.progress = false;
  options.threads = 2;
  const fs::path partial = dir.path() / "setup.exe.partial";
  auto project = ParseProjectText(kHead + "[[files]]\nsource = \"src\"\ninclude = \"*.bin\"\n",
                                  dir.path() / "project.toml");
  ASSERT_TRUE(project) << project.error().Format();

  // The child reports on ready and then blocks on hold, which the parent never writes to. Each
  // side closes the ends it does not use, or the other side's read could not see the end of the
  // pipe.
  int ready[2], hold[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(hold), 0);
  pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    close(ready[0]);
    close(hold[1]);
    // As a build started from a terminal: none of the signals ignored.
    for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
    options.onProgress = [&](uint64_t done, uint64_t) {
      if (done < (32u << 20)) return;  // half the product read and written
      char c = 1;
      // _exit skips the exit handlers and destructors that the child shares with the test process.
      // The codes 10 to 13 differ so that a failed check on the wait status tells which way the
      // child left.
      if (write(ready[1], &c, 1) != 1) _exit(10);
      (void)!read(hold[0], &c, 1);  // nothing comes: the signal ends the wait, or the parent's end
      _exit(11);
    };
    auto built = BuildSetupFile(*project, options);
    _exit(built ? 12 : 13);
  }
  close(ready[1]);
  close(hold[0]);
  char c = 0;
  // If the child ends without reporting, its write end closes and read returns 0, so the test
  // fails here instead of hanging.
  const bool underway = read(ready[0], &c, 1) == 1;
  EXPECT_TRUE(underway) << "the build did not reach the middle of its archive";
  if (underway) {
    EXPECT_TRUE(fs::exists(partial));
    EXPECT_GT(fs::file_size(partial), 0u);
    kill(child, signal);
  } else {
    // Without this a child that never reported could keep waitpid waiting for ever.
    kill(child, SIGKILL);
  }
  int status = 0;
  // Waiting comes before the file checks because removal is finished only once the child is gone.
  // The write end of hold stays open until then, since closing it earlier could let the child
  // leave with code 11 instead of by the signal.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(ready[0]);
  close(hold[1]);
  // Removing the file and then exiting with a normal status would fail here: the parent process
  // has to see death by signal.
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  EXPECT_EQ(WTERMSIG(status), underway ? signal : SIGKILL);
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_FALSE(fs::exists(options.output));
}

INSTANTIATE_TEST_SUITE_P(Signals, BuildSignals, ::testing::Values(SIGINT, SIGTERM, SIGHUP), [](const auto& info) {
  return std::string(info.param == SIGINT ? "SIGINT" : info.param == SIGTERM ? "SIGTERM" : "SIGHUP");
});

}  // namespace
}  // namespace tbuild
