/*
 * Opens, reads, writes and closes one Win32 file, either directly through its handle or through a
 * copy of the whole content in memory. Both Open overloads close the previous file, settle the
 * names in ResolveName and meet in OpenResolved, which retries, loads the copy if asked and sets
 * the starting position. From then on memory_mode_ decides whether memory_ or the handle serves
 * reads, writes and seeks; the handle stays open underneath. Close writes a changed copy back
 * before it releases the handle. Peeks and ReadAt move the shared position and put it back.
 */
#include "corelib/disk_file.h"

#include "corelib/code_page.h"
#include "corelib/fatal.h"
#include "corelib/file_error.h"
#include "corelib/file_ops.h"
#include "corelib/system_info.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace qx {
namespace {

constexpr DWORD kRetryOnceDelayMs = 150;
constexpr DWORD kSharingRetryDelayMs = 100;
constexpr int kMaxRetries = 5;
constexpr int32_t kStringChunkBytes = 512;  // units: 512 bytes, or 1024 for UTF-16
constexpr int64_t kMax31Bit = std::numeric_limits<int32_t>::max();

DWORD Creation(uint32_t flags) {
  switch (flags & kOpenCreationMask) {
    case kOpenExisting: return OPEN_EXISTING;
    case kOpenCreateNew: return CREATE_NEW;
    case kOpenCreateOrTruncate: return CREATE_ALWAYS;
    default: return OPEN_ALWAYS;
  }
}

// Widens the sharing of one-way opens. kOpenNoWrite with kOpenShareRead gives both share bits, so
// a read-only open can succeed while another handle has the file open for writing. With neither
// share flag the result is 0, an exclusive open.
DWORD Sharing(uint32_t flags) {
  const bool read = (flags & kOpenNoRead) == 0;
  const bool write = (flags & kOpenNoWrite) == 0;
  bool share_read = (flags & kOpenShareRead) != 0;
  bool share_write = (flags & kOpenShareWrite) != 0;
  if (!read && share_write) share_read = true;
  if (!write && share_read) share_write = true;
  return (share_read ? FILE_SHARE_READ : 0) | (share_write ? FILE_SHARE_WRITE : 0);
}

// kOpenNameInTempFolder is left out: it names a particular file, so the caller's creation flags
// still apply to it.
bool MakesNewTempFile(uint32_t mode) {
  return mode == kOpenNewTemp || mode == kOpenNewTempInFolder || mode == kOpenNewTempBeside ||
         mode == kOpenNewTempWithExtension;
}

// Splits at the last backslash and drops it. A name without one gives an empty folder, which leads
// ResolveName to the same call as kOpenNewTemp.
std::wstring FolderPart(std::wstring_view name) {
  const size_t slash = name.rfind(L'\\');
  return slash == std::wstring_view::npos ? std::wstring() : std::wstring(name.substr(0, slash));
}

}  // namespace

int DiskFile::Open(std::string_view narrow_name, uint32_t flags, DWORD attributes) {
  // Comes first so that a changed memory copy of the previous file is written through its own
  // handle before that handle is replaced.
  Close();
  const uint32_t mode = flags & kOpenNameMask;
  if (mode != kOpenNewTemp && narrow_name.empty()) {
    // Set by hand because no system call has failed here, yet callers may read the last error
    // after Open.
    SetLastError(ERROR_INVALID_NAME);
    return Fail(kFileBadName, flags);
  }
  // A "|" name is UTF-8 and keeps the "|" form when shown again.
  const std::wstring wide = FromNarrowPath(narrow_name);
  if (!ResolveName(wide, flags)) return Fail(FileErrorFromSystem(GetLastError(), wide, true), flags);
  // Must follow ResolveName, which has just overwritten narrow_name_ with a conversion of the wide
  // name.
  if (mode == kOpenNameAsGiven) narrow_name_ = std::string(narrow_name);
  return OpenResolved(flags, attributes);
}

