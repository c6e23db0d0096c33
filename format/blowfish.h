// Blowfish, 16 rounds, for the keyed transformation of the configuration block
// and the archive blocks. Each 8-byte block is processed on its own (ECB), its
// two 32-bit halves read big-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tformat {

extern const uint32_t kBlowfishInitP[18];
extern const uint32_t kBlowfishInitS[4][256];

class Blowfish {
 public:
  // Key as 32-bit words, 2 to 14 of them (64 to 448 bits); P[i] ^= key[i mod n].
  // Returns false (and keeps the cipher unkeyed) for another count.
  bool SetKeyWords(std::span<const uint32_t> words);
  // The payload's 8 key bytes: two little-endian words.
  bool SetPayloadKey(std::span<const uint8_t, 8> key);
  bool Keyed() const { return keyed_; }

  void EncryptBlock(uint32_t& left, uint32_t& right) const;
  void DecryptBlock(uint32_t& left, uint32_t& right) const;

  // In place over whole 8-byte blocks; `data.size()` must be a multiple of 8.
  void Encrypt(std::span<uint8_t> data) const;
  void Decrypt(std::span<uint8_t> data) const;

  // The plain text padded to a multiple of 8 with its length in the last four
  // bytes (little-endian), then enciphered. The builder's side of Decipher.
  std::vector<uint8_t> Encipher(std::span<const uint8_t> plain) const;
  // Deciphers and cuts to the stored plain length L, which must lie in
  // [size-12, size-4]. False, with `data` cleared, when the size is not a
  // multiple of 8 (at least 8) or L is out of range.
  bool Decipher(std::vector<uint8_t>& data) const;

 private:
  uint32_t F(uint32_t x) const {
    return ((s_[0][x >> 24] + s_[1][(x >> 16) & 0xFF]) ^ s_[2][(x >> 8) & 0xFF]) + s_[3][x & 0xFF];
  }

  std::array<uint32_t, 18> p_{};
  std::array<std::array<uint32_t, 256>, 4> s_{};
  bool keyed_ = false;
};

// Decipher outcome for the archive blocks, which keep a block of bad size as stored.
enum class DecipherResult { Ok, BadBlockLength, BadPlainLength };
DecipherResult DecipherWithLength(const Blowfish& cipher, std::vector<uint8_t>& data);

}  // namespace tformat
