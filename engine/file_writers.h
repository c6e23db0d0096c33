// New files created, written, dated and closed on worker threads while the
// main thread goes on with the next records. Under Wine each file costs a
// path lookup, a directory scan and several server round trips that one
// thread can only take one after another; a few threads overlap them. The
// main thread still takes the results in archive order and does all the
// bookkeeping (logs, removal list, lists) itself.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "corelib/qx_thread.h"
#include "engine/write_install_file.h"
#include "format/config_record.h"

namespace tess {

struct FileWriteJob {
  std::wstring path;
  std::vector<uint8_t> data;
  tformat::StoredDate date;
  uint32_t attributes = 0;
  FirstWrite result;  // set by the writer
  bool done = false;  // under the writers' lock
};

class FileWriters {
 public:
  static constexpr unsigned kMaxThreads = 4;

  // Fewer threads when the system refuses some; none leaves Threads() 0.
  explicit FileWriters(unsigned threads);
  ~FileWriters() { Stop(); }
  FileWriters(const FileWriters&) = delete;
  FileWriters& operator=(const FileWriters&) = delete;

  unsigned Threads() const { return started_; }
  // The caller keeps `job` alive until Wait returned for it.
  void Submit(FileWriteJob& job);
  void Wait(FileWriteJob& job);
  // Ends the threads once every file handed over is written (at most
  // RecordsInFlight's few): a run that ends leaves the files of the records
  // it went through, as on one thread. Later jobs are left untried.
  void Stop();

 private:
  static unsigned Entry(void* self);
  void Work();

  qx::CriticalSection lock_;
  qx::ConditionVariable work_;
  qx::ConditionVariable done_;
  std::deque<FileWriteJob*> queue_;
  bool stop_ = false;
  unsigned started_ = 0;
  std::array<qx::Thread, kMaxThreads> threads_;
};

}  // namespace tess
