// DiskFile: one open file with a byte-stream reader and a writer, its open
// modes in one flag word, and an optional mode that holds the whole file in
// memory and writes it back on close. Open reports a file error code
// (corelib/file_error.h); reads and writes keep the text of their last failure.
#pragma once

#include "corelib/handles.h"
#include "corelib/memory_stream.h"
#include "corelib/stream.h"
#include "corelib/string.h"
#include "corelib/win.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qx {

// Open flag word.
inline constexpr uint32_t kOpenOrCreate = 0x0;
inline constexpr uint32_t kOpenExisting = 0x1;
inline constexpr uint32_t kOpenCreateNew = 0x2;
inline constexpr uint32_t kOpenCreateOrTruncate = 0x3;
inline constexpr uint32_t kOpenCreationMask = 0x3;
inline constexpr uint32_t kOpenNoRead = 0x8;
inline constexpr uint32_t kOpenNoWrite = 0x10;
inline constexpr uint32_t kOpenRequired = 0x20;  // a failure is fatal
inline constexpr uint32_t kOpenRetryOnce = 0x40;  // after 150 ms, on any failure
inline constexpr uint32_t kOpenInMemory = 0x80;
inline constexpr uint32_t kOpenShareRead = 0x100;
inline constexpr uint32_t kOpenShareWrite = 0x200;
inline constexpr uint32_t kOpenAtEnd = 0x400;
inline constexpr uint32_t kOpenThenClose = 0x800;  // create or test only
inline constexpr uint32_t kOpenNoSharingRetry = 0x1000;
inline constexpr uint32_t kOpenWideName = 0x2000;
// Name modes (bits 29-31); the new-temporary-file modes always create or truncate.
inline constexpr uint32_t kOpenNameMask = 0xE0000000;
inline constexpr uint32_t kOpenNameAsGiven = 0x00000000;
inline constexpr uint32_t kOpenNewTemp = 0x20000000;            // in the temporary folder
inline constexpr uint32_t kOpenNewTempInFolder = 0x40000000;    // the name is the folder
inline constexpr uint32_t kOpenNameInTempFolder = 0x60000000;   // the name inside the temporary folder
inline constexpr uint32_t kOpenNewTempBeside = 0x80000000;      // in the folder part of the name
inline constexpr uint32_t kOpenNewTempWithExtension = 0xA0000000;  // the name is the extension

inline constexpr int32_t kWriteChunkBytes = 1 << 20;

class DiskFile : public Reader, public Writer {
 public:
  DiskFile() = default;
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;
  ~DiskFile() override { Close(); }

  // The wide overload takes UTF-16 (kOpenWideName is implied); the narrow one
  // the narrow path form. Returns a file error code and leaves the system's
  // error as last error.
  int Open(std::wstring_view name, uint32_t flags, DWORD attributes = FILE_ATTRIBUTE_NORMAL);
  int Open(std::string_view narrow_name, uint32_t flags, DWORD attributes = FILE_ATTRIBUTE_NORMAL);
  // Writes a changed memory buffer back, then releases everything.
  void Close();
  bool IsOpen() const { return handle_ || memory_mode_; }

  bool ReadExact(void* buffer, int32_t n) override;
  int32_t ReadUpTo(void* buffer, int32_t n) override;
  bool ReadString(String& out) override;
  bool ReadStringW(String& out) override;
  int PeekByte() override;
  int PeekPreviousByte() override;
  int32_t PeekUnit16() override;
  int32_t PeekPreviousUnit16() override;
  int64_t PeekUInt32() override;
  bool PeekBlock(void* buffer, int32_t n) override;
  bool SeekRelative(int64_t delta) override;
  int64_t Tell() override;
  bool SeekFromStart(int64_t offset) override;
  bool SeekFromEnd(int64_t offset) override;
  bool AtEnd() override;

  // 1 MiB system writes.
  bool Write(const void* data, int32_t n) override;

  int32_t Tell32();  // -1 and arithmetic overflow beyond 31 bits
  int64_t Size64();  // keeps the position
  int32_t Size();    // -1 beyond 31 bits
  bool ReadAt(void* buffer, int32_t n, int64_t offset);  // keeps the position
  // Seeks to 0, writes `content` and ends the file there.
  bool RewriteContent(std::string_view content);

  void SetFlushAfterWrite(bool flush) { flush_after_write_ = flush; }
  const std::string& LastErrorText() const { return last_error_text_; }
  const std::string& NarrowName() const { return narrow_name_; }
  const std::wstring& WideName() const { return wide_name_; }
  HANDLE handle() const { return handle_.get(); }
  bool InMemory() const { return memory_mode_; }

 private:
  int OpenResolved(uint32_t flags, DWORD attributes);
  bool ResolveName(std::wstring_view name, uint32_t flags);
  int Fail(int code, uint32_t flags);
  bool LoadIntoMemory();
  bool Refuse(const char* text);
  bool RefuseSystem();
  bool HandleWrite(const void* data, int32_t n);
  bool PeekPreviousBlock(void* buffer, int32_t n);
  template <class Unit>
  bool ReadTerminated(String& out);

  UniqueHandle handle_;
  std::string narrow_name_;
  std::wstring wide_name_;
  MemoryStream memory_;  // the whole file in memory mode
  bool memory_mode_ = false;
  bool buffer_dirty_ = false;
  bool read_allowed_ = false;
  bool write_allowed_ = false;
  bool flush_after_write_ = false;
  std::string last_error_text_;
};

}  // namespace qx