int DiskFile::Open(std::wstring_view name, uint32_t flags, DWORD attributes) {
  Close();
  flags |= kOpenWideName;
  if ((flags & kOpenNameMask) != kOpenNewTemp && name.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return Fail(kFileBadName, flags);
  }
  if (!ResolveName(name, flags)) return Fail(FileErrorFromSystem(GetLastError(), name, true), flags);
  return OpenResolved(flags, attributes);
}

// Sets both names by the name mode; the temporary modes create the file.
bool DiskFile::ResolveName(std::wstring_view name, uint32_t flags) {
  switch (flags & kOpenNameMask) {
    case kOpenNewTemp: wide_name_ = MakeTempFile(L"", L"", 0); break;
    case kOpenNewTempInFolder: wide_name_ = MakeTempFile(name, L"", 0); break;
    case kOpenNameInTempFolder: wide_name_ = TempFolder() + std::wstring(name); break;
    case kOpenNewTempBeside: wide_name_ = MakeTempFile(FolderPart(name), L"", 0); break;
    case kOpenNewTempWithExtension: wide_name_ = MakeTempFile(L"", name, 0); break;
    default: wide_name_ = std::wstring(name); break;
  }
  narrow_name_ = ToNarrowPath(wide_name_);
  // An empty name means that no file name could be made; both Open overloads turn it into an error
  // code.
  return !wide_name_.empty();
}

int DiskFile::OpenResolved(uint32_t flags, DWORD attributes) {
  read_allowed_ = (flags & kOpenNoRead) == 0;
  write_allowed_ = (flags & kOpenNoWrite) == 0;
  const DWORD access = (read_allowed_ ? GENERIC_READ : 0) | (write_allowed_ ? GENERIC_WRITE : 0);
  // The temporary file already exists by now, so CREATE_NEW would fail on it; CREATE_ALWAYS
  // reopens it empty.
  const DWORD creation = MakesNewTempFile(flags & kOpenNameMask) ? CREATE_ALWAYS : Creation(flags);

  int retries = 0;
  // The two kinds of retry share one counter. A lasting sharing violation gets six attempts with
  // 500 ms of waiting, or 150 + 4 * 100 = 550 ms with kOpenRetryOnce. Any other lasting error gets
  // a second attempt only with that flag.
  for (;;) {
    handle_.reset(CreateFileW(wide_name_.c_str(), access, Sharing(flags), nullptr, creation, attributes,
                              nullptr));
    if (handle_) break;
    const DWORD error = GetLastError();
    if ((flags & kOpenRetryOnce) && retries == 0) {
      ++retries;
      Sleep(kRetryOnceDelayMs);
    } else if (error == ERROR_SHARING_VIOLATION && (flags & kOpenNoSharingRetry) == 0 &&
               retries < kMaxRetries) {
      ++retries;
      Sleep(kSharingRetryDelayMs);
    } else {
      const int code = FileErrorFromSystem(error, wide_name_, write_allowed_);
      read_allowed_ = write_allowed_ = false;
      return Fail(code, flags);
    }
  }

  if ((flags & kOpenInMemory) && !LoadIntoMemory()) {
    // Saved across Close, whose own system calls could replace the error that the caller is to
    // see.
    const DWORD error = GetLastError();
    Close();
    SetLastError(error);
    return Fail(kFileReadIntoMemoryFailed, flags);
  }
  // Runs after the load, so in memory mode it moves the position of the copy, not that of the
  // handle.
  if (flags & kOpenAtEnd) SeekFromEnd(0);
  if (flags & kOpenThenClose) Close();
  return kFileOk;
}

// Each failing return of Open passes through here, so kOpenRequired is honoured in one place.
int DiskFile::Fail(int code, uint32_t flags) {
  if (flags & kOpenRequired) {
    FatalError("Failed to open required file:\r\n%s\r\n\r\n%s", narrow_name_.c_str(), FileErrorMessage(code));
  }
  return code;
}

