/*
 * Damages well-formed configuration streams and checks which code the reader gives back. Most
 * tests write a sample with Write, which also records where each named value lies, change bytes at
 * those places through Written, and pass the result to Read. The offsets date from the moment of
 * writing, so they hold only until bytes are inserted or removed. The last suite works one layer
 * lower: it changes single bytes of the encoded block, decodes it and then reads the result
 * against the checksum taken when it was encoded.
 */
#include <gtest/gtest.h>

#include <functional>

#include "config_sample.h"
#include "format/checksum.h"
#include "format/config_block.h"
#include "format/config_fields.h"
#include "format/config_reader.h"
#include "format/config_writer.h"
#include "format/corruption.h"
#include "format/stream_reader.h"

namespace tformat {
namespace {

using testing::FullConfig;
using testing::MinimalConfig;

// A written stream with the offset of every named value, to damage it in place.
struct Written {
  std::vector<uint8_t> bytes;
  std::vector<ConfigFieldOffset> offsets;

  // An unknown name marks the test as failed but does not stop it; the returned 0 then makes the
  // caller damage the start of the stream, so later failures in that test mean little.
  size_t At(const std::string& name) const {
    for (const auto& o : offsets) {
      if (o.name == name) return o.offset;
    }
    ADD_FAILURE() << "no field " << name;
    return 0;
  }
  // The Put methods overwrite in place, so the length and all recorded offsets stay valid and
  // several of them can be combined on one stream.
  void PutU32(const std::string& name, uint32_t v) { StoreU32(&bytes[At(name)], v); }
  void PutU16(const std::string& name, uint16_t v) { StoreU16(&bytes[At(name)], v); }
  void PutU8(const std::string& name, uint8_t v) { bytes[At(name)] = v; }
  // Moves everything from the named value on towards the end without updating offsets. After it,
  // At is right only for this value's old position and for values before it; write a new stream
  // before editing further on.
  void Insert(const std::string& name, std::vector<uint8_t> more) {
    bytes.insert(bytes.begin() + std::ptrdiff_t(At(name)), more.begin(), more.end());
  }
};

// Uses EXPECT rather than ASSERT because a fatal assertion can only stand in a function that
// returns void.
Written Write(const InstallerConfig& c) {
  Written w;
  EXPECT_TRUE(WriteConfiguration(c, w.bytes, &w.offsets).ok);
  return w;
}

// Without a checksum the reader has nothing to compare, so damage gets through to the range checks
// instead of ending in kConfigChecksum. The configuration read is thrown away; only the code
// matters here.
int Read(const std::vector<uint8_t>& bytes, std::optional<uint32_t> checksum = std::nullopt) {
  InstallerConfig c;
  ConfigReadOptions options;
  options.expectedChecksum = checksum;
  return ReadConfiguration(bytes, c, options);
}

// Fills both terminated lists to the same length, so one stream can show that each is accepted at
// its limit.
InstallerConfig WithDeletions(size_t n) {
  InstallerConfig c = FullConfig();
  c.FileDeletions.assign(n, {"a", 0, "", 4});
  c.AutoCloseRules.assign(n, {"c", "t", "p", 0, 1});
  return c;
}

// One way to damage a stream and the code it must lead to; the text is printed when the code
// differs.
struct Mutation {
  const char* what;
  std::function<void(Written&)> damage;
  int code;
};

TEST(ConfigCorruption, EachLimitHasItsCode) {
  // Values sit just outside a limit, such as 101 where the sample's BitmapSize of 100 is accepted,
  // and StatusDelay is tried on both sides. The sample has three string rows, so a count of 4
  // makes the reader take the end marker's bytes as the start of a fourth row, and the marker is
  // then not found where it is looked for.
  const Mutation cases[] = {
      {"StatusDelay 10000", [](Written& w) { w.PutU16("StatusDelay", 10000); }, kStatusDelayRange},
      {"StatusDelay 9999 ok", [](Written& w) { w.PutU16("StatusDelay", 9999); }, kOk},
      {"BitmapSize 101", [](Written& w) { w.PutU32("BitmapSize", 101); }, kBitmapSizeRange},
      {"LicenseTexts 21", [](Written& w) { w.PutU32("LicenseTexts", 21); }, kLicenseCountRange},
      {"LicenseTexts -1", [](Written& w) { w.PutU32("LicenseTexts", 0xFFFFFFFF); }, kLicenseCountRange},
      {"ReadmeTexts 21", [](Written& w) { w.PutU32("ReadmeTexts", 21); }, kReadmeCountRange},
      {"associations 1001", [](Written& w) { w.PutU32("FileAssociations", 1001); }, kAssociationCountRange},
      {"shortcuts 1001", [](Written& w) { w.PutU32("Shortcuts", 1001); }, kShortcutCountRange},
      {"uninstall data 1001", [](Written& w) { w.PutU32("UninstallValues", 1001); }, kUninstallDataCountRange},
      {"LanguageCount 0", [](Written& w) { w.PutU8("LanguageCount", 0); }, kLanguageCountRange},
      {"LanguageCount 201", [](Written& w) { w.PutU8("LanguageCount", 201); }, kLanguageCountRange},
      {"StringCount 0", [](Written& w) { w.PutU32("StringCount", 0); }, kStringCountRange},
      {"StringCount 10001", [](Written& w) { w.PutU32("StringCount", 10001); }, kStringCountRange},
      {"end marker", [](Written& w) { w.PutU32("EndMarker", 0xD3E82B96); }, kEndMarker},
      {"extra string row", [](Written& w) { w.PutU32("StringCount", 4); }, kEndMarker},
      // Misaligned from field 42 on, the deletion list reads empty entries.
      {"prerequisite flag dropped", [](Written& w) { w.PutU32("ProductFlagsLow", 0x4); },
       kFileDeletionCountRange},
  };
  for (const auto& m : cases) {
    Written w = Write(FullConfig());
    m.damage(w);
    EXPECT_EQ(Read(w.bytes), m.code) << m.what;
  }
}

TEST(ConfigCorruption, TerminatedListsAllowAThousandEntries) {
  // Field 71 entry: Z8 path, B, Z8, B. Field 78 entry: Z8, Z8, Z8, B, B.
  const std::vector<uint8_t> deletion = {'x', 0, 1, 0, 2};
  // Read as "x", two empty strings and the bytes 1 and 2: one whole entry, so the entries behind
  // it stay aligned and only the count is wrong.
  const std::vector<uint8_t> rule = {'x', 0, 0, 0, 1, 2};
  EXPECT_EQ(Read(Write(WithDeletions(1000)).bytes), kOk);
  Written w = Write(WithDeletions(1000));
  // Entry 1001 is spliced into the written bytes, which keeps the writer's own checks out of this
  // test.
  w.Insert("FileDeletions[0]", deletion);
  EXPECT_EQ(Read(w.bytes), kFileDeletionCountRange);
  // Needs a new stream: the old one already fails at the deletions, and its bytes behind them have
  // moved by five.
  w = Write(WithDeletions(1000));
  w.Insert("AutoCloseRules[0]", rule);
  EXPECT_EQ(Read(w.bytes), kAutoCloseCountRange);
}

// Apart from the checksum case, each stream carries two faults, and the code must belong to the
// one that comes first in the stream.
TEST(ConfigCorruption, CodesComeInStreamOrder) {
  const Mutation cases[] = {
      {"checksum before StatusDelay", [](Written& w) { w.PutU16("StatusDelay", 10000); }, kConfigChecksum},
      {"StatusDelay before BitmapSize",
       [](Written& w) { w.PutU16("StatusDelay", 10000), w.PutU32("BitmapSize", 200); }, kStatusDelayRange},
      {"BitmapSize before licences",
       [](Written& w) { w.PutU32("BitmapSize", 200), w.PutU32("LicenseTexts", 30); }, kBitmapSizeRange},
      {"associations before languages",
       [](Written& w) { w.PutU32("FileAssociations", 5000), w.PutU8("LanguageCount", 0); }, kAssociationCountRange},
      {"languages before strings",
       [](Written& w) { w.PutU8("LanguageCount", 0), w.PutU32("StringCount", 0); }, kLanguageCountRange},
      {"strings before end marker",
       [](Written& w) { w.PutU32("StringCount", 0), w.PutU32("EndMarker", 0); }, kStringCountRange},
  };
  for (const auto& m : cases) {
    Written w = Write(FullConfig());
    const uint32_t good = ConfigChecksum(w.bytes.data(), w.bytes.size());
    m.damage(w);
    const bool checksumCase = m.code == kConfigChecksum;
    // Only the checksum case keeps the sum of the undamaged bytes. The others get the sum of the
    // damaged bytes, so that the comparison passes and the range checks are reached.
    const uint32_t expected = checksumCase ? good : ConfigChecksum(w.bytes.data(), w.bytes.size());
    EXPECT_EQ(Read(w.bytes, expected), m.code) << m.what;
  }
}

TEST(ConfigCorruption, TruncatedStreamEndsInARangeCodeOr32) {
  for (const InstallerConfig& c : {MinimalConfig(), FullConfig()}) {
    const auto bytes = Write(c).bytes;
    // Tries each proper prefix, from the empty stream to one that lacks just its last byte.
    for (size_t n = 0; n < bytes.size(); ++n) {
      const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
      const int code = Read(cut);
      EXPECT_NE(code, kOk) << n;
      // For kEndMarker the bound is the code itself, so it passes; any other code must be at most
      // 48.
      EXPECT_LE(code, kEndMarker == code ? kEndMarker : 48) << n;
    }
  }
}

TEST(ConfigCorruption, InvalidStringLengthKeepsValueAndMisaligns) {
  Written w = Write(FullConfig());
  // TaskbarText's length becomes a four-byte length above 0x40000000.
  const size_t at = w.At("TaskbarText");
  // The length byte goes first and six bytes take its place. At still finds the spot because
  // nothing before it has moved.
  w.bytes.erase(w.bytes.begin() + std::ptrdiff_t(at));
  w.Insert("TaskbarText", {255, 255, 0, 0, 0, 0x50});
  // Only failure is required, since the code depends on what the shifted bytes happen to be read
  // as.
  EXPECT_NE(Read(w.bytes), kOk);
}

// Damage every byte of a small stored block. Inflation does not act on zlib's
// own framing (the check value, the header's compression-level bits, the
// final-block bit, unused code lengths), so such a change may read the
// same configuration; anything that changes what is read must stop with 47 or 25.
class StoredBlockDamage : public ::testing::TestWithParam<bool> {};

TEST_P(StoredBlockDamage, AnyChangedByteGives47Or25OrTheSameConfiguration) {
  const bool enciphered = GetParam();
  const auto stream = Write(MinimalConfig()).bytes;
  PayloadHeader header;
  std::optional<std::array<uint8_t, 8>> key;
  if (enciphered) {
    key = std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8};
    // The flag and the key in the header must match the key given to EncodeConfigBlock, as
    // DecodeConfigBlock learns about the encoding from the header alone.
    header.ProductFlags2 = tformat::kFlags2Enciphered;
    header.CipherKey = key;
  }
  EncodedConfigBlock block;
  ASSERT_TRUE(EncodeConfigBlock(stream, key, block));
  header.ConfigChecksum = block.checksum;
  const auto original = ListConfigFields(MinimalConfig());

