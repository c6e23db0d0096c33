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
};

struct WriteResult {
  WriteOutcome outcome = WriteOutcome::kFailed;
  // kDeferred: the registration's report, for the running log. kFailed: what
  // went wrong, for the error log. Empty when written.
  std::wstring message;
};

// `attributes`: the record's (tformat::kNoAttributes for none). `existed`: a
// file was at the destination before, so a locked one may be replaced at the
// next restart. The caller records that a restart is needed.
WriteResult WriteInstallFile(std::wstring_view path, std::span<const uint8_t> data, const tformat::StoredDate& date,
                             uint32_t attributes, bool existed);

// The date as UTC file time; false for a value without date or time.
bool StoredDateToFileTime(const tformat::StoredDate& date, FILETIME& out);
// The file's last-write time, read without conversion to local time.
bool ReadFileDate(std::wstring_view path, tformat::StoredDate& out);

// Creation and last-write time from the date; the access time stays.
bool SetFileDate(HANDLE file, const tformat::StoredDate& date);

}  // namespace tess