// Relies on the handle still being at position 0 after opening. Reading goes through ReadExact, so
// a non-empty file opened with kOpenNoRead cannot be loaded.
bool DiskFile::LoadIntoMemory() {
  const int64_t size = Size64();
  if (size < 0 || size > kMax31Bit - 2) return false;
  String content;
  content.SetLength(static_cast<int32_t>(size));
  if (size > 0 && !ReadExact(content.Data(), static_cast<int32_t>(size))) return false;
  memory_ = MemoryStream(std::move(content));
  // Set last, because Size64 and ReadExact above must still work on the handle.
  memory_mode_ = true;
  buffer_dirty_ = false;
  return true;
}

void DiskFile::Close() {
  if (memory_mode_) {
    // Cleared before the write-back so that RewriteContent, SeekFromStart and Write take their
    // handle branches. write_allowed_ has to stay set until afterwards, since Write checks it, and
    // memory_ must live on because the content passed is a view into it.
    memory_mode_ = false;
    if (buffer_dirty_ && handle_) RewriteContent(memory_.Content().View());
    memory_ = MemoryStream();
    buffer_dirty_ = false;
  }
  handle_.reset();
  read_allowed_ = write_allowed_ = false;
}

bool DiskFile::Refuse(const char* text) {
  last_error_text_ = text;
  return false;
}

bool DiskFile::RefuseSystem() {
  last_error_text_ = SystemErrorTextA(GetLastError());
  return false;
}

// All or nothing: a short read counts as failure, although the position has then moved. Zero bytes
// succeed before any other check, even on a closed file.
bool DiskFile::ReadExact(void* buffer, int32_t n) {
  if (n == 0) return true;
  if (n < 0) {
    char text[48];
    std::snprintf(text, sizeof text, "Illegal block size %d", static_cast<int>(n));
    return Refuse(text);
  }
  if (!buffer) return Refuse("read(NULL)");
  if (!read_allowed_) return Refuse("Read access denied");
  if (memory_mode_) return memory_.ReadExact(buffer, n) || Refuse("Read past end of file");
  if (!handle_) return Refuse("File not open");
  DWORD got = 0;
  if (!::ReadFile(handle_.get(), buffer, static_cast<DWORD>(n), &got, nullptr)) return RefuseSystem();
  // ReadFile reports success at the end of the file and just delivers fewer bytes, so the count
  // needs its own test.
  if (got != static_cast<DWORD>(n)) return Refuse("Read past end of file");
  return true;
}

// Unlike ReadExact, refuses a size of 0. A result of 0 can mean the end of the file or a failure;
// reaching the end through the handle leaves last_error_text_ as it was.
int32_t DiskFile::ReadUpTo(void* buffer, int32_t n) {
  if (n <= 0) {
    char text[48];
    std::snprintf(text, sizeof text, "Illegal block size %d", static_cast<int>(n));
    Refuse(text);
    return 0;
  }
  if (!buffer) return Refuse("NULL block pointer"), 0;
  if (!read_allowed_) return Refuse("Read access denied"), 0;
  if (memory_mode_) return memory_.ReadUpTo(buffer, n);
  if (!handle_) return Refuse("File not open"), 0;
  DWORD got = 0;
  if (!::ReadFile(handle_.get(), buffer, static_cast<DWORD>(n), &got, nullptr)) return RefuseSystem(), 0;
  return static_cast<int32_t>(got);
}

