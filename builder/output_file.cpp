#include "builder/output_file.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace tbuild {
namespace fs = std::filesystem;

OutputFile::OutputFile(fs::path target) : target_(std::move(target)) {
  temp_ = target_;
  temp_ += ".partial";
}

OutputFile::~OutputFile() {
  if (file_) std::fclose(file_);
  if (!committed_) {
    std::error_code ec;
    fs::remove(temp_, ec);
  }
}

Status OutputFile::Open() {
  file_ = std::fopen(temp_.string().c_str(), "wb");
  if (!file_) return BuildError{std::string("cannot create: ") + std::strerror(errno), temp_.string()};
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
  committed_ = true;
  return Ok();
}

}  // namespace tbuild
