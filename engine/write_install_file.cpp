/*
 * Writes one installed file so that an existing destination stays whole until its successor is
 * complete. TryWrite either creates the file in place or fills a temporary one beside it and moves
 * that over. WriteInstallFile repeats this up to three times, repairing folder and attributes
 * after the first failure, and as a last resort registers a replacement for the restart.
 * WriteNewFile is a cheaper first try for files that do not exist yet; its result can be handed to
 * WriteInstallFile, which counts it as the first attempt. Failures of the target can be retried,
 * whereas corrupt source data ends the work at once.
 */
#include "engine/write_install_file.h"

#include <algorithm>
#include <vector>

#include "corelib/drives.h"
#include "corelib/file_ops.h"
#include "corelib/folders.h"
#include "corelib/handles.h"
#include "corelib/path.h"
#include "corelib/system_info.h"
#include "engine/compare_versions.h"
#include "format/product_flags.h"
#include "run/restart_operations.h"
#include "format/file_record.h"
#include "payload/installer_config.h"
#include "payload/string_table.h"

namespace tess {
namespace {

// The attributes that can block an overwrite: read-only refuses the write access, and
// ReplaceExisting turns hidden and system files away.
constexpr DWORD kClearedOnRetry = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
// 16 MiB. WriteFile takes a 32-bit length while a piece may be larger, so a 40 MiB piece goes out
// as 16, 16 and 8 MiB.
constexpr DWORD kChunk = 16u << 20;
constexpr wchar_t kMismatchText[] = L"The file read back after writing did not match the data.";

using tformat::kNoAttributes;
using tformat::kSettableAttributes;

// kWriteFailed is the target's fault and comes with an error code; kCorrupt means that the data
// source could not deliver, which another attempt would not cure.
enum class Copy { kDone, kWriteFailed, kCorrupt };

// All of `data` from its first byte; `error` says why a write failed.
Copy WriteAll(HANDLE file, FileData& data, DWORD& error) {
  // An earlier attempt or a comparison may have read the data already, so each pass starts over.
  if (!data.Rewind()) return Copy::kCorrupt;
  for (;;) {
    std::span<const uint8_t> piece;
    if (!data.Next(piece)) return Copy::kCorrupt;
    // An empty piece marks the end of the data.
    if (piece.empty()) return Copy::kDone;
    for (size_t done = 0; done < piece.size();) {
      const DWORD want = DWORD(std::min<size_t>(piece.size() - done, kChunk));
      DWORD wrote = 0;
      if (!WriteFile(file, piece.data() + done, want, &wrote, nullptr)) {
        error = GetLastError();
        return Copy::kWriteFailed;
      }
      // A successful write of no bytes would keep this loop running for ever, so it counts as a
      // write fault.
      if (wrote == 0) {
        error = ERROR_WRITE_FAULT;
        return Copy::kWriteFailed;
      }
      done += wrote;
    }
  }
}

enum class Compared { kSame, kDifferent, kCorrupt };

// Reads file and data side by side in steps of at most 1 MiB. A file that cannot be opened or
// read, or that ends early, counts as different; only trouble with the data itself is corrupt.
Compared SameContent(const std::wstring& path, FileData& data) {
  qx::UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return Compared::kDifferent;
  if (!data.Rewind()) return Compared::kCorrupt;
  std::vector<uint8_t> buffer(1 << 20);
  for (;;) {
    std::span<const uint8_t> piece;
    if (!data.Next(piece)) return Compared::kCorrupt;
    if (piece.empty()) break;
    for (size_t done = 0; done < piece.size();) {
      DWORD got = 0;
      const DWORD want = DWORD(std::min(piece.size() - done, buffer.size()));
      if (!ReadFile(file.get(), buffer.data(), want, &got, nullptr) || got == 0) return Compared::kDifferent;
      if (!std::equal(buffer.begin(), buffer.begin() + got, piece.begin() + std::ptrdiff_t(done)))
        return Compared::kDifferent;
      done += got;
    }
  }
  // Nothing after the data.
  DWORD got = 0;
  // One more byte is requested: at the end of the file the read succeeds with a count of 0, and
  // anything else means that the file is longer than the data.
  if (!ReadFile(file.get(), buffer.data(), 1, &got, nullptr) || got != 0) return Compared::kDifferent;
  return Compared::kSame;
}

void ClearProtectingAttributes(const std::wstring& path) {
  const DWORD current = GetFileAttributesW(path.c_str());
  if (current != INVALID_FILE_ATTRIBUTES && (current & kClearedOnRetry))
    SetFileAttributesW(path.c_str(), current & ~kClearedOnRetry);
}

// Replaces only the settable attributes and keeps the others the file has. FILE_ATTRIBUTE_NORMAL
// is valid only on its own, so it is removed before combining and used when nothing else remains.
void ApplyAttributes(const std::wstring& path, uint32_t attributes) {
  if (attributes == kNoAttributes) return;
  DWORD current = GetFileAttributesW(path.c_str());
  if (current == INVALID_FILE_ATTRIBUTES) return;
  current &= ~(kSettableAttributes | FILE_ATTRIBUTE_NORMAL);
  DWORD wanted = current | (attributes & kSettableAttributes);
  if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
  SetFileAttributesW(path.c_str(), wanted);
}

// A file just created or truncated has no settable attribute outside 0x1127
// but the archive bit, so the record's bits are the whole new set.
DWORD NewAttributes(uint32_t attributes) {
  const DWORD wanted = attributes & kSettableAttributes;
  // Zero would tell the system to leave the attributes unchanged, so an empty set has to be
  // written as normal.
  return wanted ? wanted : FILE_ATTRIBUTE_NORMAL;
}

// Times and attributes in one call on the handle that wrote the data, after
// its last write; the path-based calls are the fallback.
void FinishFile(HANDLE file, const std::wstring& path, const tformat::StoredDate& date, uint32_t attributes) {
  // Fields left at zero are not changed by the call, so an undated file keeps its times and a file
  // without recorded attributes keeps its own.
  FILE_BASIC_INFO info{};
  FILETIME time{};
  const bool dated = StoredDateToFileTime(date, time);
  if (dated) {
    info.CreationTime.LowPart = time.dwLowDateTime;
    info.CreationTime.HighPart = LONG(time.dwHighDateTime);
    info.LastWriteTime = info.CreationTime;
  }
  if (attributes != kNoAttributes) info.FileAttributes = NewAttributes(attributes);
  if (!dated && attributes == kNoAttributes) return;
  if (SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info)) return;
  if (dated) SetFileDate(file, date);
  ApplyAttributes(path, attributes);
}

// kMismatch is kept apart from kFailed because no system call failed and there is no error code to
// report.
enum class Attempt { kWritten, kFailed, kMismatch, kCorrupt };

struct AttemptResult {
  Attempt outcome = Attempt::kFailed;
  DWORD error = ERROR_SUCCESS;  // kFailed
};

AttemptResult Failed(DWORD error) { return {Attempt::kFailed, error}; }

void DeleteWritten(const std::wstring& path) {
  // DeleteFileW refuses read-only files, and the record's attributes may already have been
  // applied.
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(path.c_str());
}

// Writes and dates `file` (open at `path`); false with `result` set when
// that failed, and the file is then deleted again.
bool WriteOpenFile(qx::UniqueHandle& file, const std::wstring& path, FileData& data, const tformat::StoredDate& date,
                   uint32_t attributes, AttemptResult& result) {
  DWORD error = ERROR_SUCCESS;
  const Copy copied = WriteAll(file.get(), data, error);
  if (copied == Copy::kDone) {
    FinishFile(file.get(), path, date, attributes);
    // The file stays open on success, so ReplaceExisting can rename it through the same handle.
    return true;
  }
  // The handle shares nothing, so the file must be closed before it can be deleted by its path.
  file.reset();
  DeleteWritten(path);
  result = copied == Copy::kCorrupt ? AttemptResult{Attempt::kCorrupt} : Failed(error);
  return false;
}

// Reads the closed file at `path` back; deletes it again unless it is right.
AttemptResult Verified(const std::wstring& path, FileData& data) {
  AttemptResult result{Attempt::kWritten};
  const Compared same = SameContent(path, data);
  if (same == Compared::kDifferent) result = {Attempt::kMismatch};
  if (same == Compared::kCorrupt) result = {Attempt::kCorrupt};
  if (result.outcome != Attempt::kWritten) DeleteWritten(path);
  return result;
}

// Takes over the handle of a file just created at the path. It is closed before the check, because
// SameContent cannot open a file that is still open for writing.
AttemptResult WriteNew(qx::UniqueHandle file, const std::wstring& path, FileData& data,
                       const tformat::StoredDate& date, uint32_t attributes, bool verify) {
  AttemptResult result;
  if (!WriteOpenFile(file, path, data, date, attributes, result)) return result;
  file.reset();
  return verify ? Verified(path, data) : AttemptResult{Attempt::kWritten};
}

std::wstring FolderOf(const std::wstring& path) {
  std::wstring folder = path;
  qx::ParentFolder(folder);
  return folder;
}

// A new file beside the destination, named as the temporary files are, open
// for writing and renaming. (GetTempFileName would create and close a file
// of its own first, which costs as much again.)
qx::UniqueHandle CreateBeside(const std::wstring& folder, std::wstring& name) {
  // The start value varies with time and process, and the counter goes on from file to file, so a
  // name is seldom tried twice.
  static uint32_t next = GetTickCount() ^ (GetCurrentProcessId() << 4);
  for (int tries = 0; tries < 256; ++tries) {
    wchar_t leaf[16];
    swprintf(leaf, 16, L"\\QXT%04X.tmp", unsigned(next++ & 0xFFFF));
    name = folder + leaf;
    // CREATE_NEW claims the name and detects a collision in one step. DELETE access is what the
    // later rename through this handle requires.
    qx::UniqueHandle file(CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    // Only a taken name is worth another try. Another error, such as a missing right on the
    // folder, comes back at once as an invalid handle, with the reason in the last error.
    if (file || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return qx::UniqueHandle();
}

// Puts the open file in the destination's place through its own handle, or,
// where that is refused, closed and moved.
bool MoveOver(qx::UniqueHandle& file, const std::wstring& temp, const std::wstring& path) {
  // The structure ends in a name of variable length, so its buffer grows with the path.
  // FileNameLength counts bytes without a terminator: 20 characters give 40.
  std::vector<uint8_t> buffer(sizeof(FILE_RENAME_INFO) + path.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = DWORD(path.size() * sizeof(wchar_t));
  std::copy(path.begin(), path.end(), info->FileName);
  // After a verified write the handle is already closed, and the move goes by path straight away.
  if (file && SetFileInformationByHandle(file.get(), FileRenameInfo, info, DWORD(buffer.size()))) return true;
  file.reset();
  return MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

// The destination is there: it must be one this attempt could truncate (not
// locked, and, as creating it anew with normal attributes requires, neither
// hidden nor system). The data goes to a temporary file beside it, which then
// takes its place.
AttemptResult ReplaceExisting(const std::wstring& path, FileData& data, const tformat::StoredDate& date,
                              uint32_t attributes, bool verify) {
  {
    // Sharing nothing makes the open fail while another process uses the file, and write access
    // makes it fail for a read-only one. The probe closes with its block, or it would itself block
    // the replacement.
    const qx::UniqueHandle probe(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!probe) return Failed(GetLastError());
  }
  const DWORD existing = GetFileAttributesW(path.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))
    return Failed(ERROR_ACCESS_DENIED);
  std::wstring temp;
  qx::UniqueHandle file = CreateBeside(FolderOf(path), temp);
  if (!file) return Failed(GetLastError());
  AttemptResult result;
  // On failure WriteOpenFile has already deleted the temporary file, and the destination has not
  // been touched.
  if (!WriteOpenFile(file, temp, data, date, attributes, result)) return result;
  if (verify) {
    file.reset();
    result = Verified(temp, data);
    if (result.outcome != Attempt::kWritten) return result;
  }
  if (MoveOver(file, temp, path)) return {Attempt::kWritten};
  // Saved before closing and deleting, which may change the last error.
  const DWORD error = GetLastError();
  file.reset();
  DeleteWritten(temp);
  return Failed(error);
}

// One attempt: a new file in place, or the replacement of the one there.
AttemptResult TryWrite(const std::wstring& path, FileData& data, const tformat::StoredDate& date,
                       uint32_t attributes, bool verify) {
  // Creating and testing for existence are one call, so no file can appear between them. Only an
  // existing file leads to the replacement; other errors, such as a missing folder, go back to the
  // retry loop.
  qx::UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                    nullptr));
  if (file) return WriteNew(std::move(file), path, data, date, attributes, verify);
  const DWORD error = GetLastError();
  if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return Failed(error);
  return ReplaceExisting(path, data, date, attributes, verify);
}

enum class Registered { kYes, kNo, kCorrupt };

// The replacement at restart through a temporary file beside the
// destination. Appends its outcome to `message`.
Registered RegisterForRestart(const std::wstring& path, FileData& data, const tformat::StoredDate& date,
                              std::wstring& message) {
  // MakeTempFile leaves a file behind under the new name, which is then emptied and filled. An
  // empty name means failure, with the reason in the last error.
  const std::wstring temp = qx::MakeTempFile(FolderOf(path), L"", qx::kTempStayInFolder);
  Copy copied = Copy::kWriteFailed;
  DWORD error = ERROR_SUCCESS;
  if (!temp.empty()) {
    qx::UniqueHandle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) copied = WriteAll(file.get(), data, error);
    else error = GetLastError();
  } else {
    error = GetLastError();
  }
  if (copied != Copy::kDone) {
    if (!temp.empty()) qx::DeleteFile(temp, 0);
    // Corrupt data is reported by the caller, so no message is added here.
    if (copied == Copy::kCorrupt) return Registered::kCorrupt;
    message += L"Failed to register '" + path +
               L"' for replacement because no temporary file could be created.\r\n" + qx::SystemErrorText(error) +
               L"\r\n\r\n";
    return Registered::kNo;
  }
  // The file keeps the access its folder gives it: the restart-time move
  // needs no rights of its own, and a file others may change must not be
  // put in place of a system's file.
  ClearProtectingAttributes(temp);
  // The writing handle is closed by now; the date is set through a second one that asks only for
  // attribute access. A failure costs just the date.
  if (HasDateAndTime(date)) {
    qx::UniqueHandle file(CreateFileW(temp.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
    if (file) SetFileDate(file.get(), date);
  }
  // From here on the temporary file has to stay until the restart, so it is deleted only when the
  // registration fails.
  if (ReplaceAtRestart(temp, path)) {
    message += L"\"" + path + L"\" was successfully registered for replacement.\r\nTemporary file is \"" + temp +
               L"\"\r\nReboot will be required.\r\n\r\n";
    return Registered::kYes;
  }
  error = GetLastError();
  message += L"Failed to register '" + path + L"' for replacement with temporary file '" + temp + L"'\r\n" +
             qx::SystemErrorText(error) + L"\r\n\r\n";
  qx::DeleteFile(temp, 0);
  return Registered::kNo;
}

WriteResult Corrupt(const FileData& data) { return {WriteOutcome::kCorrupt, {}, data.Corruption()}; }

}  // namespace

// The stored fields are converted without a time zone shift, that is, as UTC, and ReadFileDate
// returns UTC as well, so dates from both can be compared. Impossible fields such as month 13 give
// false.
bool StoredDateToFileTime(const tformat::StoredDate& date, FILETIME& out) {
  if (!HasDateAndTime(date)) return false;
  SYSTEMTIME time{};
  time.wYear = WORD(date.Year);
  time.wMonth = WORD(date.Month);
  time.wDay = WORD(date.Day);
  time.wHour = WORD(date.Hour);
  time.wMinute = WORD(date.Minute);
  time.wSecond = WORD(date.Second);
  return SystemTimeToFileTime(&time, &out) != FALSE;
}

bool ReadFileDate(std::wstring_view path, tformat::StoredDate& out) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(std::wstring(path).c_str(), GetFileExInfoStandard, &data)) return false;
  SYSTEMTIME time{};
  if (!FileTimeToSystemTime(&data.ftLastWriteTime, &time)) return false;
  // Milliseconds are dropped, as the stored form ends at seconds.
  out = {time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond};
  return true;
}

bool SetFileDate(HANDLE file, const tformat::StoredDate& date) {
  FILETIME time{};
  if (!StoredDateToFileTime(date, time)) return false;
  // Creation and last write get the same time; the null leaves the last access alone.
  return SetFileTime(file, &time, nullptr, &time) != FALSE;
}

FirstWrite WriteNewFile(std::wstring_view path_view, std::span<const uint8_t> data, const tformat::StoredDate& date,
                        uint32_t attributes) {
  const std::wstring path(path_view);
  qx::UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                    nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    // An existing file is not a failure: the default result says that no first attempt took place,
    // and WriteInstallFile then makes all three of its own.
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return {};
    return {FirstWrite::kFailed, error};
  }
  BytesData bytes(data);
  // The file is not read back here, whatever the configuration's verify flag says.
  const AttemptResult tried = WriteNew(std::move(file), path, bytes, date, attributes, false);
  if (tried.outcome == Attempt::kWritten) return {FirstWrite::kWritten};
  return {FirstWrite::kFailed, tried.error};
}

