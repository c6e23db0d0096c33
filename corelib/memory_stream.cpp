/*
 * Reads, peeks at and writes the bytes of a String at one shared position: reads and writes move
 * it on, peeks leave it in place. Bounds come from Available(), which turns negative when a caller
 * shortens the text through Content(), so reads clamp or compare before touching memory. Each seek
 * ends in SeekFromStart, which accepts 0 up to and including the length.
 */
#include "corelib/memory_stream.h"

#include "corelib/out_of_memory.h"

#include <algorithm>
#include <cstring>

namespace qx {
namespace {

constexpr int32_t kWriteSlack = 4096;

}  // namespace

bool MemoryStream::ReadExact(void* buffer, int32_t n) {
  if (n < 0) return false;
  const int32_t got = ReadUpTo(buffer, n);
  if (got == n) return true;
  // A short read still consumes what was there: with 3 bytes left and n = 8, bytes 3 to 7 of the
  // buffer become 0 and the position stands at the end.
  std::memset(static_cast<char*>(buffer) + got, 0, size_t(n - got));
  return false;
}

int32_t MemoryStream::ReadUpTo(void* buffer, int32_t n) {
  const int32_t got = std::clamp(n, 0, std::max(Available(), 0));
  if (got > 0) std::memcpy(buffer, At(position_), size_t(got));
  position_ += got;
  return got;
}

bool MemoryStream::ReadString(String& out) {
  if (AtEnd()) {
    out.Clear();
    return false;
  }
  const auto* begin = At(position_);
  const auto* nul = static_cast<const unsigned char*>(std::memchr(begin, 0, size_t(Available())));
  const int32_t n = nul ? int32_t(nul - begin) : Available();
  out.Assign(begin, n);
  position_ += nul ? n + 1 : n;
  return nul != nullptr;
}

bool MemoryStream::ReadStringW(String& out) {
  if (Available() < 2) {
    out.Clear();
    position_ = std::max(position_, content_.Length());
    return false;
  }
  const auto* begin = At(position_);
  const int32_t units = Available() / 2;
  int32_t n = 0;
  while (n < units && (begin[2 * n] | begin[2 * n + 1]) != 0) ++n;
  out.Assign(begin, 2 * n);
  const bool terminated = n < units;
  // Without a terminator the position jumps to the end, which also skips an odd last byte: 5 bytes
  // with no zero unit give 4 bytes of text.
  position_ = terminated ? position_ + 2 * n + 2 : content_.Length();
  return terminated;
}

int MemoryStream::PeekByte() { return Available() >= 1 ? *At(position_) : -1; }

int MemoryStream::PeekPreviousByte() {
  return position_ >= 1 && position_ <= content_.Length() ? *At(position_ - 1) : -1;
}

int32_t MemoryStream::PeekUnit16() {
  if (Available() < 2) return -1;
  const auto* p = At(position_);
  return p[0] | p[1] << 8;
}

int32_t MemoryStream::PeekPreviousUnit16() {
  if (position_ < 2 || position_ > content_.Length()) return -1;
  const auto* p = At(position_ - 2);
  return p[0] | p[1] << 8;
}

// The result is 64 bits wide so that FF FF FF FF reads as 4294967295 and stays distinct from -1,
// the answer for too few bytes.
int64_t MemoryStream::PeekUInt32() {
  if (Available() < 4) return -1;
  const auto* p = At(position_);
  return int64_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

bool MemoryStream::PeekBlock(void* buffer, int32_t n) {
  if (n < 0 || Available() < n) return false;
  if (n > 0) std::memcpy(buffer, At(position_), size_t(n));
  return true;
}

bool MemoryStream::SeekFromStart(int64_t offset) {
  if (offset < 0 || offset > content_.Length()) return false;
  position_ = int32_t(offset);
  return true;
}

bool MemoryStream::SeekRelative(int64_t delta) { return SeekFromStart(position_ + delta); }
bool MemoryStream::SeekFromEnd(int64_t offset) { return SeekFromStart(content_.Length() + offset); }

bool MemoryStream::Write(const void* data, int32_t n) {
  if (n < 0 || (n > 0 && !data)) return false;
  const auto* bytes = static_cast<const char*>(data);
  if (n > 0 && content_.data_ && bytes >= content_.data_ && bytes < content_.data_ + content_.capacity_) {
    const String copy(bytes, n);  // the bytes are our own and may move when the content grows
    return Write(copy.Data(), n);
  }
  const int64_t end = int64_t(position_) + n;
  // Keeps the reservation below, end plus slack, within int32_t.
  if (end > INT32_MAX - 2 - kWriteSlack) return false;
  if (end > content_.Length()) {
    // Two bytes past the content are kept in reserve, and the slack lets the next small writes go
    // ahead without another reservation.
    if (end > content_.capacity_ - 2) content_.ReserveExact(int32_t(end) + kWriteSlack);
    content_.length_ = int32_t(end);
  }
  if (n > 0) std::memcpy(content_.data_ + position_, bytes, size_t(n));
  content_.Terminate();
  position_ = int32_t(end);
  return true;
}

}  // namespace qx