  // Deltas are added modulo 256 and none is 0, so the byte does change. The masked run tries all
  // 255 other values of each byte; the enciphered run makes do with three.
  std::vector<int> deltas = {1, 0x80, 0xFF};
  if (!enciphered) {
    deltas.clear();
    for (int d = 1; d < 256; ++d) deltas.push_back(d);
  }
  size_t unchangedReads = 0;
  for (size_t i = 0; i < block.stored.size(); ++i) {
    for (int delta : deltas) {
      std::vector<uint8_t> damaged = block.stored;
      damaged[i] = uint8_t(damaged[i] + delta);
      std::vector<uint8_t> inflated;
      int code = DecodeConfigBlock(damaged, header, inflated);
      InstallerConfig read;
      if (code == kOk) {
        ConfigReadOptions options;
        // The checksum from encoding catches damage that still inflates without an error.
        options.expectedChecksum = header.ConfigChecksum;
        code = ReadConfiguration(inflated, read, options);
      }
      if (code == kOk) {
        ++unchangedReads;
        // A successful read is allowed only if every listed field equals the original.
        ASSERT_EQ(ListConfigFields(read), original) << "byte " << i << " +" << delta;
      } else {
        ASSERT_TRUE(code == kConfigInflate || code == kConfigChecksum)
            << "byte " << i << " +" << delta << " gave " << code;
      }
    }
  }
  // The check value alone accounts for 4 x 255 unchanged reads when masked.
  if (!enciphered) {
    EXPECT_GE(unchangedReads, 4u * 255u);
  }
}

INSTANTIATE_TEST_SUITE_P(Masking, StoredBlockDamage, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Enciphered" : "Masked"; });

}  // namespace
}  // namespace tformat
