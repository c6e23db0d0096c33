/*
 * Runs programs under a deadline with their output captured, and inspects a Wine prefix from the
 * host side. A Wine run tags its environment with a fresh run id, goes through RunWithTimeout for
 * the process and its pipes, then polls /proc until nothing carrying that id is left. The same
 * /proc scan supplies the report printed when time runs out. File lookups translate the Windows
 * path and read the host file system, while registry lookups are runs of reg whose exit code and
 * text output are interpreted.
 */
#include "tests/harness/wine_prefix.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace tharness {
namespace {

using Clock = std::chrono::steady_clock;

// A variable that is set but empty counts as unset, so the fallback applies to it too.
std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

// A file that cannot be opened reads as an empty string. The /proc scans rely on this, since a
// process can end between being listed and being read. Reading to the end of the stream matters
// there as well, because /proc files report a size of zero.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Wine's own programs, which live as long as the prefix's server does.
bool IsWineService(const std::string& argv0) {
  static const std::array<const char*, 9> kServices = {
      "services.exe", "winedevice.exe", "plugplay.exe", "svchost.exe", "rpcss.exe",
      "explorer.exe", "conhost.exe",    "tabtip.exe",   "wineboot.exe"};
  std::string lower = argv0;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  // Only programs under the Windows directory count as services, so a test's own program called
  // explorer.exe elsewhere is still waited for.
  if (lower.rfind("c:\\windows\\", 0) != 0) return false;
  return std::any_of(kServices.begin(), kServices.end(), [&](const char* s) {
    // The length check comes first because the unsigned subtraction would wrap for a shorter path.
    return lower.size() >= std::strlen(s) && lower.compare(lower.size() - std::strlen(s), std::string::npos, s) == 0;
  });
}

// The programs (pids) running in the prefix, Wine's services and server left
// out; with a run id, only the programs of that run (Windows programs pass
// their environment on, so detached grandchildren carry it too).
std::vector<int> ProgramsIn(const std::string& prefix_dir, const std::string& run_id = "") {
  std::vector<int> pids;
  // Whole environment entries are compared, so a prefix directory ending in p32 does not also
  // match one ending in p32w10.
  const std::string want = "WINEPREFIX=" + prefix_dir;
  const std::string want_run = "TESSARINE_RUN_ID=" + run_id;
  DIR* proc = opendir("/proc");
  if (!proc) return pids;
  while (dirent* e = readdir(proc)) {
    if (!std::isdigit(static_cast<unsigned char>(e->d_name[0]))) continue;
    const std::string base = std::string("/proc/") + e->d_name;
    // An unreadable environment comes back empty, which leaves in_prefix false and skips the
    // process.
    const std::string env = ReadWholeFile(base + "/environ");
    bool in_prefix = false;
    bool in_run = run_id.empty();
    // The entries are separated by NUL bytes; a last entry without one runs to the end of the
    // data.
    for (size_t pos = 0; pos < env.size();) {
      size_t end = env.find('\0', pos);
      if (end == std::string::npos) end = env.size();
      if (env.compare(pos, end - pos, want) == 0) in_prefix = true;
      if (!in_run && env.compare(pos, end - pos, want_run) == 0) in_run = true;
      pos = end + 1;
    }
    if (!in_prefix || !in_run) continue;
    std::string cmd = ReadWholeFile(base + "/cmdline");
    std::string argv0 = cmd.substr(0, cmd.find('\0'));
    std::string comm = ReadWholeFile(base + "/comm");
    // The name is matched by its beginning because comm ends in a newline. The server must be left
    // out: it outlives the programs, and waiting for it would use up the timeout.
    if (comm.rfind("wineserver", 0) == 0 || IsWineService(argv0)) continue;
    pids.push_back(std::atoi(e->d_name));
  }
  closedir(proc);
  return pids;
}

// Declared ahead because DescribePrograms needs it before its definition further down.
std::string Trim(std::string s);

// What is left of a run that went past its time: each program with its
// command line and the state and wait channel of each of its threads, so a
// rare hang leaves a trace in the test's output.
std::string DescribePrograms(const std::vector<int>& pids) {
  std::string text;
  for (int pid : pids) {
    const std::string base = "/proc/" + std::to_string(pid);
    std::string cmd = ReadWholeFile(base + "/cmdline");
    std::replace(cmd.begin(), cmd.end(), '\0', ' ');
    text += "  pid " + std::to_string(pid) + ": " + cmd + "\n";
    DIR* tasks = opendir((base + "/task").c_str());
    // The process may have ended since it was listed; its pid line stays in the report without
    // threads.
    if (!tasks) continue;
    while (dirent* t = readdir(tasks)) {
      if (!std::isdigit(static_cast<unsigned char>(t->d_name[0]))) continue;
      const std::string task = base + "/task/" + t->d_name;
      std::string comm = Trim(ReadWholeFile(task + "/comm"));
      std::string stat = ReadWholeFile(task + "/stat");
      // The thread name in parentheses may itself contain spaces or parentheses, so the last ')'
      // marks its end. In "12 (a) b) S 1" the state is the S two characters after that one.
      const size_t close = stat.rfind(')');
      const char state = close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
      text += std::string("    thread ") + t->d_name + " (" + comm + ") " + state + " " +
              Trim(ReadWholeFile(task + "/wchan")) + "\n";
    }
    closedir(tasks);
  }
  return text;
}

// Forks the program and alternates between reading its pipes and checking for its end, so a
// program that writes more than a pipe holds does not block. When the deadline passes, before_kill
// runs while the processes still exist and can be described. If a pipe or the fork fails, the
// default result comes back with exit code -1.
RunResult RunWithTimeout(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                         const std::map<std::string, std::string>& extra_env,
                         const std::function<void()>& before_kill) {
  RunResult result;
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return result;
  const pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) {
    // The child leads its own process group, which lets the timeout kill reach its descendants in
    // that group without touching the test process.
    setpgid(0, 0);
    // A program that reads its input sees the end of it at once instead of waiting on the test's
    // terminal.
    const int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    for (const auto& [k, v] : extra_env) setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails. _exit skips the exit handlers and the buffered output copied
    // from the parent by fork.
    _exit(127);
  }
  // The parent has to drop its write ends, or the pipes would stay open after the last writer has
  // gone.
  close(out_pipe[1]);
  close(err_pipe[1]);
  const auto deadline = Clock::now() + timeout;
  std::array<pollfd, 2> fds = {{{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}}};
  int open_fds = 2;
  // Reads what arrives within `wait_ms`; false when nothing did.
  auto drain = [&](int wait_ms) {
    if (open_fds == 0 || poll(fds.data(), fds.size(), wait_ms) <= 0) return false;
    bool read_any = false;
    for (int i = 0; i < 2; ++i) {
      // A closed pipe may report only a hangup, so that is read as well; the read then returns 0
      // and the descriptor is retired.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buf, size_t(n));
        read_any = true;
      } else {
        close(fds[i].fd);
        // poll ignores negative descriptors, so the array keeps its shape and index 0 remains
        // stdout.
        fds[i].fd = -1;
        --open_fds;
      }
    }
    return read_any;
  };
  // The end of the program, not of its output, ends the run. The run that
  // starts a prefix's server has it and Wine's services inherit its pipes:
  // they close once the server has shut down, a few seconds after the last
  // program, and a run waits for that so that the next one does not start
  // while the prefix's services are going away. While other tests keep the
  // server alive the pipes stay open: then the run ends after a grace period.
  int status = 0;
  bool ended = false;
  auto left = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()); };
  while (!ended) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    // The end is checked before the deadline, so a program already found finished is not reported
    // as timed out.
    if (!ended && left().count() <= 0) {
      result.timed_out = true;
      break;
    }
    // Waiting at most 20 ms at a time keeps the exit check frequent. Once both pipes are closed
    // drain returns immediately, and the sleep keeps the loop from spinning.
    if (!drain(int(std::clamp<long long>(left().count(), 0, 20))) && open_fds == 0 && !ended)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The grace period never passes the run's own deadline: with a 60 s timeout, a program ending at
  // 5 s is drained until 15 s at most, one ending at 55 s until 60 s.
  const auto grace_end = std::min(deadline, Clock::now() + std::chrono::seconds(10));
  while (ended && open_fds > 0 && Clock::now() < grace_end) drain(50);
  if (result.timed_out) {
    // The report must come before the kill, which takes away the /proc entries it reads.
    before_kill();
    kill(-pid, SIGKILL);
    waitpid(pid, &status, 0);
  } else if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  return result;
}