// Reads chunks up to the terminator, then seeks back to just after it.
template <class Unit>
bool DiskFile::ReadTerminated(String& out) {
  // With 512 bytes read and the terminator at index 10, kept is 10 and the final seek goes back
  // 512 - 11 = 501 bytes, to position 11 of the string. If the file ends first, the result is
  // false and out holds the units read so far.
  out.Clear();
  constexpr int32_t kChunkBytes = kStringChunkBytes * static_cast<int32_t>(sizeof(Unit));
  Unit chunk[kStringChunkBytes];
  for (;;) {
    const int32_t got = ReadUpTo(chunk, kChunkBytes);
    const int32_t units = got / static_cast<int32_t>(sizeof(Unit));
    if (units <= 0) {
      if (got > 0) SeekRelative(-got);  // an odd last byte
      return false;
    }
    const Unit* end = std::find(chunk, chunk + units, Unit{0});
    const int32_t kept = static_cast<int32_t>(end - chunk);
    out.Append(chunk, kept * static_cast<int32_t>(sizeof(Unit)));
    if (end != chunk + units) return SeekRelative(-(got - (kept + 1) * static_cast<int32_t>(sizeof(Unit))));
    // A 16-bit unit cut in half by a short read is given back, so the next pass reads it whole or
    // meets it as the odd last byte.
    if (got % sizeof(Unit)) SeekRelative(-1);
  }
}

bool DiskFile::ReadString(String& out) {
  if (memory_mode_) return memory_.ReadString(out);
  return ReadTerminated<char>(out);
}

bool DiskFile::ReadStringW(String& out) {
  if (memory_mode_) return memory_.ReadStringW(out);
  return ReadTerminated<uint16_t>(out);
}

bool DiskFile::PeekBlock(void* buffer, int32_t n) {
  if (memory_mode_) return memory_.PeekBlock(buffer, n);
  const int64_t position = Tell();
  if (position < 0) return false;
  const bool ok = ReadExact(buffer, n);
  // Runs whether or not the read succeeded, since a short read has moved the position too.
  SeekFromStart(position);
  return ok;
}

// At position 10 with n = 2 it seeks to 8, lets PeekBlock read bytes 8 and 9, and returns to 10.
// The first test covers both a block that would start before the file and a Tell of -1.
bool DiskFile::PeekPreviousBlock(void* buffer, int32_t n) {
  const int64_t position = Tell();
  if (position < n || !SeekFromStart(position - n)) return false;
  const bool ok = PeekBlock(buffer, n);
  SeekFromStart(position);
  return ok;
}

int DiskFile::PeekByte() {
  // Unsigned, so that a byte 0xFF gives 255 and stays distinct from the -1 of a failed peek.
  unsigned char b;
  return PeekBlock(&b, 1) ? b : -1;
}

int DiskFile::PeekPreviousByte() {
  unsigned char b;
  return PeekPreviousBlock(&b, 1) ? b : -1;
}

int32_t DiskFile::PeekUnit16() {
  uint16_t u;
  return PeekBlock(&u, 2) ? u : -1;
}

int32_t DiskFile::PeekPreviousUnit16() {
  uint16_t u;
  return PeekPreviousBlock(&u, 2) ? u : -1;
}

// Needs 64 bits because each 32-bit pattern is a valid result, which leaves no room for -1 in a
// narrower type.
int64_t DiskFile::PeekUInt32() {
  uint32_t u;
  return PeekBlock(&u, 4) ? int64_t{u} : -1;
}

bool DiskFile::SeekRelative(int64_t delta) {
  if (memory_mode_) return memory_.SeekRelative(delta);
  LARGE_INTEGER distance;
  distance.QuadPart = delta;
  return handle_ && SetFilePointerEx(handle_.get(), distance, nullptr, FILE_CURRENT);
}

bool DiskFile::SeekFromStart(int64_t offset) {
  if (memory_mode_) return memory_.SeekFromStart(offset);
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  return handle_ && SetFilePointerEx(handle_.get(), distance, nullptr, FILE_BEGIN);
}

bool DiskFile::SeekFromEnd(int64_t offset) {
  if (memory_mode_) return memory_.SeekFromEnd(offset);
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  return handle_ && SetFilePointerEx(handle_.get(), distance, nullptr, FILE_END);
}

