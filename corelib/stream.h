// Byte-stream reader and writer interfaces, shared by the in-memory stream
// and the file class.
#pragma once

#include <cstdint>

namespace qx {

class String;

class Reader {
 public:
  virtual ~Reader() = default;

  // n bytes or false. Past the end: what there is is copied, the rest of
  // `buffer` is zero-filled, the position moves to the end and the result is false.
  virtual bool ReadExact(void* buffer, int32_t n) = 0;
  // Up to n bytes; the number read.
  virtual int32_t ReadUpTo(void* buffer, int32_t n) = 0;
  // A NUL-terminated 8-bit (UTF-16) string, the terminator consumed but not
  // stored. False at the end, or when the data ends before a terminator
  // (then `out` holds the rest).
  virtual bool ReadString(String& out) = 0;
  virtual bool ReadStringW(String& out) = 0;
  // Peeks leave the position; -1 when there is nothing there.
  virtual int PeekByte() = 0;
  virtual int PeekPreviousByte() = 0;
  virtual int32_t PeekUnit16() = 0;
  virtual int32_t PeekPreviousUnit16() = 0;
  virtual int64_t PeekUInt32() = 0;
  virtual bool PeekBlock(void* buffer, int32_t n) = 0;
  // Seeks outside the data fail and leave the position.
  virtual bool SeekRelative(int64_t delta) = 0;
  virtual int64_t Tell() = 0;
  virtual bool SeekFromStart(int64_t offset) = 0;
  virtual bool SeekFromEnd(int64_t offset) = 0;  // offset <= 0
  virtual bool AtEnd() = 0;
};

class Writer {
 public:
  virtual ~Writer() = default;
  virtual bool Write(const void* data, int32_t n) = 0;
};

}  // namespace qx
