/*
 * Checks the cipher at three levels: single blocks of two 32-bit halves, the byte order of keys
 * and buffers, and whole messages that carry their own length. The block tests compare with known
 * results, and the byte test then ties the byte interface to the word interface. The message tests
 * share a keyed fixture and rely on Encipher and Decipher being inverses under the same key.
 */
#include "format/blowfish.h"

#include <gtest/gtest.h>

#include <string>

namespace tformat {
namespace {

uint64_t Hex64(const char* hex) { return std::stoull(hex, nullptr, 16); }

struct Vector {
  const char* key;
  const char* plain;
  const char* cipher;
};

// Eric Young's ECB vectors; their keys are bytes, i.e. two big-endian words.
const Vector kVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
};

TEST(Blowfish, MatchesPublishedVectorsBothWays) {
  for (const auto& v : kVectors) {
    const uint64_t key = Hex64(v.key);
    // The high half of the number is the first key word, so 0123456789ABCDEF gives 0x01234567,
    // then 0x89ABCDEF.
    const uint32_t words[2] = {uint32_t(key >> 32), uint32_t(key)};
    Blowfish bf;
    ASSERT_TRUE(bf.SetKeyWords(words));
    const uint64_t plain = Hex64(v.plain);
    uint32_t l = uint32_t(plain >> 32), r = uint32_t(plain);
    bf.EncryptBlock(l, r);
    EXPECT_EQ((uint64_t(l) << 32 | r), Hex64(v.cipher)) << v.key << " " << v.plain;
    // The halves were overwritten by the encryption, so this decrypts its actual output and must
    // arrive back at the plain text.
    bf.DecryptBlock(l, r);
    EXPECT_EQ((uint64_t(l) << 32 | r), plain) << v.key;
  }
}

TEST(Blowfish, PayloadKeyIsTwoLittleEndianWordsAndHalvesAreBigEndian) {
  // Key bytes 00..07 are the words 0x03020100, 0x07060504.
  const uint8_t keyBytes[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  const uint32_t words[2] = {0x03020100u, 0x07060504u};
  Blowfish fromBytes, fromWords;
  fromBytes.SetPayloadKey(std::span<const uint8_t, 8>(keyBytes));
  fromWords.SetKeyWords(words);
  uint8_t block[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  fromBytes.Encrypt(block);
  // The same eight bytes as the block, read high byte first. The key words above are read low byte
  // first, so the two orders must not be merged.
  uint32_t l = 0x01234567u, r = 0x89ABCDEFu;
  fromWords.EncryptBlock(l, r);
  EXPECT_EQ(block[0], uint8_t(l >> 24));
  EXPECT_EQ(block[3], uint8_t(l));
  EXPECT_EQ(block[4], uint8_t(r >> 24));
  EXPECT_EQ(block[7], uint8_t(r));
}

TEST(Blowfish, RefusesKeysOutside64To448Bits) {
  const uint32_t words[15] = {};
  Blowfish bf;
  // One word is 32 bits and 15 are 480, both out of range; 14 words are exactly 448, the longest
  // key accepted.
  EXPECT_FALSE(bf.SetKeyWords(std::span(words, 1)));
  EXPECT_FALSE(bf.SetKeyWords(std::span(words, 15)));
  EXPECT_TRUE(bf.SetKeyWords(std::span(words, 14)));
}

class BlowfishLength : public ::testing::Test {
 protected:
  void SetUp() override {
    const uint8_t key[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    bf.SetPayloadKey(std::span<const uint8_t, 8>(key));
  }
  Blowfish bf;
};

TEST_F(BlowfishLength, EncipherPadsWithRoomForLengthAndRoundTrips) {
  for (size_t n : {0u, 1u, 3u, 4u, 5u, 8u, 12u, 13u, 100u}) {
    std::vector<uint8_t> plain(n);
    for (size_t i = 0; i < n; ++i) plain[i] = uint8_t(i * 7 + 1);
    std::vector<uint8_t> stored = bf.Encipher(plain);
    // Together these bounds leave room for a 4-byte length and whole 8-byte blocks: 13 bytes need
    // at least 17 and at most 25, so 24.
    EXPECT_EQ(stored.size() % 8, 0u);
    EXPECT_GE(stored.size(), n + 4);
    EXPECT_LE(stored.size(), n + 12);
    // Decipher works in place: on success the vector shrinks from the stored size to the plain
    // bytes.
    ASSERT_TRUE(bf.Decipher(stored)) << n;
    EXPECT_EQ(stored, plain);
  }
}

TEST_F(BlowfishLength, DecipherRejectsBadSizesAndLengths) {
  // 12 bytes are not a whole number of blocks. The refusal also empties the vector, so no
  // undeciphered bytes remain in it.
  std::vector<uint8_t> odd(12, 1);
  EXPECT_FALSE(bf.Decipher(odd));
  EXPECT_TRUE(odd.empty());
  std::vector<uint8_t> empty;
  EXPECT_FALSE(bf.Decipher(empty));

  // Plain length word L must lie in [size-12, size-4].
  struct Case {
    uint32_t length;
    bool ok;
  };
  for (auto [length, ok] : {Case{3, false}, Case{4, true}, Case{12, true}, Case{13, false},
                            Case{11, true}}) {
    std::vector<uint8_t> block(16, 0);
    // The length is the last word, low byte first; the other three bytes stay zero. For 16 bytes
    // the valid range is 4 to 12, so 3 and 13 fall just outside it.
    block[12] = uint8_t(length);
    // Encrypt adds no padding or length of its own, unlike Encipher, which lets the test choose
    // the length word freely.
    bf.Encrypt(block);
    EXPECT_EQ(bf.Decipher(block), ok) << length;
    if (ok) {
      EXPECT_EQ(block.size(), length);
    }
  }
}

}  // namespace
}  // namespace tformat