int64_t DiskFile::Tell() {
  if (memory_mode_) return memory_.Tell();
  if (!handle_) return -1;
  LARGE_INTEGER zero{}, position{};
  // Moving by zero from the current position is how Win32 reports that position.
  if (!SetFilePointerEx(handle_.get(), zero, &position, FILE_CURRENT)) return -1;
  return position.QuadPart;
}

int32_t DiskFile::Tell32() {
  const int64_t position = Tell();
  if (position > kMax31Bit) {
    SetLastError(ERROR_ARITHMETIC_OVERFLOW);
    return -1;
  }
  return static_cast<int32_t>(position);
}

bool DiskFile::AtEnd() {
  if (memory_mode_) return memory_.AtEnd();
  const int64_t position = Tell();
  // A file that is not open counts as being at its end, so loops that test AtEnd stop.
  return position < 0 || position >= Size64();
}

int64_t DiskFile::Size64() {
  if (memory_mode_) return memory_.Content().Length();
  LARGE_INTEGER size{};
  if (!handle_ || !GetFileSizeEx(handle_.get(), &size)) return -1;
  return size.QuadPart;
}

// -1 stands both for a size beyond 31 bits and for a failed query; Size64 tells them apart.
int32_t DiskFile::Size() {
  const int64_t size = Size64();
  return size > kMax31Bit ? -1 : static_cast<int32_t>(size);
}

bool DiskFile::ReadAt(void* buffer, int32_t n, int64_t offset) {
  const int64_t position = Tell();
  if (position < 0 || !SeekFromStart(offset)) return false;
  const bool ok = ReadExact(buffer, n);
  SeekFromStart(position);
  return ok;
}

// Expects an open handle. 2500000 bytes go out as 1048576, 1048576 and 402848. When a later chunk
// fails, the earlier ones are already in the file. The optional flush happens once, after the last
// chunk.
bool DiskFile::HandleWrite(const void* data, int32_t n) {
  const char* bytes = static_cast<const char*>(data);
  for (int32_t done = 0; done < n;) {
    const DWORD chunk = static_cast<DWORD>(std::min(n - done, kWriteChunkBytes));
    DWORD written = 0;
    if (!::WriteFile(handle_.get(), bytes + done, chunk, &written, nullptr)) return RefuseSystem();
    if (written != chunk) return Refuse("Not all data could be written");
    done += static_cast<int32_t>(chunk);
  }
  if (flush_after_write_) FlushFileBuffers(handle_.get());
  return true;
}

bool DiskFile::Write(const void* data, int32_t n) {
  if (n == 0) return true;
  if (n < 0) return Refuse("Illegal write size");
  if (!write_allowed_) return Refuse("Write access denied");
  if (memory_mode_) {
    // Marks the copy as changed so that Close writes it back; until then the file on disk keeps
    // its old content.
    buffer_dirty_ = true;
    return memory_.Write(data, n);
  }
  if (!handle_) return Refuse("File not open");
  return HandleWrite(data, n);
}

// In memory mode this replaces the copy and leaves the position at its end, as a real write would;
// the disk follows at Close.
bool DiskFile::RewriteContent(std::string_view content) {
  if (content.size() > static_cast<size_t>(kMax31Bit)) return Refuse("Illegal write size");
  if (memory_mode_) {
    if (!write_allowed_) return Refuse("Write access denied");
    memory_ = MemoryStream(String(content));
    memory_.SeekFromEnd(0);
    buffer_dirty_ = true;
    return true;
  }
  if (!handle_) return Refuse("File not open");
  if (!SeekFromStart(0) || !Write(content.data(), static_cast<int32_t>(content.size()))) return false;
  // Cuts the file at the position where the write ended: 40 bytes written over a 100-byte file
  // leave 40. Empty content writes nothing, so the cut falls at 0.
  return SetEndOfFile(handle_.get()) || RefuseSystem();
}

}  // namespace qx
