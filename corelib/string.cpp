/*
 * Keeps 8-bit or UTF-16 text in one byte buffer, with length and capacity counted in bytes; the
 * wide methods view the same bytes as 16-bit units. Construction from text, assignment and editing
 * run through Replace, which makes room with GrowFor, moves the tail, copies the new bytes and
 * ends with Terminate. Two zero bytes follow the text so that it can be read as either kind, and
 * capacity must always cover them. A string without a buffer has a null pointer and zero length
 * and capacity. Nothing here locks, so threads sharing a string must synchronise.
 */
#include "corelib/string.h"

#include "corelib/code_page.h"
#include "corelib/out_of_memory.h"
#include "corelib/win.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace qx {
namespace {

// Leaves room for the two terminator bytes, so that length plus 2 still fits the 32-bit capacity.
constexpr int64_t kMaxLength = INT32_MAX - 2;

// Extra bytes when insert, append or replace outgrow the buffer.
int64_t GrowthSlack(int64_t n) {
  if (n < 128) return 14;
  if (n < 4096) return 48;
  if (n < 16384) return 96;
  return 2048;
}

// Extra bytes when the length is set directly.
int64_t SetLengthSlack(int64_t n) {
  // The smallest slack is exactly the two terminator bytes; a lower value would let Terminate
  // write past the buffer.
  if (n < 64) return 2;
  if (n < 16384) return 40;
  return 1024;
}

int32_t Clamp(int32_t value, int32_t low, int32_t high) { return std::min(std::max(value, low), high); }

// Takes 64 bits so that callers can subtract two lengths without overflow.
int Sign(int64_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

}  // namespace

// A null pointer gives an empty string without a buffer.
String::String(const char* text) {
  if (text) Assign(text, int32_t(std::strlen(text)));
}
String::String(const void* bytes, int32_t length_in_bytes) { Assign(bytes, length_in_bytes); }
String::String(std::string_view text) { Assign(text); }

String String::FromWide(std::wstring_view text) {
  String s;
  s.AssignW(text);
  return s;
}

String::String(const String& other) { Assign(other.data_, other.length_); }
// The source ends up empty without a buffer and can be used again.
String::String(String&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      length_(std::exchange(other.length_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

String& String::operator=(const String& other) {
  if (this != &other) Assign(other.data_, other.length_);
  return *this;
}

String& String::operator=(String&& other) noexcept {
  // Without this test a self-move would free the very buffer it is about to take over.
  if (this != &other) {
    Free(data_);
    data_ = std::exchange(other.data_, nullptr);
    length_ = std::exchange(other.length_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

String::~String() { Free(data_); }

const wchar_t* String::WStr() const noexcept {
  return data_ ? reinterpret_cast<const wchar_t*>(data_) : L"";
}

// Needs a capacity of at least length_ + 2; callers make room first.
void String::Terminate() noexcept {
  if (data_) {
    data_[length_] = 0;
    data_[length_ + 1] = 0;
  }
}

// Doubles the length plus slack, so repeated appends rarely reallocate: length 10 gets 2 * 10 + 14
// = 34 bytes. If that exceeds INT32_MAX or cannot be had, it settles for length plus terminator.
// TryReallocate has to leave the old block intact on failure, because Reallocate receives it next.
void String::GrowFor(int32_t new_length) {
  if (new_length <= capacity_ - 2) return;
  const int64_t wanted = 2 * int64_t(new_length) + GrowthSlack(new_length);
  void* block = wanted <= INT32_MAX ? TryReallocate(data_, size_t(wanted)) : nullptr;
  if (block) {
    capacity_ = int32_t(wanted);
  } else {
    block = Reallocate(data_, size_t(new_length) + 2);
    capacity_ = new_length + 2;
  }
  data_ = static_cast<char*>(block);
}

// Moves the text to a new block and returns the old one, which the caller then owns and must free;
// pointers into the old text stay usable until then. new_length must not be below length_. The
// length is unchanged and no terminator is written, so both are left to the caller.
char* String::GrowDetached(int32_t new_length) {
  const int64_t wanted = 2 * int64_t(new_length) + GrowthSlack(new_length);
  void* block = wanted <= INT32_MAX ? TryReallocate(nullptr, size_t(wanted)) : nullptr;
  // Meaningless when `wanted` exceeds INT32_MAX, but then no block was obtained and the value is
  // replaced below.
  int32_t capacity = int32_t(wanted);
  if (!block) {
    block = Allocate(size_t(new_length) + 2);
    capacity = new_length + 2;
  }
  if (length_ > 0) std::memcpy(block, data_, size_t(length_));
  capacity_ = capacity;
  return std::exchange(data_, static_cast<char*>(block));
}

// The capacity counts the terminator bytes. Never shrinks, and leaves length and text alone.
void String::ReserveExact(int32_t capacity) {
  if (capacity <= capacity_) return;
  data_ = static_cast<char*>(Reallocate(data_, size_t(capacity)));
  capacity_ = capacity;
}

// Bytes gained by lengthening are not initialised; the caller fills them. Zero or less frees the
// buffer.
void String::SetLength(int32_t n) {
  if (n <= 0) {
    Free(std::exchange(data_, nullptr));
    length_ = capacity_ = 0;
    return;
  }
  // Within reach of the current buffer only the length changes; a string set
  // more than 1 KiB shorter gives memory back.
  if (n > capacity_ - 2 || n < capacity_ - 1024) {
    // With capacity 5000, length 3976 keeps the buffer, while 3975 reallocates it to 3975 + 40 =
    // 4015 bytes.
    const int64_t capacity = int64_t(n) + SetLengthSlack(n);
    if (capacity > INT32_MAX) OutOfMemoryStop(size_t(capacity));
    data_ = static_cast<char*>(Reallocate(data_, size_t(capacity)));
    capacity_ = int32_t(capacity);
  }
  length_ = n;
  Terminate();
}

// Replaces n bytes at pos with m new ones; a position past the end appends. On "abcdef" with pos
// 2, n 3 and "X", the new length is 6 - 3 + 1 = 4, "f" moves from 5 to 3, and the result is
// "abXf".
String& String::Replace(int32_t pos, int32_t n, const void* bytes, int32_t m) {
  pos = Clamp(pos, 0, length_);
  n = Clamp(n, 0, length_ - pos);
  if (!bytes || m < 0) m = 0;
  const auto* src = static_cast<const char*>(bytes);
  // Growing may move the buffer and shifting the tail may overwrite the source, so it is copied
  // out first. The copy has its own buffer, so the call repeats only once.
  if (m > 0 && data_ && src >= data_ && src < data_ + capacity_) {
    String copy(src, m);  // the source is part of this string
    return Replace(pos, n, copy.data_, m);
  }
  const int64_t new_length = int64_t(length_) - n + m;
  if (new_length > kMaxLength) OutOfMemoryStop(size_t(new_length) + 2);
  // Returning before GrowFor keeps an empty string free of a buffer.
  if (n == 0 && m == 0) return *this;
  GrowFor(int32_t(new_length));
  // The tail must move before the new bytes are copied over its old place; the ranges can overlap,
  // hence memmove.
  std::memmove(data_ + pos + m, data_ + pos + n, size_t(length_ - pos - n));
  if (m > 0) std::memcpy(data_ + pos, src, size_t(m));
  length_ = int32_t(new_length);
  Terminate();
  return *this;
}

// Reuses a buffer that is large enough; assigning nothing sets the length to 0 but keeps the
// memory, unlike SetLength(0).
String& String::Assign(const void* bytes, int32_t n) { return Replace(0, length_, bytes, n); }

// A start outside the text gives an empty string instead of being clamped as in Replace. Taking
// the minimum with the remainder avoids an overflowing pos + n.
String String::Mid(int32_t pos, int32_t n) const {
  if (pos < 0 || pos >= length_ || n <= 0) return {};
  return String(data_ + pos, std::min(n, length_ - pos));
}

// Positions count UTF-16 units: MidW(1, 2) copies 4 bytes from byte 2.
String String::MidW(int32_t pos, int32_t n) const {
  if (pos < 0 || pos >= WideLength() || n <= 0) return {};
  return String(data_ + 2 * pos, 2 * std::min(n, WideLength() - pos));
}

// Orders by unsigned byte value, and a string that is a prefix of the other comes first. On UTF-16
// text this is not character order, as the low byte is compared first.
int String::Compare(const String& other) const noexcept {
  const int32_t common = std::min(length_, other.length_);
  if (common > 0) {
    if (int c = std::memcmp(data_, other.data_, size_t(common))) return Sign(c);
  }
  return Sign(int64_t(length_) - other.length_);
}

int String::CompareNoCase(const String& other) const noexcept {
  const int32_t common = std::min(length_, other.length_);
  for (int32_t i = 0; i < common; ++i) {
    // Unsigned, so bytes from 0x80 up sort after ASCII whatever the signedness of char.
    auto a = static_cast<unsigned char>(LowerAscii(data_[i]));
    auto b = static_cast<unsigned char>(LowerAscii(other.data_[i]));
    if (a != b) return a < b ? -1 : 1;
  }
  return Sign(int64_t(length_) - other.length_);
}

int String::CompareNoCaseW(const String& other) const noexcept {
  int r = CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, WStr(), WideLength(), other.WStr(),
                         other.WideLength());
  // CompareStringW returns 1, 2 or 3, and subtracting CSTR_EQUAL (2) gives -1, 0 or 1; 0 means
  // failure.
  if (r != 0) return r - CSTR_EQUAL;
  return Compare(other);  // the system refused: fall back to the bytes
}

void String::ToUpperAscii() noexcept {
  for (int32_t i = 0; i < length_; ++i) data_[i] = UpperAscii(data_[i]);
}
void String::ToLowerAscii() noexcept {
  for (int32_t i = 0; i < length_; ++i) data_[i] = LowerAscii(data_[i]);
}

// Case mapping keeps the number of UTF-16 units, so it can work in place.
void String::ToUpperW() noexcept {
  // LCMapStringW rejects an empty source, and an empty string may have no buffer.
  if (WideLength() > 0) {
    auto* w = reinterpret_cast<wchar_t*>(data_);
    LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, w, WideLength(), w, WideLength());
  }
}
void String::ToLowerW() noexcept {
  if (WideLength() > 0) {
    auto* w = reinterpret_cast<wchar_t*>(data_);
    LCMapStringW(LOCALE_INVARIANT, LCMAP_LOWERCASE, w, WideLength(), w, WideLength());
  }
}

bool String::WideToCodePage(int code_page, String& out, bool use_default_char) const {
  std::string converted;
  const bool ok = qx::WideToCodePage(WView(), code_page, converted, use_default_char);
  // Assigned even when the conversion reports failure. Going through a temporary lets `out` be
  // this same string.
  out.Assign(converted);
  return ok;
}

bool String::CodePageToWide(int code_page, String& out) const {
  std::wstring converted;
  const bool ok = qx::CodePageToWide(View(), code_page, converted);
  out.AssignW(converted);
  return ok;
}

String String::ToNarrowPath(int code_page) const { return String(qx::ToNarrowPath(WView(), code_page)); }

String String::FromNarrowPath(int code_page) const {
  return FromWide(qx::FromNarrowPath(View(), code_page));
}

}  // namespace qx
