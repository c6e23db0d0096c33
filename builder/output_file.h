// A file written beside its final name and renamed into place only when
// complete, so a failed build never leaves a partial setup behind; nor does
// one ended by SIGINT, SIGTERM or SIGHUP (where the system has signals):
// while the file is open, a handler removes it and the signal then ends the
// process as it would have.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>

#include "builder/build_error.h"

namespace tbuild {

class OutputFile {
 public:
  explicit OutputFile(std::filesystem::path target);
  ~OutputFile();  // removes the temporary file unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  Status Open();
  Status Write(std::span<const uint8_t> bytes);
  Status WriteZeros(uint64_t count);
  Status Rewind();  // back to the start, to overwrite what was written there
  Status Commit();

 private:
  std::filesystem::path target_;
  std::filesystem::path temp_;
  std::FILE* file_ = nullptr;
  bool committed_ = false;
  int signalSlot_ = -1;  // the slot that names temp_ to the signal handler
};

}  // namespace tbuild
