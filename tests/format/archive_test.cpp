/*
 * Builds small archives in memory, reads them back and damages them on purpose to see which code
 * the reader reports. MakeSample supplies the records, Build turns them into archive bytes and a
 * table of data sizes, and ArchiveReader needs both. A stored block is a 4-byte length, a 4-byte
 * checksum and the stored bytes; decoded and joined, the blocks form a run of frames, each a
 * 4-byte length and a record that ends in its data and a 4-byte data checksum. The streaming tests
 * set limits first, then call Next, ReadData until an empty piece comes, and Finish at the end.
 */
#include "format/archive.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "format/checksum.h"
#include "format/corruption.h"
#include "format/stream_reader.h"

namespace tformat {
namespace {

// Each record's Data is a view into the matching entry of contents, so contents must stay alive
// and unchanged while the records are used. A copied Sample would still point into the original.
struct Sample {
  std::vector<std::vector<uint8_t>> contents;
  std::vector<InstallFile> records;
};

Sample MakeSample() {
  Sample s;
  for (int i = 0; i < 6; ++i) {
    // The data sizes are 0, 97, 194, 5291, 388 and 485 bytes: an empty record, some small ones,
    // and one large enough to cross several blocks of 1000 bytes.
    std::vector<uint8_t> data(size_t(i) * 97 + (i == 3 ? 5000 : 0));
    for (size_t k = 0; k < data.size(); ++k) data[k] = uint8_t(k * (i + 3));
    s.contents.push_back(std::move(data));
  }
  for (int i = 0; i < 6; ++i) {
    InstallFile r;
    r.Name = "dir\\file" + std::to_string(i) + ".txt";
    r.Kind = i == 2 ? 11 : uint32_t(i % 2);
    r.Flags = i == 1 ? 0x03 : 0x20;
    r.Attributes = i == 0 ? 0xFFFFFFFF : 0x21;
    r.Date = {2023, 12, 31, 23, 59, 58};
    r.Title = "Title " + std::to_string(i);
    r.Icon = i == 1 ? "shell32.dll,3" : "";
    r.Parameters = "|\xC3\xA9";
    r.Destination = i == 4 ? u"renamed.txt" : u"";
    r.Folder = "%InstallDir%";
    r.UiLevel = i == 2 ? 5 : 0;
    r.Data = s.contents[size_t(i)];
    s.records.push_back(r);
  }
  return s;
}

// table[i] is what Add returned for record i, its data size. The reader takes both the number of
// records and the size of each one's data from it.
struct Built {
  std::vector<uint8_t> archive;
  std::vector<int32_t> table;
};

Built Build(const Sample& s, size_t blockSize, const ArchiveEncoding& encoding, unsigned threads = 1) {
  ArchiveWriter writer(blockSize);
  Built b;
  // The table has to be in the order of the frames, since the reader matches the two by position
  // alone.
  for (const auto& r : s.records) b.table.push_back(writer.Add(r));
  EXPECT_TRUE(EncodeArchiveBlocks(writer.Finish(), encoding, b.archive, {}, threads));
  return b;
}

int ReadAll(const Built& b, const ArchiveEncoding& encoding, std::vector<InstallFile>* out = nullptr,
            std::vector<std::vector<uint8_t>>* data = nullptr) {
  ArchiveReader reader(b.archive, b.table, encoding);
  for (size_t i = 0; i < reader.RecordCount(); ++i) {
    InstallFile r;
    if (const int code = reader.Next(r)) return code;
    if (out) out->push_back(r);
    // The data is copied at once, because r.Data is a view that may end with the next read. The
    // Data of the records collected in out must not be used after this function returns.
    if (data) data->emplace_back(r.Data.begin(), r.Data.end());
  }
  // Reading every listed record is not enough: Finish reports archive bytes or a partial frame
  // that no record accounted for.
  return reader.Finish();
}

struct Encoding {
  const char* name;
  bool compressed;
  bool enciphered;
  size_t blockSize;
};

class ArchiveRoundTrip : public ::testing::TestWithParam<Encoding> {
 protected:
  ArchiveRoundTrip() {
    const uint8_t key[8] = {1, 1, 2, 3, 5, 8, 13, 21};
    cipher.SetPayloadKey(std::span<const uint8_t, 8>(key));
  }
  // The encoding holds a pointer to the fixture's cipher, so it is usable only while the fixture
  // lives. A null pointer means the blocks are not enciphered.
  ArchiveEncoding Enc() const { return {GetParam().compressed, GetParam().enciphered ? &cipher : nullptr}; }
  Blowfish cipher;
};

TEST_P(ArchiveRoundTrip, RecordsReadBackWithFramesSpanningBlocks) {
  const Sample s = MakeSample();
  const Built b = Build(s, GetParam().blockSize, Enc());
  std::vector<InstallFile> read;
  std::vector<std::vector<uint8_t>> data;
  ASSERT_EQ(ReadAll(b, Enc(), &read, &data), kOk);
  ASSERT_EQ(read.size(), s.records.size());
  for (size_t i = 0; i < read.size(); ++i) {
    const auto& w = s.records[i];
    const auto& r = read[i];
    EXPECT_EQ(r.Name, w.Name);
    EXPECT_EQ(r.Kind, w.Kind);
    EXPECT_EQ(r.Flags, w.Flags);
    EXPECT_EQ(r.Attributes, w.Attributes);
    EXPECT_EQ(r.Date, w.Date);
    EXPECT_EQ(r.Title, w.Title);
    EXPECT_EQ(r.Icon, w.Icon);
    EXPECT_EQ(r.Parameters, w.Parameters);
    EXPECT_EQ(r.Destination, w.Destination);
    EXPECT_EQ(r.Folder, w.Folder);
    EXPECT_EQ(r.UiLevel, w.UiLevel);
    EXPECT_EQ(data[i], s.contents[i]) << i;
  }
}

// Hands out every view in a buffer of its own and spoils the previous one,
// the way the engine's windows of its file are unmapped.
class OneViewAtATime final : public ArchiveSource {
 public:
  explicit OneViewAtATime(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.size(); }
  std::span<const uint8_t> View(uint64_t offset, size_t length) override {
    // The old view is overwritten before the new one is filled in, so a reader that still held on
    // to it would get wrong bytes and fail the comparison.
    std::fill(current_.begin(), current_.end(), uint8_t(0xCC));
    // The range is not checked here; the caller must keep offset + length within Size().
    current_.assign(bytes_.begin() + std::ptrdiff_t(offset), bytes_.begin() + std::ptrdiff_t(offset + length));
    ++views;
    return current_;
  }
  int views = 0;