WriteResult WriteInstallFile(std::wstring_view path, FileData& data, const tformat::StoredDate& date,
                             uint32_t attributes, bool existed) {
  return WriteInstallFile(path, data, date, attributes, existed, FirstWrite{});
}

WriteResult WriteInstallFile(std::wstring_view path_view, FileData& data, const tformat::StoredDate& date,
                             uint32_t attributes, bool existed, const FirstWrite& first) {
  const uint32_t flags = Config().ProductFlagsLow;
  const std::wstring path(path_view);
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    if (attempt == 1 && first.outcome == FirstWrite::kWritten) return {WriteOutcome::kWritten, {}};
    // A failed first write takes the place of attempt 1 without touching the disk again. Its error
    // still triggers the repairs below, and two real attempts remain.
    const AttemptResult tried = attempt == 1 && first.outcome == FirstWrite::kFailed
                                    ? Failed(first.error)
                                    : TryWrite(path, data, date, attributes, (flags & tformat::kLowVerifyWrites) != 0);
    if (tried.outcome == Attempt::kWritten) return {WriteOutcome::kWritten, {}};
    if (tried.outcome == Attempt::kCorrupt) return Corrupt(data);
    if (tried.outcome == Attempt::kMismatch) {
      // No system call failed: the last error says nothing about this.
      if (attempt == 3)
        return {WriteOutcome::kFailed,
                GetString(tformat::kStrCannotWrite) + L" " + path + L"\r\n" + kMismatchText + L"\r\n\r\n"};
      // A mismatch is retried without repairs or a pause, and after the third attempt it ends as a
      // failure without a replacement at the restart.
      continue;
    }
    error = tried.error;
    // The repairs are made once: a missing folder chain is created, and protecting attributes are
    // cleared if the product's flag allows it. If they do not help, repeating them would not
    // either.
    if (attempt == 1) {
      if (error == ERROR_PATH_NOT_FOUND) qx::CreateFolderChain(FolderOf(path));
      if (flags & tformat::kLowClearAttributesOnRetry) ClearProtectingAttributes(path);
    }
    // Gives a program that holds the file briefly, a scanner for example, time to let go. With two
    // pauses the waiting adds up to at most 100 ms.
    if (attempt < 3) Sleep(50);
  }

  std::wstring message = L"\r\n" + GetString(tformat::kStrCannotWrite) + L" " + path + L"\r\n";
  // With the drive gone a replacement at the restart has nowhere to put its temporary file, so the
  // function ends here with its own message.
  if (!qx::DrivePresent(path)) {
    wchar_t line[64];
    swprintf(line, 64, L"Drive %c: is not present.\r\n", path.empty() ? L'?' : path[0]);
    return {WriteOutcome::kFailed, message + line};
  }
  const std::wstring reason = qx::SystemErrorText(error);
  if (!reason.empty()) message += reason + L"\r\n\r\n";
  // A locked file that was there before may wait for the restart; a new one only with the
  // product's flag. An invalid name would be just as invalid after the restart.
  const bool allowed = (existed || (flags & tformat::kLowRestartOnLockedNewFile)) && error != ERROR_INVALID_NAME;
  if (!allowed) return {WriteOutcome::kFailed, message};
  // The outcome is appended to the message, so a failure reports both the original reason and why
  // the replacement could not be registered.
  switch (RegisterForRestart(path, data, date, message)) {
    case Registered::kYes: return {WriteOutcome::kDeferred, message};
    case Registered::kCorrupt: return Corrupt(data);
    case Registered::kNo: break;
  }
  return {WriteOutcome::kFailed, message};
}

}  // namespace tess
