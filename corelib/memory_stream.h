// MemoryStream: a byte stream over a String with one position for reading and
// writing. Texts such as the uninstall data and crash reports are built in
// it, and it is the memory buffer of the file class.
#pragma once

#include "corelib/stream.h"
#include "corelib/string.h"

namespace qx {

class MemoryStream : public Reader, public Writer {
 public:
  MemoryStream() = default;
  explicit MemoryStream(String content) : content_(std::move(content)) {}

  String& Content() noexcept { return content_; }
  const String& Content() const noexcept { return content_; }
  int32_t Position() const noexcept { return position_; }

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
  int64_t Tell() override { return position_; }
  bool SeekFromStart(int64_t offset) override;
  bool SeekFromEnd(int64_t offset) override;
  bool AtEnd() override { return position_ >= content_.Length(); }

  // Stores n bytes at the position and advances it; the content grows when
  // the position passes its end and is never shortened.
  bool Write(const void* data, int32_t n) override;

 private:
  int32_t Available() const noexcept { return content_.Length() - position_; }
  const unsigned char* At(int32_t pos) const noexcept {
    return reinterpret_cast<const unsigned char*>(content_.Data()) + pos;
  }

  int32_t position_ = 0;
  String content_;
};

}  // namespace qx