 private:
  std::span<const uint8_t> bytes_;
  std::vector<uint8_t> current_;
};

TEST_P(ArchiveRoundTrip, ViewsOfTheSourceAreUsedOnlyUntilTheNextOne) {
  const Sample s = MakeSample();
  const Built b = Build(s, GetParam().blockSize, Enc());
  OneViewAtATime source(b.archive);
  ArchiveReader reader(source, b.table, Enc());
  for (size_t i = 0; i < reader.RecordCount(); ++i) {
    InstallFile r;
    ASSERT_EQ(reader.Next(r), kOk) << i;
    EXPECT_EQ(std::vector<uint8_t>(r.Data.begin(), r.Data.end()), s.contents[i]) << i;
  }
  EXPECT_EQ(reader.Finish(), kOk);
  // With a single view there would be no earlier one to spoil, and the test would prove nothing.
  EXPECT_GT(source.views, 1);
}

TEST_P(ArchiveRoundTrip, OutputDoesNotDependOnThreadCount) {
  const Sample s = MakeSample();
  EXPECT_EQ(Build(s, GetParam().blockSize, Enc(), 1).archive, Build(s, GetParam().blockSize, Enc(), 4).archive);
}

// Blocks of 7 bytes cannot even hold two 4-byte words, so length words and checksums are cut
// across blocks too. The size of 1 << 20 puts the whole sample in one block.
const Encoding kEncodings[] = {Encoding{"StoredTinyBlocks", false, false, 7},
                               Encoding{"Compressed", true, false, 1000},
                               Encoding{"CompressedOneBlock", true, false, 1 << 20},
                               Encoding{"Enciphered", false, true, 333},
                               Encoding{"CompressedEnciphered", true, true, 512}};

INSTANTIATE_TEST_SUITE_P(Encodings, ArchiveRoundTrip, ::testing::ValuesIn(kEncodings),
                         [](const auto& info) { return std::string(info.param.name); });

// Limits small enough that the sample's larger records are streamed and
// every block gives its bytes in several pieces.
constexpr size_t kSmallWholeFrame = 200;
// The piece limit is below the 333, 512 and 1000 byte block sizes, so those blocks have to be
// handed out in several parts.
constexpr size_t kSmallPiece = 100;

// A record's data read to its end through ReadData; the largest piece in `largest`.
int ReadPieces(ArchiveReader& reader, std::vector<uint8_t>& out, size_t* largest = nullptr) {
  out.clear();
  for (;;) {
    std::span<const uint8_t> piece;
    if (const int code = reader.ReadData(piece)) return code;
    // An empty piece with kOk is the end of the data. On an error code, out keeps the bytes that
    // came before it, which the damage test below relies on.
    if (piece.empty()) return kOk;
    if (largest) *largest = std::max(*largest, piece.size());
    out.insert(out.end(), piece.begin(), piece.end());
  }
}

// The size of the serialized record, without the 4-byte length word that stands before it in the
// archive. This is the size that the whole-frame limit is compared with.
size_t FrameSize(const InstallFile& r) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(SerializeInstallFile(r, bytes));
  return bytes.size();
}

class ArchiveStreaming : public ArchiveRoundTrip {
 protected:
  void SetUp() override { reader_.SetLimits(kSmallWholeFrame, kSmallPiece); }
  // The order of these members matters: the archive is built from s_, source_ views its bytes, and
  // reader_ uses source_ and the table. Moving one up would use a member before it is constructed.
  Sample s_ = MakeSample();
  Built b_ = Build(s_, GetParam().blockSize, Enc());
  OneViewAtATime source_{b_.archive};
  ArchiveReader reader_{source_, b_.table, Enc()};
};

TEST_P(ArchiveStreaming, LargeRecordsComeInPiecesOfAtMostThePieceLimit) {
  size_t streamed = 0;
  for (size_t i = 0; i < reader_.RecordCount(); ++i) {
    InstallFile r;
    ASSERT_EQ(reader_.Next(r), kOk) << i;
    // The limit itself still counts as whole. Records 2 to 5 hold at least 194 bytes of data,
    // which with checksum and fields comes to more than 200, so these four are streamed.
    const bool whole = FrameSize(s_.records[i]) <= kSmallWholeFrame;
    EXPECT_EQ(reader_.DataWhole(), whole) << i;
    EXPECT_EQ(reader_.DataSize(), s_.contents[i].size()) << i;
    if (!whole) {
      ++streamed;
      EXPECT_TRUE(r.Data.empty()) << i;
    }
    std::vector<uint8_t> data;
    size_t largest = 0;
    // ReadData works for whole records too, so a caller needs no separate path for them; the piece
    // limit below is checked for streamed ones only.
    ASSERT_EQ(ReadPieces(reader_, data, &largest), kOk) << i;
    EXPECT_EQ(data, s_.contents[i]) << i;
    if (!whole) {
      EXPECT_LE(largest, kSmallPiece) << i;
    }
  }
  EXPECT_EQ(reader_.Finish(), kOk);
  EXPECT_GE(streamed, 3u);
}

// Part of the data, all of it, or none of it read before going back.
TEST_P(ArchiveStreaming, RewoundDataReadsTheSameBytesAgain) {
  for (size_t i = 0; i < reader_.RecordCount(); ++i) {
    InstallFile r;
    ASSERT_EQ(reader_.Next(r), kOk) << i;
    std::span<const uint8_t> piece;
    // Record i has i pieces read before going back: record 0 none, and record 3 at most 300 of its
    // 5291 bytes.
    for (size_t k = 0; k < i; ++k) ASSERT_EQ(reader_.ReadData(piece), kOk);
    std::vector<uint8_t> data;
    ASSERT_EQ(reader_.RewindData(), kOk) << i;
    ASSERT_EQ(ReadPieces(reader_, data), kOk) << i;
    EXPECT_EQ(data, s_.contents[i]) << i;
    ASSERT_EQ(reader_.RewindData(), kOk) << i;
    ASSERT_EQ(ReadPieces(reader_, data), kOk) << i;
    EXPECT_EQ(data, s_.contents[i]) << i << " after the end";
  }
  EXPECT_EQ(reader_.Finish(), kOk);
}

TEST_P(ArchiveStreaming, UnreadDataIsReadOverByTheNextRecord) {
  for (size_t i = 0; i < reader_.RecordCount(); ++i) {
    InstallFile r;
    ASSERT_EQ(reader_.Next(r), kOk) << i;
    EXPECT_EQ(r.Name, s_.records[i].Name);
    // Odd records are left unread. Next has to step over the 5291 bytes of record 3 by itself, and
    // Finish over the data of record 5, which has no record after it.
    if (i % 2 == 1) continue;
    std::vector<uint8_t> data;
    ASSERT_EQ(ReadPieces(reader_, data), kOk) << i;
    EXPECT_EQ(data, s_.contents[i]) << i;
  }
  EXPECT_EQ(reader_.Finish(), kOk);
}

INSTANTIATE_TEST_SUITE_P(Encodings, ArchiveStreaming, ::testing::ValuesIn(kEncodings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ArchiveRecord, DataIsAViewIntoTheDecodedBlock) {
  const Sample s = MakeSample();
  const Built b = Build(s, 1 << 20, {false, nullptr});
  ArchiveReader reader(b.archive, b.table, {false, nullptr});
  InstallFile r;
  ASSERT_EQ(reader.Next(r), kOk);
  ASSERT_EQ(reader.Next(r), kOk);
  // Only the address is kept, for the arithmetic below; the bytes are not read through it after
  // the next call.
  const uint8_t* first = r.Data.data();
  ASSERT_EQ(reader.Next(r), kOk);
  // Between the two: checksum, the next frame's length and its fields before the data.
  std::vector<uint8_t> next;
  ASSERT_TRUE(SerializeInstallFile(s.records[2], next));
  // What remains of record 2 without its 194 data bytes and the 4-byte checksum is the part that
  // stands before its data.
  const size_t fields = next.size() - s.contents[2].size() - 4;
  EXPECT_EQ(r.Data.data(), first + s.contents[1].size() + 4 + 4 + fields);
}

// Stored, one block: the block's checksum is fixed up after a change inside it.
void FixFirstBlockChecksum(std::vector<uint8_t>& archive) {
  // The checksum covers the bytes as stored, from offset 8 on. A change of the length word must be
  // made before this call, because the length is read from there.
  const uint32_t length = LoadU32(archive.data());
  StoreU32(&archive[4], ConfigChecksum(archive.data() + 8, length));
}

struct Damage {
  const char* what;
  bool compressed;
  void (*apply)(Built&);
  int code;
};

TEST(ArchiveCorruption, EachConditionHasItsCode) {
  // Each case damages one thing and repairs the block checksum where needed; otherwise
  // kBlockChecksum would be reported first and hide the condition meant. In the second case the
  // true length is size - 8, so size - 7 is too long by a single byte.
  const Damage cases[] = {
      {"zero stored length", false, [](Built& b) { StoreU32(b.archive.data(), 0); }, kBlockLengthZero},
      {"stored length too large", false,
       [](Built& b) { StoreU32(b.archive.data(), uint32_t(b.archive.size() - 7)); }, kBlockLengthRange},
      {"block checksum", false, [](Built& b) { b.archive[20] ^= 1; }, kBlockChecksum},
      {"block does not inflate", true, [](Built& b) {
         // Offset 9 is the second byte of the zlib header, right after the 8 bytes of the block's
         // own header.
         b.archive[9] ^= 0x55;
         FixFirstBlockChecksum(b.archive);
       }, kBlockInflate},
      {"block stream cut short", true, [](Built& b) {
         // Six bytes go: the 4-byte trailer of the zlib stream and two bytes before it. The length
         // word is lowered to match, so only inflating can notice.
         const uint32_t length = LoadU32(b.archive.data()) - 6;
         b.archive.resize(8 + length);
         StoreU32(b.archive.data(), length);
         FixFirstBlockChecksum(b.archive);
       }, kBlockInflate},
      {"record count beyond the archive", false, [](Built& b) { b.table.push_back(0); }, kBlockLengthRange},
      {"fewer than 8 bytes left", false, [](Built& b) {
         // Seven bytes are one too few for another block header, and the extra table entry makes
         // the reader look for one.
         b.archive.insert(b.archive.end(), {1, 2, 3, 4, 5, 6, 7});
         b.table.push_back(0);
       }, kBlockLengthRange},
      {"archive bytes left", false, [](Built& b) { b.archive.insert(b.archive.end(), {0, 0, 0}); },
       kArchiveBytesLeft},
      {"partial frame left", false, [](Built& b) { b.table.pop_back(); }, kPartialFrameLeft},
      {"empty name", false, [](Built& b) {
         b.archive[12] = 0;  // first byte of the first record's name
         FixFirstBlockChecksum(b.archive);
       }, kEmptyRecordName},
      {"negative data size", false, [](Built& b) { b.table[0] = -1; }, kNegativeDataSize},
      {"data size above limit", false, [](Built& b) { b.table[0] = 0x40000001; }, kDataSizeRange},
      {"data size past frame", false, [](Built& b) { b.table[1] += 1000; }, kDataChecksum},
      {"data changed", false, [](Built& b) {
         // The last 4 bytes are the data checksum, so the tenth from the end lies in the data of
         // the last record.
         b.archive[b.archive.size() - 10] ^= 0x01;
         FixFirstBlockChecksum(b.archive);
       }, kDataChecksum},
  };
  for (const auto& tc : cases) {
    Sample s = MakeSample();
    s.records.resize(3);
    const ArchiveEncoding enc{tc.compressed, nullptr};
    Built b = Build(s, 1 << 20, enc);
    tc.apply(b);
    EXPECT_EQ(ReadAll(b, enc), tc.code) << tc.what;
  }
}

// Archive offsets of the stored blocks.
std::vector<size_t> BlockOffsets(const std::vector<uint8_t>& archive) {
  std::vector<size_t> offsets;
  // Each step is the 8-byte header plus the stored length. The condition keeps the length word
  // readable and ends the walk when less than a header is left.
  for (size_t at = 0; at + 8 <= archive.size(); at += 8 + LoadU32(&archive[at])) offsets.push_back(at);
  return offsets;
}

// Block `index` replaced by stored bytes of the same length, its checksum fixed.
void ReplaceBlock(Built& b, size_t index, uint8_t (*byte)(size_t)) {
  const size_t at = BlockOffsets(b.archive)[index];
  // The length stays the same, so the blocks after this one keep their offsets.
  const uint32_t length = LoadU32(&b.archive[at]);
  for (size_t k = 0; k < length; ++k) b.archive[at + 8 + k] = byte(k);
  StoreU32(&b.archive[at + 4], ConfigChecksum(&b.archive[at + 8], length));
}

struct StreamDamage {
  const char* what;
  bool compressed;
  void (*apply)(Built&, size_t block);  // `block`: a block in the middle of the last record's data
  int code;
};

// Damage inside a streamed record's data shows when its data is read: the
// blocks' codes on the piece that needs the block, 100 after the last piece.
TEST(ArchiveCorruption, DamageInsideStreamedDataIsReportedByReadData) {
  const StreamDamage cases[] = {
      {"data changed", false, [](Built& b, size_t block) {
         b.archive[BlockOffsets(b.archive)[block] + 20] ^= 0x01;
         const size_t at = BlockOffsets(b.archive)[block];
         StoreU32(&b.archive[at + 4], ConfigChecksum(&b.archive[at + 8], LoadU32(&b.archive[at])));
       }, kDataChecksum},
      {"block checksum", false, [](Built& b, size_t block) { b.archive[BlockOffsets(b.archive)[block] + 20] ^= 1; },
       kBlockChecksum},
      {"block does not inflate", true, [](Built& b, size_t block) {
         // A zlib header, then a final deflate block of the reserved type.
         ReplaceBlock(b, block, [](size_t k) { return uint8_t(k == 0 ? 0x78 : k == 1 ? 0x9C : k == 2 ? 0x07 : 0); });
       }, kBlockInflate},
      {"archive ends inside the data", false, [](Built& b, size_t block) {
         // Cut exactly at a block's start, so the blocks before it stay intact and the reader
         // finds no header where the next one is due.
         b.archive.resize(BlockOffsets(b.archive)[block]);
       }, kBlockLengthRange},
  };
  constexpr size_t kBlock = 1000;
  for (const auto& tc : cases) {
    Sample s = MakeSample();
    s.records.resize(4);  // the last one: 5291 bytes of data
    const ArchiveEncoding enc{tc.compressed, nullptr};
    Built b = Build(s, kBlock, enc);
    size_t last_data = 0;  // decoded offset of the middle of the last record's data
    for (size_t i = 0; i < 3; ++i) last_data += 4 + FrameSize(s.records[i]);
    // 4 + FrameSize leads to the end of the last frame, less 4 to the end of its data, less 5291 /
    // 2 = 2645 to the middle. With 2645 bytes on each side, the 1000-byte block around that point
    // lies wholly inside the data.
    last_data += 4 + FrameSize(s.records[3]) - 4 - s.contents[3].size() / 2;
    // The division counts decoded bytes, which works for compressed archives as well, since the
    // frames are cut into blocks before encoding.
    tc.apply(b, last_data / kBlock);

    ArchiveReader reader(b.archive, b.table, enc);
    reader.SetLimits(kSmallWholeFrame, kSmallPiece);
    InstallFile r;
    std::vector<uint8_t> data;
    for (size_t i = 0; i < 3; ++i) {
      ASSERT_EQ(reader.Next(r), kOk) << tc.what << " " << i;
      // The first three records come before the damaged block and must still read without error.
      ASSERT_EQ(ReadPieces(reader, data), kOk) << tc.what << " " << i;
    }
    ASSERT_EQ(reader.Next(r), kOk) << tc.what;
    ASSERT_FALSE(reader.DataWhole());
    EXPECT_EQ(ReadPieces(reader, data), tc.code) << tc.what;
    if (tc.code == kDataChecksum) {
      // The data checksum can be judged only after the last byte, so a caller has already received
      // changed bytes when the code arrives and must be able to undo what it did with them.
      EXPECT_EQ(data.size(), s.contents[3].size()) << "every byte is handed out before the verdict";
    } else {
      EXPECT_LT(data.size(), s.contents[3].size()) << tc.what;
    }
    // An error stays with the reader: Finish repeats the code instead of reporting bytes or frames
    // left over.
    EXPECT_EQ(reader.Finish(), tc.code) << tc.what << ": the reader stays finished";
  }
}

TEST(ArchiveCorruption, BadPlainLengthEmptiesAnEncipheredBlock) {
  Blowfish cipher;
  const uint8_t key[8] = {4, 4, 4, 4, 4, 4, 4, 4};
  cipher.SetPayloadKey(std::span<const uint8_t, 8>(key));
  Sample s = MakeSample();
  s.records.resize(2);
  for (bool compressed : {false, true}) {
    const ArchiveEncoding enc{compressed, &cipher};
    Built b = Build(s, 1 << 20, enc);
    const uint32_t length = LoadU32(b.archive.data());
    // One flipped bit garbles the whole 8-byte cipher block, so the length word in it comes out
    // wrong and the block counts as empty. Compressed, there is nothing to inflate; stored, there
    // are no bytes for the first record.
    b.archive[8 + length - 1] ^= 0x80;  // garbles the last block, length word included
    FixFirstBlockChecksum(b.archive);
    EXPECT_EQ(ReadAll(b, enc), compressed ? kBlockInflate : kBlockLengthRange) << compressed;
  }
}

TEST(ArchiveWriter, RefusesRecordsItCannotStore) {
  ArchiveWriter writer(100);
  InstallFile r;
  // The zero inside the name makes the record unstorable. Add answers -1 and leaves nothing
  // behind, so Finish has no blocks.
  r.Name = std::string("a\0b", 3);
  EXPECT_EQ(writer.Add(r), -1);
  EXPECT_TRUE(writer.Finish().empty());
}

TEST(ArchiveWriter, CutsFramesIntoBlocksOfTheGivenSize) {
  ArchiveWriter writer(10);
  InstallFile r;
  r.Name = "n";
  std::vector<uint8_t> data(25, 1);
  r.Data = data;
  // Add returns the data size, 25, and not the size of the frame; this is the value that goes into
  // the table.
  EXPECT_EQ(writer.Add(r), 25);
  const auto blocks = writer.Finish();
  size_t total = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    // Only the last block may be shorter than 10 bytes.
    if (i + 1 < blocks.size()) {
      EXPECT_EQ(blocks[i].size(), 10u);
    }
    total += blocks[i].size();
  }
  std::vector<uint8_t> record;
  ASSERT_TRUE(SerializeInstallFile(r, record));
  // The 4 extra bytes are the frame's length word; nothing else is added and no block is padded.
  EXPECT_EQ(total, record.size() + 4);
}

}  // namespace
}  // namespace tformat
