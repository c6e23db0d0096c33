// Helpers of the file-installation end-to-end tests: a product folder on the
// host built into a setup, the test's own folder in the prefix, the removal
// lines of Uninstall.DAT, the pending restart list, and a small Windows
// program that holds a file open without sharing.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/harness/prefix_test_support.h"
#include "tests/harness/wine_prefix.h"
#include <sys/mount.h>
#include <sys/stat.h>
#include <utime.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace install_e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A project folder with its files; Build() runs the builder.
class Product {
 public:
  explicit Product(const std::string& name);
  ~Product();
  Product(const Product&) = delete;
  Product& operator=(const Product&) = delete;

  const fs::path& dir() const { return dir_; }
  // Writes `content` at `relative` below the folder; `mtime` in seconds since 1970 (UTC).
  fs::path Add(const std::string& relative, const std::string& content, std::optional<int64_t> mtime = {});
  void SetToml(const std::string& toml) { toml_ = toml; }
  // The setup's host path; empty (with a test failure) when the builder failed.
  std::string Build();

 private:
  fs::path dir_;
  std::string toml_;
};

// "C:\TessTest\<name>" in `prefix`, removed before and after the test,
// together with the start-menu folders of that name (a product named like
// its test gets its uninstaller's shortcut there).
class TestFolder {
 public:
  TestFolder(const tharness::WinePrefix& prefix, const std::string& name);
  ~TestFolder();
  const std::string& win() const { return win_; }
  std::string host() const { return prefix_.HostPath(win_); }
  std::string Win(const std::string& relative) const { return win_ + "\\" + relative; }
  std::string Host(const std::string& relative) const { return prefix_.HostPath(Win(relative)); }

 private:
  const tharness::WinePrefix& prefix_;
  std::string name_;
  std::string win_;
};

std::string ReadHostFile(const std::string& path);
void WriteHostFile(const std::string& path, const std::string& content);
void SetHostMtime(const std::string& path, int64_t seconds);
int64_t HostMtime(const std::string& path);

// Deterministic file contents of the given size.
std::string Pattern(size_t size, uint32_t seed);

// A 64-bit hash of a host file's bytes (and of nothing else: a missing file
// hashes as empty).
uint64_t HashHostFile(const std::string& path);
// Writes `size` bytes of compressible text (numbered lines) at `path` without
// holding them; returns their HashHostFile.
uint64_t WriteLargeHostFile(const std::string& path, uint64_t size);

// A small drive S: in the prefix: a tmpfs of `megabytes` mounted for the
// test's lifetime. Mounting needs root: check mounted() (and skip) first.
class SmallDrive {
 public:
  SmallDrive(const tharness::WinePrefix& prefix, int megabytes);
  ~SmallDrive();
  SmallDrive(const SmallDrive&) = delete;
  SmallDrive& operator=(const SmallDrive&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }
  const std::string& host() const { return mount_point_; }

 private:
  std::string drive_, mount_point_, why_not_;
  bool mounted_ = false;
};

// The removal lines of an Uninstall.DAT text (before its first section).
std::set<std::string> RemovalLines(const std::string& uninstall_dat);

// The prefix's PendingFileRenameOperations; set_pending writes it through a
// registry merge file (an empty list deletes the value).
std::vector<std::string> PendingOperations(const tharness::WinePrefix& prefix);
void SetPendingOperations(const tharness::WinePrefix& prefix, const std::vector<std::string>& list);

// Puts the prefix's pending restart operations back when it leaves its scope:
// as they were when it was made, or as given.
class PendingOperationsRestored {
 public:
  explicit PendingOperationsRestored(const tharness::WinePrefix& prefix)
      : PendingOperationsRestored(prefix, PendingOperations(prefix)) {}
  PendingOperationsRestored(const tharness::WinePrefix& prefix, std::vector<std::string> list)
      : prefix_(prefix), saved_(std::move(list)) {}
  ~PendingOperationsRestored() { SetPendingOperations(prefix_, saved_); }
  PendingOperationsRestored(const PendingOperationsRestored&) = delete;
  PendingOperationsRestored& operator=(const PendingOperationsRestored&) = delete;
  const std::vector<std::string>& saved() const { return saved_; }

 private:
  const tharness::WinePrefix& prefix_;
  std::vector<std::string> saved_;
};

// A Windows program that holds files open without sharing until another
// file appears (arguments: that file, then the files to hold); built with the cross compiler, empty when there is none.
std::string LockerProgram();

std::string TestName();