std::string Trim(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}

}  // namespace

std::string SourceDir() { return EnvOr("TESSARINE_SOURCE_DIR", TESSARINE_DEFAULT_SOURCE_DIR); }
std::string BuilderPath() { return EnvOr("TESSARINE_BUILDER", TESSARINE_DEFAULT_BUILDER); }
std::string StubPath() { return EnvOr("TESSARINE_STUB", TESSARINE_DEFAULT_STUB); }

// dir_ is built from name_, not from the parameter, which has been moved from by then. This
// depends on name_ being declared before dir_.
WinePrefix::WinePrefix(std::string name)
    : name_(std::move(name)),
      dir_(EnvOr("TESSARINE_WINE_PREFIXES", SourceDir() + "/build/wine") + "/" + name_) {}

bool WinePrefix::ready() const {
  struct stat st;
  return stat((dir_ + "/.tessarine-ready").c_str(), &st) == 0;
}

std::string WinePrefix::winver() const { return Trim(ReadWholeFile(dir_ + "/.tessarine-winver")); }

RunResult WinePrefix::Run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                          const std::map<std::string, std::string>& extra_env) const {
  std::vector<std::string> full = {SourceDir() + "/scripts/wine-run", name_};
  full.insert(full.end(), argv.begin(), argv.end());
  // Tests share the prefixes: wait only for what this run started.
  static std::atomic<int> runs{0};
  // The process id keeps test processes running side by side apart, and the counter separates runs
  // within one process, as in "4711-0" and "4711-1".
  const std::string run_id = std::to_string(getpid()) + "-" + std::to_string(runs++);
  std::map<std::string, std::string> env = extra_env;
  env["TESSARINE_RUN_ID"] = run_id;
  const auto start = Clock::now();
  auto report = [&](const char* stage) {
    std::string what;
    for (const auto& a : argv) what += a + " ";
    std::fprintf(stderr, "[harness] %s past %lld ms (%s): %s\n%s", what.c_str(),
                 static_cast<long long>(timeout.count()), stage, run_id.c_str(),
                 DescribePrograms(ProgramsIn(dir_, run_id)).c_str());
  };
  RunResult r = RunWithTimeout(full, timeout, env, [&] { report("the started program had not ended"); });
  const auto used = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  // The wait gets what is left of the timeout but at least one second: after 59.5 s of 60 s it
  // still has 1 s.
  if (!r.timed_out && !WaitForRun(run_id, std::max(timeout - used, std::chrono::milliseconds(1000)))) {
    report("programs it started were still running");
    // The exit code of the started program is kept, so a result can hold both an exit code and
    // timed_out.
    r.timed_out = true;
  }
  return r;
}

