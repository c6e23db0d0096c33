/*
 * Checks the parser and serialiser of the payload header, then the masking and encoding of the
 * config block it describes. The header tests serialise a sample, overwrite bytes at known offsets
 * and expect the status and corruption code that belong to the damaged field. The config block
 * tests encode a stream, carry the resulting checksum and the key over in a header, and decode
 * with that header, so the order is encode, fill in the header, decode.
 */
#include "format/payload_header.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "format/checksum.h"
#include "format/config_block.h"
#include "format/corruption.h"
#include "format/stream_reader.h"

namespace tformat {
namespace {

PayloadHeader SampleHeader(bool enciphered) {
  PayloadHeader h;
  h.ProductFlags2 = enciphered ? tformat::kFlags2Enciphered | 0x20 : 0x20;
  h.ConfigSize = 100;
  h.ConfigChecksum = 0x11223344;
  h.ImageChecksum = 0x55667788;
  h.ArchiveSize = 500;
  h.ArchiveChecksum = 0x99AABBCC;
  // Both ends of the accepted range are in the table: 0x40000000 still parses, while
  // EachFieldHasItsCode sees 0x40000001 refused.
  h.BlockTable = {0, 7, 0x40000000};
  if (enciphered) h.CipherKey = std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8};
  // Computed last because Length() must already count the table and the key; the total is the
  // header plus 100 plus 500 bytes.
  h.PayloadSize = int32_t(h.Length() + h.ConfigSize + uint32_t(h.ArchiveSize));
  return h;
}

TEST(PayloadHeader, SerialisesAndParsesBack) {
  for (bool enciphered : {false, true}) {
    const PayloadHeader h = SampleHeader(enciphered);
    const auto bytes = SerializePayloadHeader(h);
    EXPECT_EQ(bytes.size(), h.Length());
    EXPECT_EQ(LoadU32(bytes.data()), kPayloadMagic);
    const auto parsed = ParsePayloadHeader(bytes);
    ASSERT_EQ(parsed.status, HeaderStatus::Ok);
    const PayloadHeader& p = parsed.header;
    EXPECT_EQ(p.ProductFlags2, h.ProductFlags2);
    EXPECT_EQ(p.ConfigSize, h.ConfigSize);
    EXPECT_EQ(p.ConfigChecksum, h.ConfigChecksum);
    EXPECT_EQ(p.ImageChecksum, h.ImageChecksum);
    EXPECT_EQ(p.PayloadSize, h.PayloadSize);
    EXPECT_EQ(p.ArchiveSize, h.ArchiveSize);
    EXPECT_EQ(p.ArchiveChecksum, h.ArchiveChecksum);
    EXPECT_EQ(p.BlockTable, h.BlockTable);
    EXPECT_EQ(p.CipherKey, h.CipherKey);
    EXPECT_EQ(p.ArchiveOffset(), bytes.size() + 100);
  }
}

TEST(PayloadHeader, EmptyBlockTableIsValid) {
  PayloadHeader h = SampleHeader(false);
  // PayloadSize keeps its old value, now 12 bytes too large for the three removed entries, and the
  // header still parses: the total is not compared with its parts.
  h.BlockTable.clear();
  EXPECT_EQ(ParsePayloadHeader(SerializePayloadHeader(h)).status, HeaderStatus::Ok);
}

// Offsets after the version string and its NUL (from offset 4).
constexpr size_t kFlags2 = 4 + kPayloadVersion.size() + 1, kConfigSize = kFlags2 + 4, kPayloadSize = kFlags2 + 16,
                 kBlockCount = kFlags2 + 20, kArchiveSize = kFlags2 + 24, kTable = kFlags2 + 32;

TEST(PayloadHeader, EachFieldHasItsCode) {
  struct Case {
    const char* what;
    size_t offset;
    uint32_t value;
    int code;
  };
  // A count of 1000 against a table of three has no code of its own but gets that of a bad entry.
  // The flags case leaves the enciphered bit clear because these bytes carry no key.
  const Case cases[] = {
      {"magic", 0, 0xA4F23DE4, kBadMagic},
      {"config size 0", kConfigSize, 0, kConfigSizeRange},
      {"config size max", kConfigSize, kMaxConfigSize, kOk},
      {"config size above", kConfigSize, kMaxConfigSize + 1, kConfigSizeRange},
      {"payload size", kPayloadSize, 0xFFFFFFFF, kNegativePayloadSize},
      {"block count", kBlockCount, 0x80000000, kNegativeBlockCount},
      {"block count past section", kBlockCount, 1000, kBlockTableEntryRange},
      {"archive size", kArchiveSize, 0xFFFFFFFE, kNegativeArchiveSize},
      {"entry negative", kTable + 4, 0xFFFFFFFF, kBlockTableEntryRange},
      {"entry above", kTable + 8, 0x40000001, kBlockTableEntryRange},
      // Checks run in field order: the payload size is looked at before the count.
      {"flags2 unchecked", kFlags2, 0xFFFFFFFF & ~tformat::kFlags2Enciphered, kOk},
  };
  for (const auto& tc : cases) {
    // A fresh copy for each case, so that damage from an earlier one cannot raise its code first.
    auto bytes = SerializePayloadHeader(SampleHeader(false));
    StoreU32(&bytes[tc.offset], tc.value);
    const auto parsed = ParsePayloadHeader(bytes);
    EXPECT_EQ(parsed.corruption, tc.code) << tc.what;
    // Relies on kOk being zero: a nonzero code must come with Corrupt.
    EXPECT_EQ(parsed.status, tc.code ? HeaderStatus::Corrupt : HeaderStatus::Ok) << tc.what;
  }
}

TEST(PayloadHeader, OrderOfChecksFollowsTheFields) {
  auto bytes = SerializePayloadHeader(SampleHeader(false));
  StoreU32(&bytes[kPayloadSize], 0xFFFFFFFF);
  StoreU32(&bytes[kBlockCount], 0xFFFFFFFF);
  StoreU32(&bytes[kArchiveSize], 0xFFFFFFFF);
  EXPECT_EQ(ParsePayloadHeader(bytes).corruption, kNegativePayloadSize);
  // The config size lies 12 bytes before the payload size, so its code now hides the three errors
  // behind it.
  StoreU32(&bytes[kConfigSize], 0);
  EXPECT_EQ(ParsePayloadHeader(bytes).corruption, kConfigSizeRange);
}

TEST(PayloadHeader, AnyVersionByteChangedIsAVersionMismatch) {
  // The range takes in the terminating NUL: turned into 0x01 it no longer ends the string there,
  // and that too must count as another version, not as corruption.
  for (size_t i = 4; i < kFlags2; ++i) {
    auto bytes = SerializePayloadHeader(SampleHeader(false));
    bytes[i] ^= 0x01;
    const auto parsed = ParsePayloadHeader(bytes);
    EXPECT_EQ(parsed.status, HeaderStatus::VersionMismatch) << i;
    EXPECT_EQ(parsed.corruption, 0);
    EXPECT_NE(parsed.header.Version, kPayloadVersion);
  }
}

TEST(PayloadHeader, ShortSectionReadsAsZeros) {
  const std::vector<uint8_t> nothing;
  // An empty section gets the same code as a wrong magic; there is no separate answer for missing
  // bytes.
  EXPECT_EQ(ParsePayloadHeader(nothing).corruption, kBadMagic);
}

TEST(Masking, WordsThenTailWithLowBytes) {
  const uint32_t checksum = 0xA1B2C3D4;
  for (size_t size : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    // Masking zeros lays the mask itself bare. For size 6 it is D4 C3 B2 A1 for the whole word,
    // then D4 C3 for the tail.
    std::vector<uint8_t> block(size, 0);
    MaskConfigBlock(block, checksum);
    for (size_t i = 0; i < size; ++i) {
      const size_t k = i < size / 4 * 4 ? i % 4 : i - size / 4 * 4;
      EXPECT_EQ(block[i], uint8_t(checksum >> (8 * k))) << size << " " << i;
    }
    // Masking is its own inverse, so a second pass with the same checksum must restore the block.
    MaskConfigBlock(block, checksum);
    EXPECT_EQ(block, std::vector<uint8_t>(size, 0));
  }
}

TEST(ConfigBlock, EncodeDecodeRoundTripMaskedAndEnciphered) {
  // Long and partly incompressible: many input pieces, so the inflated windows
  // end at odd places and words straddle them.
  std::vector<uint8_t> stream(200003);
  std::mt19937 rng(5);
  // Runs of 1000 bytes alternate between a repeating pattern, which deflates well, and random
  // bytes, which do not.
  for (size_t i = 0; i < stream.size(); ++i) stream[i] = (i / 1000) % 2 ? uint8_t(rng()) : uint8_t(i * i);
  for (bool enciphered : {false, true}) {
    PayloadHeader h;
    std::optional<std::array<uint8_t, 8>> key;
    if (enciphered) {
      key = std::array<uint8_t, 8>{8, 7, 6, 5, 4, 3, 2, 1};
      h.ProductFlags2 = tformat::kFlags2Enciphered;
      h.CipherKey = key;
    }
    EncodedConfigBlock block;
    ASSERT_TRUE(EncodeConfigBlock(stream, key, block));
    // The decoder takes the checksum from the header, so the encoder's result has to be copied
    // there before decoding.
    h.ConfigChecksum = block.checksum;
    std::vector<uint8_t> back;
    EXPECT_EQ(DecodeConfigBlock(block.stored, h, back), kOk);
    EXPECT_EQ(back, stream);
    uint32_t summed = 0;
    back.clear();
    // The optional last argument receives the checksum of the decoded stream, which must equal one
    // taken over the whole stream at once.
    EXPECT_EQ(DecodeConfigBlock(block.stored, h, back, {}, &summed), kOk);
    EXPECT_EQ(back, stream);
    EXPECT_EQ(summed, ConfigChecksum(stream.data(), stream.size())) << enciphered;
  }
}

TEST(ConfigBlock, FailedDecipherIsAnInflationFailure) {
  PayloadHeader h;
  h.ProductFlags2 = tformat::kFlags2Enciphered;
  h.CipherKey = std::array<uint8_t, 8>{};
  std::vector<uint8_t> out;
  // 13 is odd, so it is not a whole number of blocks of any even size.
  const std::vector<uint8_t> notBlocks(13, 0x42);
  EXPECT_EQ(DecodeConfigBlock(notBlocks, h, out), kConfigInflate);
  // An empty block without the enciphered flag ends in the same code, so the code alone does not
  // tell which step failed.
  EXPECT_EQ(DecodeConfigBlock({}, PayloadHeader{}, out), kConfigInflate);
}

}  // namespace
}  // namespace tformat
