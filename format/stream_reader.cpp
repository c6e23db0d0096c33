/*
 * Reads little-endian numbers and several string encodings through one moving cursor. The
 * fixed-width reads end in Bytes, and the counted strings read their length first and hand it to
 * Text. The terminated strings search ahead from the cursor instead. A failure sets a flag that
 * later successes do not clear, and later calls still read from wherever the cursor stands.
 */
#include "format/stream_reader.h"

#include <bit>
#include <cstring>

namespace tformat {

bool StreamReader::Bytes(void* dst, size_t n) {
  auto* out = static_cast<uint8_t*>(dst);
  const size_t take = n < Remaining() ? n : Remaining();
  // With nothing left the span's pointer may be null, which memcpy must not get even for zero
  // bytes.
  if (take) std::memcpy(out, data_.data() + pos_, take);
  pos_ += take;
  if (take == n) return true;
  // With 01 02 03 left, U32 yields 0x00030201 and false, so the caller's value is defined even
  // after a failure.
  std::memset(out + take, 0, n - take);
  return Fail();
}

bool StreamReader::Skip(size_t n) {
  // Comparing with what remains, rather than adding to pos_, keeps a huge `n` from wrapping
  // around.
  if (n <= Remaining()) {
    pos_ += n;
    return true;
  }
  pos_ = data_.size();
  return Fail();
}

bool StreamReader::U8(uint8_t& v) { return Bytes(&v, 1); }

bool StreamReader::U16(uint16_t& v) {
  uint8_t b[2];
  const bool ok = Bytes(b, 2);
  v = LoadU16(b);
  return ok;
}

bool StreamReader::U32(uint32_t& v) {
  uint8_t b[4];
  const bool ok = Bytes(b, 4);
  v = LoadU32(b);
  return ok;
}

bool StreamReader::I32(int32_t& v) {
  uint32_t u;
  const bool ok = U32(u);
  v = int32_t(u);
  return ok;
}

bool StreamReader::U64(uint64_t& v) {
  uint32_t lo, hi;
  const bool ok = U32(lo) & U32(hi);
  v = uint64_t(hi) << 32 | lo;
  return ok;
}

bool StreamReader::F64(double& v) {
  uint64_t bits;
  const bool ok = U64(bits);
  v = std::bit_cast<double>(bits);
  return ok;
}

bool StreamReader::Text(std::string& v, size_t n) {
  // Past the end only what is left is kept: the stream is damaged and ends in
  // a corruption code anyway, and a zero-filled gigabyte would help nobody.
  const size_t take = n < Remaining() ? n : Remaining();
  if (take == 0) {
    v.clear();
  } else {
    v.assign(reinterpret_cast<const char*>(data_.data() + pos_), take);
  }
  pos_ += take;
  return take == n ? true : Fail();
}

bool StreamReader::View(std::span<const uint8_t>& v, size_t n) {
  // Unlike Bytes and Skip, a failed view leaves the cursor where it was. A successful one points
  // into the reader's data and is valid only as long as those bytes are.
  if (n > Remaining()) {
    v = {};
    return Fail();
  }
  v = data_.subspan(pos_, n);
  pos_ += n;
  return true;
}

bool StreamReader::LengthCS(uint32_t& length) {
  uint8_t l0 = 0;
  bool ok = U8(l0);
  if (l0 < 255) {
    length = l0;
    return ok;
  }
  uint8_t l1 = 0;
  ok &= U8(l1);
  if (l1 < 255) {
    uint8_t l2 = 0;
    ok &= U8(l2);
    // Low byte first: 255, 232, 3 gives 232 + 256 * 3 = 1000. A second byte of 255 never gets
    // here, as it announces a four-byte length.
    length = uint32_t(l1) + 256u * l2;
    return ok;
  }
  ok &= U32(length);
  return ok;
}

bool StreamReader::CS(std::string& v) {
  uint32_t length = 0;
  if (!LengthCS(length)) {
    v.clear();
    return Fail();
  }
  // Checked before Text so that `v` stays untouched; the limit itself is still accepted.
  if (length > kMaxStringLength) return Fail();
  return Text(v, length);
}

bool StreamReader::P1(std::string& v) {
  uint8_t n = 0;
  if (!U8(n)) {
    v.clear();
    // U8 has already set the failure flag, so a plain false is enough.
    return false;
  }
  return Text(v, n);
}

bool StreamReader::P2(std::string& v) {
  uint16_t n = 0;
  if (!U16(n)) {
    v.clear();
    return false;
  }
  return Text(v, n);
}

bool StreamReader::P4(std::string& v) {
  int32_t n = 0;
  if (!I32(n)) {
    v.clear();
    return false;
  }
  // A negative count must stop here: converted to size_t it would become enormous and Text would
  // take the whole rest of the stream.
  if (n < 0) return Fail();
  return Text(v, size_t(n));
}

bool StreamReader::Z8(std::string& v) {
  // Keeps a possibly null pointer of an empty span away from memchr.
  if (AtEnd()) {
    v.clear();
    return Fail();
  }
  const auto* begin = data_.data() + pos_;
  const auto* nul = static_cast<const uint8_t*>(std::memchr(begin, 0, Remaining()));
  if (!nul) {
    v.assign(reinterpret_cast<const char*>(begin), Remaining());
    pos_ = data_.size();
    return Fail();
  }
  v.assign(reinterpret_cast<const char*>(begin), size_t(nul - begin));
  pos_ += size_t(nul - begin) + 1;
  return true;
}

bool StreamReader::Z16(std::u16string& v) {
  LineBreakFix fix;
  return Z16(v, fix);
}

bool StreamReader::Z16(std::u16string& v, LineBreakFix& fix) {
  const size_t start = pos_;
  const Z16Scan scan = ScanZ16(data_.data() + start, data_.size() - start);
  const size_t end = start + scan.end;
  fix = scan.fix;
  v = Utf16FromLe(data_.data() + start, (end - start) / 2);
  // The scan stops at a zero unit or where fewer than two bytes remain, so two bytes here are the
  // terminator.
  if (data_.size() - end >= 2) {
    pos_ = end + 2;
    return true;
  }
  // No terminator: a last odd byte reads as a unit with a zero high byte.
  if (end < data_.size() && data_[end] != 0) {
    v.push_back(char16_t(data_[end]));
    // The scan saw whole units only, so a break made from the odd byte is not in its answer yet.
    if (v.back() == u'\r' || v.back() == u'\n') fix = LineBreakFix::Rebuild;
  }
  pos_ = data_.size();
  return Fail();
}

bool StreamReader::Z16Extent(size_t& units, LineBreakFix& fix) {
  const Z16Scan scan = ScanZ16(data_.data() + pos_, Remaining());
  // The failure flag is not set here either; the Z16 call that follows on the same text sets it.
  if (Remaining() - scan.end < 2) return false;
  units = scan.end / 2;
  fix = scan.fix;
  pos_ += scan.end + 2;
  return true;
}

std::u16string Utf16FromLe(const uint8_t* p, size_t units) {
  std::u16string text(units, u'\0');
  if constexpr (std::endian::native == std::endian::little) {
    // A byte copy, because `p` may be odd and could not be read through a char16_t pointer.
    if (units) std::memcpy(text.data(), p, 2 * units);
  } else {
    for (size_t i = 0; i < units; ++i) text[i] = char16_t(LoadU16(p + 2 * i));
  }
  return text;
}

std::u16string Utf16FromBytes(const std::string& bytes) {
  // An odd last byte cannot be part of the text and is dropped.
  std::u16string text(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    // Plain char may be signed: without the casts the bytes E9 00 could give 0xFFE9 instead of
    // 0x00E9.
    text[i] = char16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
  }
  return text;
}

std::string BytesFromUtf16(const std::u16string& text) {
  std::string bytes(text.size() * 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = char(text[i] & 0xFF);
    bytes[2 * i + 1] = char(text[i] >> 8);
  }
  return bytes;
}

}  // namespace tformat