// Every installation with uninstall support registers its product in the
// system's list of installed programs: the key `name` below
// HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall (32-bit view),
// to be removed however the test ends (a tharness::Cleanup), so that no later run takes it for an
// earlier installation.
inline std::function<void()> UninstallKeyRemoval(const tharness::WinePrefix& prefix, const std::string& name) {
  return [&prefix, name] {
    prefix.Run({"reg", "delete", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + name,
                "/reg:32", "/f"},
               std::chrono::seconds(60));
  };
}

// The fixture of the tests that build a product and install it in the 32-bit
// prefix: without the prefix, the builder or the engine there is nothing to run.
class ProductInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tharness::RequirePrefix(prefix_);
    if (IsSkipped() || HasFatalFailure()) return;
    if (tharness::StubPath().empty() || tharness::BuilderPath().empty()) GTEST_SKIP() << "no stub or builder";
    remove_key_.emplace(UninstallKeyRemoval(prefix_, TestName()));
  }

  tharness::WinePrefix prefix_{"p32"};
  // The Uninstall key the test's product registers (named after the test).
  std::optional<tharness::Cleanup> remove_key_;
};




inline std::string TestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "-" + info->name();
  for (char& c : name) {
    if (c == '/') c = '-';
  }
  return name;
}

inline Product::Product(const std::string& name)
    : dir_(fs::temp_directory_path() / ("tess-e2e-" + std::to_string(getpid()) + "-" + name)) {
  fs::remove_all(dir_);
  fs::create_directories(dir_);
}

inline Product::~Product() {
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

inline fs::path Product::Add(const std::string& relative, const std::string& content, std::optional<int64_t> mtime) {
  const fs::path path = dir_ / relative;
  fs::create_directories(path.parent_path());
  WriteHostFile(path.string(), content);
  if (mtime) SetHostMtime(path.string(), *mtime);
  return path;
}

inline std::string Product::Build() {
  WriteHostFile((dir_ / "project.toml").string(), toml_);
  const std::string out = (dir_ / "setup.exe").string();
  auto r = tharness::RunHost({tharness::BuilderPath(), "-q", "--stub", tharness::StubPath(),
                              (dir_ / "project.toml").string(), "-o", out},
                             120s);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.exit_code == 0 ? out : std::string();
}

inline TestFolder::TestFolder(const tharness::WinePrefix& prefix, const std::string& name)
    : prefix_(prefix), name_(name), win_("C:\\TessTest\\" + name) {
  std::error_code ec;
  fs::remove_all(host(), ec);
  tharness::RemoveStartMenuFolders(prefix_, name_);
}

inline TestFolder::~TestFolder() {
  std::error_code ec;
  fs::remove_all(host(), ec);
  tharness::RemoveStartMenuFolders(prefix_, name_);
}


inline std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteHostFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

inline void SetHostMtime(const std::string& path, int64_t seconds) {
  struct utimbuf times;
  times.actime = time_t(seconds);
  times.modtime = time_t(seconds);
  utime(path.c_str(), &times);
}

inline int64_t HostMtime(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return -1;
  return int64_t(st.st_mtime);
}

inline std::string Pattern(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    s[i] = char(x);
  }
  return s;
}

namespace detail {

struct Hash64 {
  uint64_t h = 1469598103934665603ull;
  void Add(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ uint8_t(p[i])) * 1099511628211ull;
  }
};

}  // namespace detail

inline uint64_t HashHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  detail::Hash64 hash;
  std::vector<char> buffer(1 << 20);
  while (in) {
    in.read(buffer.data(), std::streamsize(buffer.size()));
    hash.Add(buffer.data(), size_t(in.gcount()));
  }
  return hash.h;
}

inline uint64_t WriteLargeHostFile(const std::string& path, uint64_t size) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  detail::Hash64 hash;
  std::string chunk;
  uint64_t line = 0;
  for (uint64_t done = 0; done < size;) {
    chunk.clear();
    while (chunk.size() < (1u << 20)) {
      char text[64];
      const int n = std::snprintf(text, sizeof text, "line %012llu of the large file\r\n", (unsigned long long)line++);
      chunk.append(text, size_t(n));
    }
    const size_t take = size_t(std::min<uint64_t>(chunk.size(), size - done));
    out.write(chunk.data(), std::streamsize(take));
    hash.Add(chunk.data(), take);
    done += take;
  }
  return hash.h;
}

