#include "builder/output_file.h"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#endif

namespace tbuild {
namespace fs = std::filesystem;
namespace {

#ifndef _WIN32
// The temporary files open at this moment, for the signal handler. A signal
// handler may only do async-signal-safe work: no allocation, no locks, no
// stdio. So each path is copied into a fixed slot before the slot is armed,
// and the handler does nothing but unlink() the armed paths and raise the
// signal again with its default action. A build has one output file; a few
// slots let a program (or a test) hold more at once.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

struct SignalSlot {
  std::atomic<bool> armed{false};
  char path[4096];
};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler reads the flag");

SignalSlot g_slots[8];
std::mutex g_slotsMutex;   // taking and giving back slots, outside the handler
int g_slotsTaken = 0;
bool g_taken[std::size(g_slots)] = {};
bool g_installed[std::size(kSignals)] = {};

extern "C" void RemovePartialFiles(int signal) {
  for (auto& slot : g_slots) {
    if (slot.armed.load()) ::unlink(slot.path);
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);  // delivered when the handler returns: the process ends as the signal says
}

// Takes a slot for `path`; -1 when none is free or the path does not fit (the
// file is then removed on every exit but a signal). The handler goes in for
// each signal whose action is still the default: one ignored (nohup) or
// handled by the program stays as it is.
int ArmSignalRemoval(const fs::path& path) {
  std::error_code ec;
  const std::string text = fs::absolute(path, ec).string();
  std::lock_guard lock(g_slotsMutex);
  if (ec || text.size() >= sizeof(SignalSlot::path)) return -1;
  for (size_t i = 0; i < std::size(g_slots); ++i) {
    if (g_taken[i]) continue;
    g_taken[i] = true;
    std::memcpy(g_slots[i].path, text.c_str(), text.size() + 1);
    g_slots[i].armed.store(true);
    if (g_slotsTaken++ == 0) {
      for (size_t k = 0; k < std::size(kSignals); ++k) {
        struct sigaction old {};
        if (sigaction(kSignals[k], nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = RemovePartialFiles;
        sigemptyset(&action.sa_mask);
        for (int other : kSignals) sigaddset(&action.sa_mask, other);
        g_installed[k] = sigaction(kSignals[k], &action, nullptr) == 0;
      }
    }
    return int(i);
  }
  return -1;
}

// Once the program has renamed or removed the file itself.
void DisarmSignalRemoval(int slot) {
  if (slot < 0) return;
  std::lock_guard lock(g_slotsMutex);
  g_slots[slot].armed.store(false);
  g_taken[slot] = false;
  if (--g_slotsTaken == 0) {
    for (size_t k = 0; k < std::size(kSignals); ++k) {
      if (g_installed[k]) ::signal(kSignals[k], SIG_DFL);
      g_installed[k] = false;
    }
  }
}
#else
// Windows runs a console's Ctrl+C handler on a thread of its own, where the
// open file could not be deleted; the temporary file is removed on every
// other exit.
int ArmSignalRemoval(const fs::path&) { return -1; }
void DisarmSignalRemoval(int) {}
#endif

}  // namespace

OutputFile::OutputFile(fs::path target) : target_(std::move(target)) {
  temp_ = target_;
  temp_ += ".partial";
}

OutputFile::~OutputFile() {
  if (file_) std::fclose(file_);
  if (!committed_) {
    std::error_code ec;
    fs::remove(temp_, ec);
    DisarmSignalRemoval(signalSlot_);  // after: a signal in between finds nothing to remove
  }
}

Status OutputFile::Open() {
  file_ = std::fopen(temp_.string().c_str(), "wb");
  if (!file_) return BuildError{std::string("cannot create: ") + std::strerror(errno), temp_.string()};
  signalSlot_ = ArmSignalRemoval(temp_);
  return Ok();
}

Status OutputFile::Write(std::span<const uint8_t> bytes) {
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    return BuildError{std::string("cannot write: ") + std::strerror(errno), temp_.string()};
  }
  return Ok();
}

Status OutputFile::WriteZeros(uint64_t count) {
  std::vector<uint8_t> zeros(64 * 1024);
  while (count > 0) {
    size_t n = size_t(std::min<uint64_t>(count, zeros.size()));
    if (auto s = Write(std::span(zeros.data(), n)); !s) return s;
    count -= n;
  }
  return Ok();
}

Status OutputFile::Rewind() {
  if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) {
    return BuildError{std::string("cannot write: ") + std::strerror(errno), temp_.string()};
  }
  return Ok();
}

Status OutputFile::Commit() {
  int rc = std::fclose(file_);
  file_ = nullptr;
  if (rc != 0) return BuildError{std::string("cannot write: ") + std::strerror(errno), temp_.string()};
  std::error_code ec;
  fs::rename(temp_, target_, ec);
  if (ec) return BuildError{"cannot rename into place: " + ec.message(), target_.string()};
  DisarmSignalRemoval(signalSlot_);
  signalSlot_ = -1;
  committed_ = true;
  return Ok();
}

}  // namespace tbuild