bool WinePrefix::WaitForPrograms(std::chrono::milliseconds timeout) const { return WaitForRun("", timeout); }

// The scan precedes the deadline check, so even a zero timeout looks once. An empty run id widens
// the wait to the whole prefix.
bool WinePrefix::WaitForRun(const std::string& run_id, std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  while (!ProgramsIn(dir_, run_id).empty()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A drive letter goes through Wine's dosdevices links, which have lower-case names: "D:\a\b"
// becomes dosdevices/d:/a/b. Without a drive the path is appended to drive_c as it is, so it must
// start with a separator.
std::string WinePrefix::HostPath(const std::string& windows_path) const {
  std::string p = windows_path;
  std::string host;
  if (p.size() >= 2 && p[1] == ':') {
    host = dir_ + "/dosdevices/" + char(std::tolower(static_cast<unsigned char>(p[0]))) + ":";
    p = p.substr(2);
  } else {
    host = dir_ + "/drive_c";
  }
  std::replace(p.begin(), p.end(), '\\', '/');
  return host + p;
}

// A missing file gives nullopt, which callers can tell from an empty file's empty string.
std::optional<std::string> WinePrefix::ReadFile(const std::string& windows_path) const {
  std::ifstream in(HostPath(windows_path), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WinePrefix::FileExists(const std::string& windows_path) const {
  struct stat st;
  return stat(HostPath(windows_path).c_str(), &st) == 0;
}

std::optional<WinePrefix::RegValue> WinePrefix::QueryValue(const std::string& key,
                                                           const std::string& value,
                                                           RegView view) const {
  std::vector<std::string> argv = {"reg", "query", key};
  if (value.empty()) {
    argv.push_back("/ve");
  } else {
    argv.insert(argv.end(), {"/v", value});
  }
  if (view == RegView::k32) argv.push_back("/reg:32");
  if (view == RegView::k64) argv.push_back("/reg:64");
  const RunResult r = Run(argv, std::chrono::seconds(30));
  if (r.exit_code != 0) return std::nullopt;
  // Lines look like "    Name    REG_SZ    data".
  std::istringstream lines(r.out);
  std::string line;
  // The unnamed value is listed by reg under this name, so an empty request has to look for it.
  const std::string shown = value.empty() ? "(Default)" : value;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t type_pos = line.find("    REG_");
    if (type_pos == std::string::npos) continue;
    // The printed name must match exactly, including its case.
    if (Trim(line.substr(0, type_pos)) != shown) continue;
    // For "    Version    REG_SZ    1.2" type_pos is 11, rest is "REG_SZ    1.2" and gap is 6,
    // giving type "REG_SZ" and data "1.2". Without a second gap the data is empty.
    const std::string rest = line.substr(type_pos + 4);
    const size_t gap = rest.find("    ");
    RegValue v;
    v.type = rest.substr(0, gap);
    v.data = gap == std::string::npos ? "" : rest.substr(gap + 4);
    return v;
  }
  return std::nullopt;
}

bool WinePrefix::KeyExists(const std::string& key, RegView view) const {
  std::vector<std::string> argv = {"reg", "query", key};
  if (view == RegView::k32) argv.push_back("/reg:32");
  if (view == RegView::k64) argv.push_back("/reg:64");
  return Run(argv, std::chrono::seconds(30)).exit_code == 0;
}

RunResult RunHost(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                  const std::map<std::string, std::string>& extra_env) {
  return RunWithTimeout(argv, timeout, extra_env, [] {});
}

}  // namespace tharness
