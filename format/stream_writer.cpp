/*
 * Appends values to the caller's vector in the byte order StreamReader expects. Numbers are split
 * low byte first and pass through Bytes; strings put a length before their bytes or a zero after
 * them. The string writers test the value before the first append, so a refusal leaves the vector
 * unchanged.
 */
#include "format/stream_writer.h"

#include <bit>

#include "format/stream_reader.h"

namespace tformat {

void StreamWriter::Bytes(const void* src, size_t n) {
  const auto* p = static_cast<const uint8_t*>(src);
  out_.insert(out_.end(), p, p + n);
}

void StreamWriter::Zeros(size_t n) { out_.insert(out_.end(), n, 0); }

void StreamWriter::U16(uint16_t v) {
  uint8_t b[2];
  StoreU16(b, v);
  Bytes(b, 2);
}

void StreamWriter::U32(uint32_t v) {
  uint8_t b[4];
  StoreU32(b, v);
  Bytes(b, 4);
}

void StreamWriter::U64(uint64_t v) {
  U32(uint32_t(v));
  U32(uint32_t(v >> 32));
}

void StreamWriter::F64(double v) { U64(std::bit_cast<uint64_t>(v)); }

bool StreamWriter::LengthCS(size_t length) {
  if (length > kMaxStringLength) return false;
  if (length < 255) {
    U8(uint8_t(length));
  } else if ((length & 0xFF) == 255 || length >= 65535) {
    // 255 as second byte selects the four-byte form, so such lengths need it.
    U8(255);
    // 511 has the low byte 255 and becomes 255, 255, then 255, 1, 0, 0. From 65536 on, two bytes
    // could not hold the length.
    U8(255);
    U32(uint32_t(length));
  } else {
    U8(255);
    // 300 is written as 255, 44, 1.
    U8(uint8_t(length & 0xFF));
    U8(uint8_t(length >> 8));
  }
  return true;
}

bool StreamWriter::CS(std::string_view v) {
  if (!LengthCS(v.size())) return false;
  Bytes(v.data(), v.size());
  return true;
}

bool StreamWriter::P1(std::string_view v) {
  if (v.size() > 0xFF) return false;
  U8(uint8_t(v.size()));
  Bytes(v.data(), v.size());
  return true;
}

bool StreamWriter::P2(std::string_view v) {
  if (v.size() > 0xFFFF) return false;
  U16(uint16_t(v.size()));
  Bytes(v.data(), v.size());
  return true;
}

bool StreamWriter::P4(std::string_view v) {
  if (v.size() > 0x7FFFFFFF) return false;
  U32(uint32_t(v.size()));
  Bytes(v.data(), v.size());
  return true;
}

bool StreamWriter::Z8(std::string_view v) {
  // A reader stops at the first zero, so an inner one would cut the text and leave its tail to be
  // read as the next field.
  if (v.find('\0') != std::string_view::npos) return false;
  Bytes(v.data(), v.size());
  U8(0);
  return true;
}

bool StreamWriter::Z16(std::u16string_view v) {
  if (v.find(u'\0') != std::u16string_view::npos) return false;
  for (char16_t c : v) U16(uint16_t(c));
  U16(0);
  return true;
}

}  // namespace tformat
