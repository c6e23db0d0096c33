// Appends the primitive encodings to a byte vector. Every writer that can meet
// a value its encoding cannot carry returns false and writes nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <string>
#include <vector>

namespace tformat {

class StreamWriter {
 public:
  explicit StreamWriter(std::vector<uint8_t>& out) : out_(out) {}

  void Bytes(const void* src, size_t n);
  void Zeros(size_t n);
  void U8(uint8_t v) { out_.push_back(v); }
  void U16(uint16_t v);
  void U32(uint32_t v);
  void I32(int32_t v) { U32(uint32_t(v)); }
  void U64(uint64_t v);
  void F64(double v);

  bool CS(std::string_view v);         // false above 0x40000000 bytes
  bool P1(std::string_view v);         // false above 255 bytes
  bool P2(std::string_view v);         // false above 65535 bytes
  bool P4(std::string_view v);         // false above 0x7FFFFFFF bytes
  bool Z8(std::string_view v);         // false when v holds a NUL byte
  bool Z16(std::u16string_view v);     // false when v holds a NUL unit
  bool LengthCS(size_t length);

  size_t Size() const { return out_.size(); }

 private:
  std::vector<uint8_t>& out_;
};

}  // namespace tformat
