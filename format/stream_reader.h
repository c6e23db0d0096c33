// Cursor over a byte span with the primitive encodings of the configuration
// stream and the archive records. A read that runs past the end copies what is
// left, zero-fills the rest, leaves the cursor at the end and reports failure;
// callers read on regardless and let the range checks catch the damage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "format/utf16_scan.h"

namespace tformat {

class StreamReader {
 public:
  explicit StreamReader(std::span<const uint8_t> data) : data_(data) {}

  size_t Position() const { return pos_; }
  size_t Remaining() const { return data_.size() - pos_; }
  bool AtEnd() const { return pos_ == data_.size(); }
  // Sticky: set by the first failed read.
  bool Failed() const { return failed_; }
  std::span<const uint8_t> Data() const { return data_; }

  bool Bytes(void* dst, size_t n);  // Rn into a fixed buffer
  bool Skip(size_t n);
  bool U8(uint8_t& v);
  bool U16(uint16_t& v);
  bool U32(uint32_t& v);
  bool I32(int32_t& v);
  bool U64(uint64_t& v);
  bool F64(double& v);

  // Compact string. An invalid length keeps `v`, leaves the cursor after the
  // prefix and fails. A length past the end takes what is left and fails.
  bool CS(std::string& v);
  bool P1(std::string& v);
  bool P2(std::string& v);
  bool P4(std::string& v);
  bool Z8(std::string& v);
  // Scanned in 2-byte units from the string's start.
  bool Z16(std::u16string& v);
  // The same, also telling what the text's line breaks need (same scan).
  bool Z16(std::u16string& v, LineBreakFix& fix);
  // The same scan without copying: for a terminated text, its length in units
  // and what its breaks need, the cursor after the terminator. Otherwise false
  // with the cursor left for Z16, which reads what there is.
  bool Z16Extent(size_t& units, LineBreakFix& fix);

  // n bytes as a string (no zero-fill: past the end it keeps only what is left).
  bool Text(std::string& v, size_t n);
  // A view of the next n bytes without copying; fails when fewer remain.
  bool View(std::span<const uint8_t>& v, size_t n);

  bool LengthCS(uint32_t& length);

 private:
  bool Fail() {
    failed_ = true;
    return false;
  }

  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  bool failed_ = false;
};

// Byte strings carry UTF-16 text in the stream; these convert the raw bytes.
std::u16string Utf16FromBytes(const std::string& bytes);
std::string BytesFromUtf16(const std::u16string& text);
// `units` little-endian UTF-16 units at `p`, which need not be aligned.
std::u16string Utf16FromLe(const uint8_t* p, size_t units);

inline uint32_t LoadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t LoadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline void StoreU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
inline void StoreU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

inline constexpr uint32_t kMaxStringLength = 0x40000000u;

}  // namespace tformat