inline SmallDrive::SmallDrive(const tharness::WinePrefix& prefix, int megabytes)
    : drive_(prefix.HostPath("S:")), mount_point_("/tmp/tess-e2e-small-" + std::to_string(getpid())) {
  if (geteuid() != 0) {
    why_not_ = "mounting the small drive needs root";
    return;
  }
  fs::create_directories(mount_point_);
  const std::string options = "size=" + std::to_string(megabytes) + "m";
  if (mount("tmpfs", mount_point_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    why_not_ = "mounting a tmpfs failed";
    return;
  }
  mounted_ = true;
  std::error_code ec;
  fs::remove(drive_, ec);
  fs::create_directory_symlink(mount_point_, drive_, ec);
  if (ec) {
    why_not_ = "cannot link drive S: " + ec.message();
    mounted_ = false;
  }
}

inline SmallDrive::~SmallDrive() {
  std::error_code ignored;
  fs::remove(drive_, ignored);
  umount(mount_point_.c_str());
  fs::remove(mount_point_, ignored);
}

inline std::set<std::string> RemovalLines(const std::string& dat) {
  std::set<std::string> lines;
  std::istringstream in(dat);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '[') break;
    lines.insert(line);
  }
  return lines;
}

namespace detail {

inline constexpr char kSessionManager[] = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager";

inline std::string HexUtf16(const std::string& ascii) {
  std::string out;
  char byte[8];
  for (unsigned char c : ascii) {
    std::snprintf(byte, sizeof byte, "%02x,00,", c);
    out += byte;
  }
  return out + "00,00,";
}

}  // namespace detail

inline std::vector<std::string> PendingOperations(const tharness::WinePrefix& prefix) {
  auto v = prefix.QueryValue(detail::kSessionManager, "PendingFileRenameOperations");
  std::vector<std::string> list;
  if (!v || v->data.empty()) return list;
  const std::string& d = v->data;
  for (size_t i = 0;;) {
    const size_t j = d.find("\\0", i);
    list.push_back(d.substr(i, j == std::string::npos ? std::string::npos : j - i));
    if (j == std::string::npos) break;
    i = j + 2;
  }
  return list;
}

inline void SetPendingOperations(const tharness::WinePrefix& prefix, const std::vector<std::string>& list) {
  if (list.empty()) {
    prefix.Run({"reg", "delete", detail::kSessionManager, "/v", "PendingFileRenameOperations", "/f"}, 60s);
    return;
  }
  std::string data;
  for (const std::string& s : list) data += detail::HexUtf16(s);
  data += "00,00";
  const std::string reg = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\"
                          "Control\\Session Manager]\r\n\"PendingFileRenameOperations\"=hex(7):" +
                          data + "\r\n";
  const std::string win = "C:\\TessTest\\pending.reg";
  fs::create_directories(fs::path(prefix.HostPath(win)).parent_path());
  // Version 5 merge files are UTF-16 with a byte-order mark; only then are
  // the hex(7) bytes taken as UTF-16 text.
  std::string utf16 = "\xFF\xFE";
  for (char c : reg) utf16 += std::string{c, '\0'};
  WriteHostFile(prefix.HostPath(win), utf16);
  prefix.Run({"regedit", "/s", win}, 60s);
  std::remove(prefix.HostPath(win).c_str());
}

inline std::string LockerProgram() {
  static std::string built = [] {
    const fs::path dir = fs::temp_directory_path() / ("tess-e2e-locker-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string source = (dir / "locker.c").string();
    const std::string exe = (dir / "locker.exe").string();
    // locker UNTIL FILE...: holds every FILE open without sharing, writes
    // FILE.locked for the first one, and ends when UNTIL exists (or after
    // two minutes).
    WriteHostFile(source,
                  "#include <windows.h>\n"
                  "int wmain(int argc, wchar_t** argv) {\n"
                  "  HANDLE h[16]; int n = 0;\n"
                  "  if (argc < 3) return 2;\n"
                  "  for (int i = 2; i < argc && n < 16; ++i) {\n"
                  "    h[n] = CreateFileW(argv[i], GENERIC_READ | GENERIC_WRITE, 0, 0, OPEN_ALWAYS, 0, 0);\n"
                  "    if (h[n++] == INVALID_HANDLE_VALUE) return 3;\n"
                  "  }\n"
                  "  wchar_t marker[1024]; lstrcpyW(marker, argv[2]); lstrcatW(marker, L\".locked\");\n"
                  "  CloseHandle(CreateFileW(marker, GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0));\n"
                  "  for (int i = 0; i < 2400 && GetFileAttributesW(argv[1]) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);\n"
                  "  for (int i = 0; i < n; ++i) CloseHandle(h[i]);\n"
                  "  return 0;\n"
                  "}\n");
    for (const char* compiler : {"i686-w64-mingw32-gcc-posix", "i686-w64-mingw32-gcc"}) {
      auto r = tharness::RunHost({compiler, "-municode", "-static", "-O1", "-o", exe, source}, 120s);
      if (r.exit_code == 0) return exe;
    }
    return std::string();
  }();
  return built;
}

}  // namespace install_e2e
