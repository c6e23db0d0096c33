// Writing one installed file: three attempts, optional read-back, the record's
// date and attributes, and the fallback to replacement at the next restart.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "corelib/win.h"
#include "format/config_record.h"

namespace tess {

inline constexpr uint32_t kNoAttributes = 0xFFFFFFFFu;
// Read-only, hidden, system, archive, temporary, offline: the bits a record may set.
inline constexpr DWORD kSettableAttributes = 0x1127;

// `path` in narrow path form; `size` negative stops the run (corruption 5).
// `existed`: a file was at the destination before. `deferred` is set when the
// file was registered to replace the destination at the next restart; the
// result is true only when the file was written now. Failures go to
// `error_log` (ANSI text), a registered replacement to the running log.
bool WriteInstallFile(std::string_view path, const uint8_t* data, int64_t size, const tformat::StoredDate& date,
                      std::string& error_log, uint32_t attributes, bool existed, bool& deferred);

// The date as UTC file time; false for a value without date or time.
bool StoredDateToFileTime(const tformat::StoredDate& date, FILETIME& out);
// The file's last-write time, read without conversion to local time.
bool ReadFileDate(std::wstring_view path, tformat::StoredDate& out);

// Creation and last-write time from the date; the access time stays.
bool SetFileDate(HANDLE file, const tformat::StoredDate& date);

}  // namespace tess
