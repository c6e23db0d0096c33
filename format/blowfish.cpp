/*
 * Implements the Blowfish cipher on 8-byte blocks, and a container that stores the plain length in
 * the last four bytes before encryption. SetKeyWords fills p_ and s_, which all encryption and
 * decryption read, so a key must be set first. Encipher pads, adds the length and encrypts;
 * DecipherWithLength undoes this in place, and Decipher wraps it, emptying the data on failure.
 */
#include "format/blowfish.h"

#include "format/stream_reader.h"

namespace tformat {
namespace {

uint32_t LoadBE(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
void StoreBE(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

}  // namespace

bool Blowfish::SetKeyWords(std::span<const uint32_t> words) {
  if (words.size() < 2 || words.size() > 14) return false;
  // The key repeats over the 18 entries: with two words, even entries take the first and odd ones
  // the second.
  for (size_t i = 0; i < 18; ++i) p_[i] = kBlowfishInitP[i] ^ words[i % words.size()];
  for (size_t b = 0; b < 4; ++b) {
    for (size_t i = 0; i < 256; ++i) s_[b][i] = kBlowfishInitS[b][i];
  }
  uint32_t l = 0, r = 0;
  for (size_t i = 0; i < 18; i += 2) {
    // Each result replaces two entries and is also the next input, so later steps depend on
    // earlier ones. The order, p_ first and then the four boxes, is part of the cipher.
    EncryptBlock(l, r);
    p_[i] = l;
    p_[i + 1] = r;
  }
  for (auto& box : s_) {
    for (size_t i = 0; i < 256; i += 2) {
      EncryptBlock(l, r);
      box[i] = l;
      box[i + 1] = r;
    }
  }
  keyed_ = true;
  return true;
}

bool Blowfish::SetPayloadKey(std::span<const uint8_t, 8> key) {
  const uint32_t words[2] = {LoadU32(key.data()), LoadU32(key.data() + 4)};
  return SetKeyWords(words);
}

void Blowfish::EncryptBlock(uint32_t& left, uint32_t& right) const {
  uint32_t l = left, r = right;
  // Each pass does two rounds with the halves' roles exchanged, which saves swapping them; the
  // crossed assignment at the end does the final exchange.
  for (size_t i = 0; i < 16; i += 2) {
    l ^= p_[i];
    r ^= F(l);
    r ^= p_[i + 1];
    l ^= F(r);
  }
  l ^= p_[16];
  r ^= p_[17];
  left = r;
  right = l;
}

void Blowfish::DecryptBlock(uint32_t& left, uint32_t& right) const {
  uint32_t l = left, r = right;
  // The same network with p_ read backwards: 17 down to 2 in the loop, then 1 and 0.
  for (size_t i = 17; i > 1; i -= 2) {
    l ^= p_[i];
    r ^= F(l);
    r ^= p_[i - 1];
    l ^= F(r);
  }
  l ^= p_[1];
  r ^= p_[0];
  left = r;
  right = l;
}

void Blowfish::Encrypt(std::span<uint8_t> data) const {
  // A tail shorter than 8 bytes stays as it is: of 20 bytes, 16 are encrypted.
  for (size_t i = 0; i + 8 <= data.size(); i += 8) {
    uint32_t l = LoadBE(&data[i]), r = LoadBE(&data[i + 4]);
    EncryptBlock(l, r);
    StoreBE(&data[i], l);
    StoreBE(&data[i + 4], r);
  }
}

void Blowfish::Decrypt(std::span<uint8_t> data) const {
  for (size_t i = 0; i + 8 <= data.size(); i += 8) {
    uint32_t l = LoadBE(&data[i]), r = LoadBE(&data[i + 4]);
    DecryptBlock(l, r);
    StoreBE(&data[i], l);
    StoreBE(&data[i + 4], r);
  }
}

std::vector<uint8_t> Blowfish::Encipher(std::span<const uint8_t> plain) const {
  // Room for the length word, rounded up to whole blocks: L - 11 <= n <= L - 4.
  const size_t size = (plain.size() + 4 + 7) / 8 * 8;
  std::vector<uint8_t> out(size, 0);
  std::copy(plain.begin(), plain.end(), out.begin());
  // Ten plain bytes give a size of 16: the data, two zero bytes, then the length at offset 12.
  StoreU32(&out[size - 4], uint32_t(plain.size()));
  Encrypt(out);
  return out;
}

DecipherResult DecipherWithLength(const Blowfish& cipher, std::vector<uint8_t>& data) {
  const size_t size = data.size();
  // Checked before decrypting, so data of a wrong size is returned unchanged; a bad length is
  // found only after the data was decrypted in place.
  if (size < 8 || size % 8 != 0) return DecipherResult::BadBlockLength;
  cipher.Decrypt(data);
  const uint32_t plain = LoadU32(&data[size - 4]);
  // The lower bound is compared as signed because it can be negative: for 8 bytes it is -4.
  if (int64_t(plain) < int64_t(size) - 12 || plain > size - 4) return DecipherResult::BadPlainLength;
  data.resize(plain);
  return DecipherResult::Ok;
}

bool Blowfish::Decipher(std::vector<uint8_t>& data) const {
  if (DecipherWithLength(*this, data) == DecipherResult::Ok) return true;
  data.clear();
  return false;
}

}  // namespace tformat
