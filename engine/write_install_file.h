// Writing one installed file: three attempts, optional read-back, the record's
// date and attributes, and the fallback to replacement at the next restart.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "corelib/win.h"
#include "format/config_record.h"

namespace tess {

enum class WriteOutcome {
  kWritten,
  kDeferred,  // registered to replace the destination at the next restart
  kFailed,
  kCorrupt,  // the data could not be had: `corruption` says why
};

struct WriteResult {
  WriteOutcome outcome = WriteOutcome::kFailed;
  // kDeferred: the registration's report, for the running log. kFailed: what
  // went wrong, for the error log. Empty when written.
  std::wstring message;
  int corruption = 0;
};

// The bytes of one file, handed out in pieces, and from the first byte again
// for another attempt: a large record's data never has to be held whole.
class FileData {
 public:
  virtual ~FileData() = default;
  // Back to the first byte.
  virtual bool Rewind() = 0;
  // The next piece, valid until the next call; empty at the end, once the
  // bytes were found sound.
  virtual bool Next(std::span<const uint8_t>& piece) = 0;
  // After a false from Rewind or Next: the corruption code.
  virtual int Corruption() const = 0;
};

// Bytes the caller keeps alive, as one piece.
class BytesData final : public FileData {
 public:
  explicit BytesData(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool Rewind() override {
    handed_ = false;
    return true;
  }
  bool Next(std::span<const uint8_t>& piece) override {
    piece = handed_ ? std::span<const uint8_t>() : bytes_;
    handed_ = true;
    return true;
  }
  int Corruption() const override { return 0; }

 private:
  std::span<const uint8_t> bytes_;
  bool handed_ = false;
};

// A new file is written in place and deleted again when its writing fails; a
// file that replaces one is written beside it and moved over it only when
// complete, so a failure leaves the old file as it was.
//
// `attributes`: the record's (tformat::kNoAttributes for none). `existed`: a
// file was at the destination before, so a locked one may be replaced at the
// next restart. The caller records that a restart is needed.
WriteResult WriteInstallFile(std::wstring_view path, FileData& data, const tformat::StoredDate& date,
                             uint32_t attributes, bool existed);

// The first attempt at a file that is not there yet, on its own (it may run
// on another thread): created anew, written, dated, closed. Nothing is done
// when a file is already there.
struct FirstWrite {
  enum Outcome { kNotTried, kWritten, kFailed } outcome = kNotTried;
  DWORD error = ERROR_SUCCESS;  // kFailed
};
FirstWrite WriteNewFile(std::wstring_view path, std::span<const uint8_t> data, const tformat::StoredDate& date,
                        uint32_t attributes);
// WriteInstallFile after that first attempt: a failed one counts as the
// first of the three; one not tried changes nothing.
WriteResult WriteInstallFile(std::wstring_view path, FileData& data, const tformat::StoredDate& date,
                             uint32_t attributes, bool existed, const FirstWrite& first);
inline WriteResult WriteInstallFile(std::wstring_view path, std::span<const uint8_t> data,
                                    const tformat::StoredDate& date, uint32_t attributes, bool existed) {
  BytesData bytes(data);
  return WriteInstallFile(path, bytes, date, attributes, existed);
}

// The date as UTC file time; false for a value without date or time.
bool StoredDateToFileTime(const tformat::StoredDate& date, FILETIME& out);
// The file's last-write time, read without conversion to local time.
bool ReadFileDate(std::wstring_view path, tformat::StoredDate& out);

// Creation and last-write time from the date; the access time stays.
bool SetFileDate(HANDLE file, const tformat::StoredDate& date);

}  // namespace tess
