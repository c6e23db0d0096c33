#include "engine/archive_data.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <vector>

#include "corelib/qx_thread.h"

#include "run/exit_procedures.h"
#include "engine/archive_window.h"
#include "format/checksum.h"
#include "format/corruption.h"
#include "payload/installer_config.h"

namespace tess {
namespace {

[[noreturn]] void ArchiveReadFailed(int64_t size, int64_t position) {
  wchar_t text[128];
  swprintf(text, 128, L"Error code 2: failed to read archive data\r\nsize=%d pos=%d", int(size), int(position));
  FatalMessage(text);
}

int64_t FileSize(HANDLE file) {
  LARGE_INTEGER size{};
  return GetFileSizeEx(file, &size) ? size.QuadPart : 0;
}

// Parts of the archive summed by one thread at a time; a multiple of the
// word size, so each part's words are words of the whole.
constexpr uint64_t kSumPart = 4u << 20;
// The windows of other threads: each holds at most this much of the file.
constexpr size_t kWorkerWindow = 4u << 20;
// Summing is bound by reading memory: more threads than this gain nothing.
constexpr unsigned kMaxSumThreads = 4;

}  // namespace

uint32_t ArchiveChecksum(tformat::ArchiveSource& source) {
  tformat::ChecksumAccumulator sum;
  const uint64_t size = source.Size();
  for (uint64_t at = 0; at < size;) {
    const size_t part = size_t(std::min<uint64_t>(size - at, ArchiveWindow::kWindowSize));
    sum.Add(source.View(at, part));
    at += part;
  }
  return sum.Result();
}

ArchiveData ArchiveData::Load(HANDLE own_file) {
  const PayloadInfo& info = Payload();
  const int64_t offset = int64_t(info.section_file_offset) + info.archive_offset;
  int64_t length = 0;
  if (Config().ArchiveFromFile) {
    length = std::max<int64_t>(FileSize(own_file) - offset, 0);
  } else {
    // Never past the section's stored bytes: a header that claims more gives 46, not a fault.
    const int64_t in_section = int64_t(info.section_raw_size) - int64_t(info.archive_offset);
    length = std::clamp<int64_t>(int64_t(info.payload_size) - int64_t(info.archive_offset), 0,
                                 std::max<int64_t>(in_section, 0));
  }
  return FromFile(own_file, uint64_t(offset), uint64_t(length), ArchiveReadFailed);
}

ArchiveData ArchiveData::FromFile(HANDLE file, uint64_t offset, uint64_t length,
                                  ArchiveWindow::FailureHandler on_failure) {
  ArchiveData archive;
  archive.source_ = std::make_unique<ArchiveWindow>(file, offset, length, on_failure);
  archive.file_ = file;
  archive.offset_ = offset;
  return archive;
}

ArchiveData ArchiveData::FromBytes(std::span<const uint8_t> bytes) {
  ArchiveData archive;
  archive.source_ = std::make_unique<tformat::MemoryArchiveSource>(bytes);
  archive.bytes_ = bytes;
  return archive;
}

int ArchiveData::CheckLength() const {
  return int64_t(size()) != int64_t(Payload().archive_size) ? tformat::kArchiveLength : tformat::kOk;
}

std::unique_ptr<tformat::ArchiveSource> ArchiveData::AnotherView() const {
  if (!file_) return std::make_unique<tformat::MemoryArchiveSource>(bytes_);
  return std::make_unique<ArchiveWindow>(file_, offset_, size(), nullptr, kWorkerWindow);
}

namespace {

// Parts of the archive handed out to the summing threads one at a time.
struct SumParts {
  uint64_t size = 0;
  uint64_t parts = 0;
  std::atomic<uint64_t> next{0};
  std::vector<uint8_t> missed;  // parts a worker's window could not show
};

struct SumJob {
  SumParts* parts = nullptr;
  tformat::ArchiveSource* view = nullptr;
  uint32_t words = 0;
};

void SumSomeParts(SumJob& job) {
  SumParts& shared = *job.parts;
  for (uint64_t part; (part = shared.next++) < shared.parts;) {
    const uint64_t at = part * kSumPart;
    const size_t length = size_t(std::min(shared.size - at, kSumPart));
    const std::span<const uint8_t> bytes = job.view->View(at, length);
    if (bytes.size() != length) {
      shared.missed[size_t(part)] = 1;
      continue;
    }
    job.words += tformat::SumChecksumWords(bytes.data(), length & ~size_t(3));
  }
}

unsigned SumThread(void* job) {
  SumSomeParts(*static_cast<SumJob*>(job));
  return 0;
}

}  // namespace

uint32_t ArchiveData::Checksum(unsigned threads) const {
  const uint64_t size = source_->Size();
  const uint64_t parts = (size + kSumPart - 1) / kSumPart;
  if (threads <= 1 || parts <= 1) return ArchiveChecksum(*source_);
  threads = std::min(threads, kMaxSumThreads);
  SumParts shared;
  shared.size = size;
  shared.parts = parts;
  shared.missed.assign(size_t(parts), 0);
  std::vector<std::unique_ptr<tformat::ArchiveSource>> views;
  std::array<SumJob, kMaxSumThreads> jobs;
  {
    // The threads are joined before the views and jobs they use go.
    std::array<qx::Thread, kMaxSumThreads> pool;
    for (unsigned t = 0; t < threads; ++t) {
      jobs[t].parts = &shared;
      if (t == 0) {
        jobs[t].view = source_.get();
        continue;
      }
      views.push_back(AnotherView());
      jobs[t].view = views.back().get();
      // A refused thread leaves its parts to the others.
      pool[t].Start(&SumThread, &jobs[t]);
    }
    SumSomeParts(jobs[0]);
    for (qx::Thread& thread : pool) thread.Join();
  }
  uint32_t words = 0;
  for (const SumJob& job : jobs) words += job.words;
  // Through the main view, which reports a part that cannot be had.
  for (uint64_t part = 0; part < parts; ++part) {
    if (!shared.missed[size_t(part)]) continue;
    const uint64_t at = part * kSumPart;
    const size_t length = size_t(std::min(size - at, kSumPart));
    const std::span<const uint8_t> bytes = source_->View(at, length);
    if (bytes.size() == length) words += tformat::SumChecksumWords(bytes.data(), length & ~size_t(3));
  }
  const size_t tail = size_t(size & 3);
  const std::span<const uint8_t> last = source_->View(size - tail, tail);
  return tformat::FinishChecksum(words, last.data(), last.size(), size);
}

int ArchiveData::CheckChecksum(unsigned threads) const {
  return Checksum(threads) != Payload().archive_checksum ? tformat::kArchiveChecksum : tformat::kOk;
}

}  // namespace tess
