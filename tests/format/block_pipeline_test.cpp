#include "format/block_pipeline.h"

#include <gtest/gtest.h>

#include <string>

#include "format/checksum.h"
#include "format/corruption.h"
#include "format/stream_reader.h"
#include "tests/format/std_pipeline_threads.h"

namespace tformat {
namespace {

// Records of a few sizes: some within a block, some over many blocks (and
// streamed under small limits).
std::vector<std::vector<uint8_t>> Contents() {
  std::vector<std::vector<uint8_t>> out;
  for (size_t size : {0u, 300u, 9000u, 40u, 25000u, 1200u, 7u}) {
    std::vector<uint8_t> data(size);
    for (size_t k = 0; k < size; ++k) data[k] = uint8_t((k * 7 + size) ^ (k >> 5));
    out.push_back(std::move(data));
  }
  return out;
}

struct Built {
  std::vector<uint8_t> archive;
  std::vector<int32_t> table;
};

Built Build(size_t blockSize, const ArchiveEncoding& encoding) {
  const auto contents = Contents();
  ArchiveWriter writer(blockSize);
  Built b;
  for (size_t i = 0; i < contents.size(); ++i) {
    InstallFile r;
    r.Name = "f" + std::to_string(i);
    r.Data = contents[i];
    b.table.push_back(writer.Add(r));
  }
  EXPECT_TRUE(EncodeArchiveBlocks(writer.Finish(), encoding, b.archive));
  return b;
}

std::vector<size_t> BlockOffsets(const std::vector<uint8_t>& archive) {
  std::vector<size_t> offsets;
  for (size_t at = 0; at + 8 <= archive.size(); at += 8 + LoadU32(&archive[at])) offsets.push_back(at);
  return offsets;
}

struct Limits {
  size_t wholeFrame = ArchiveReader::kWholeFrameLimit;
  size_t piece = ArchiveReader::kPieceLimit;
};

// Everything a reader's user sees, in order: each record's name and data
// (read once, rewound and read again), the status callbacks between them,
// and where the first code came and which it was.
// `started`: how many of the threads the system allows (the rest are refused).
std::string Trace(const Built& b, const ArchiveEncoding& enc, Limits limits, unsigned threads,
                  unsigned started = ~0u) {
  ArchiveReader reader(b.archive, b.table, enc);
  reader.SetLimits(limits.wholeFrame, limits.piece);
  std::unique_ptr<BlockPipeline> pipeline;
  if (threads > 0) {
    std::vector<std::unique_ptr<ArchiveSource>> sources;
    for (unsigned t = 0; t < threads; ++t) sources.push_back(std::make_unique<MemoryArchiveSource>(b.archive));
    std::unique_ptr<PipelineThreads> system;
    if (started < threads) system = std::make_unique<RefusingThreads>(started);
    else system = std::make_unique<StdPipelineThreads>();
    pipeline = std::make_unique<BlockPipeline>(std::move(system), std::move(sources), enc, reader.PieceLimit());
    reader.SetBlockSupply(pipeline.get());
  }
  std::string trace;
  reader.OnBlockRead([&] { trace += "|"; });
  auto read_data = [&](const char* what) {
    ChecksumAccumulator sum;
    for (;;) {
      std::span<const uint8_t> piece;
      if (const int code = reader.ReadData(piece)) return trace += std::string(what) + " code " + std::to_string(code), false;
      if (piece.empty()) break;
      sum.Add(piece);
    }
    trace += std::string(what) + " " + std::to_string(sum.Result()) + ";";
    return true;
  };
  for (size_t i = 0; i < reader.RecordCount(); ++i) {
    InstallFile r;
    if (const int code = reader.Next(r)) return trace + " next code " + std::to_string(code);
    trace += r.Name + ":";
    if (!read_data("data")) return trace;
    if (i % 2 == 0) {
      if (const int code = reader.RewindData()) return trace + " rewind code " + std::to_string(code);
      if (!read_data("again")) return trace;
    }
  }
  return trace + " finish " + std::to_string(reader.Finish());
}

struct Encoding {
  const char* name;
  bool compressed;
  bool enciphered;
  size_t blockSize;
};

const Encoding kEncodings[] = {{"Stored", false, false, 700},
                               {"Compressed", true, false, 1000},
                               {"CompressedOneBlock", true, false, 1 << 20},
                               {"Enciphered", false, true, 333},
                               {"CompressedEnciphered", true, true, 512}};

class BlockPipelineTest : public ::testing::TestWithParam<Encoding> {
 protected:
  BlockPipelineTest() {
    const uint8_t key[8] = {3, 1, 4, 1, 5, 9, 2, 6};
    cipher_.SetPayloadKey(std::span<const uint8_t, 8>(key));
  }
  ArchiveEncoding Enc() const { return {GetParam().compressed, GetParam().enciphered ? &cipher_ : nullptr}; }

  // The same trace with no pipeline and with 1, 2 and 5 threads, under the
  // reader's limits and under limits that stream records and cut blocks
  // into several pieces (which the reader then decodes itself).
  void ExpectSameTrace(const Built& b, const std::string& what) {
    for (const Limits limits : {Limits{}, Limits{2000, 600}}) {
      const std::string alone = Trace(b, Enc(), limits, 0);
      for (unsigned threads : {1u, 2u, 5u}) {
        EXPECT_EQ(Trace(b, Enc(), limits, threads), alone)
            << what << ", " << threads << " threads, piece limit " << limits.piece;
      }
      // Threads the system refuses: fewer workers, or none.
      for (unsigned started : {0u, 1u}) {
        EXPECT_EQ(Trace(b, Enc(), limits, 3, started), alone)
            << what << ", " << started << " of 3 threads started, piece limit " << limits.piece;
      }
    }
  }

  Blowfish cipher_;
};

TEST_P(BlockPipelineTest, ReadsWhatTheReaderAloneReads) {
  const Built b = Build(GetParam().blockSize, Enc());
  ASSERT_EQ(Trace(b, Enc(), {}, 0).find("code"), std::string::npos) << Trace(b, Enc(), {}, 0);
  ExpectSameTrace(b, "undamaged");
}

struct Damage {
  const char* what;
  void (*apply)(std::vector<uint8_t>& archive, size_t at);  // `at`: a block's offset
};

void FixChecksum(std::vector<uint8_t>& a, size_t at) {
  StoreU32(&a[at + 4], ConfigChecksum(&a[at + 8], LoadU32(&a[at])));
}

const Damage kDamages[] = {
    {"stored byte", [](std::vector<uint8_t>& a, size_t at) { a[at + 8 + LoadU32(&a[at]) / 2] ^= 0x10; }},
    {"zero length", [](std::vector<uint8_t>& a, size_t at) { StoreU32(&a[at], 0); }},
    {"length past the end", [](std::vector<uint8_t>& a, size_t at) { StoreU32(&a[at], uint32_t(a.size())); }},
    {"stream garbled, checksum fixed", [](std::vector<uint8_t>& a, size_t at) {
       for (size_t k = 2; k < 12 && k < LoadU32(&a[at]); ++k) a[at + 8 + k] ^= 0xA5;
       FixChecksum(a, at);
     }},
    {"block cut short, checksum fixed", [](std::vector<uint8_t>& a, size_t at) {
       const uint32_t length = LoadU32(&a[at]);
       if (length < 16) return;
       StoreU32(&a[at], length - 9);
       a.erase(a.begin() + std::ptrdiff_t(at + 8 + length - 9), a.begin() + std::ptrdiff_t(at + 8 + length));
       FixChecksum(a, at);
     }},
    {"archive ends inside the block", [](std::vector<uint8_t>& a, size_t at) { a.resize(at + 5); }},
};

// Damage at the first, a middle and the last block, alone and with a second
// damaged block after it: the first damaged block in archive order decides,
// at the same point, with any number of threads.
TEST_P(BlockPipelineTest, DamageGivesTheSameCodeAtTheSamePoint) {
  const Built undamaged = Build(GetParam().blockSize, Enc());
  const std::vector<size_t> offsets = BlockOffsets(undamaged.archive);
  const size_t last = offsets.size() - 1;
  for (const Damage& damage : kDamages) {
    for (size_t index : {size_t(0), last / 2, last}) {
      Built b = undamaged;
      if (index < last) kDamages[0].apply(b.archive, offsets[last]);  // a later block is damaged too
      damage.apply(b.archive, offsets[index]);
      ExpectSameTrace(b, std::string(damage.what) + " at block " + std::to_string(index));
    }
  }
}

// Counts the views it gives.
class CountingSource final : public ArchiveSource {
 public:
  explicit CountingSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.size(); }
  std::span<const uint8_t> View(uint64_t offset, size_t length) override {
    ++views;
    return bytes_.subspan(size_t(offset), length);
  }
  int views = 0;

 private:
  std::span<const uint8_t> bytes_;
};

// Blocks of a piece or less are all decoded by the workers: the reader's own
// source is never looked at.
TEST_P(BlockPipelineTest, WorkersDecodeEveryBlockOfAPieceOrLess) {
  const Built b = Build(GetParam().blockSize, Enc());
  CountingSource own(b.archive);
  ArchiveReader reader(own, b.table, Enc());
  std::vector<std::unique_ptr<ArchiveSource>> sources;
  for (int t = 0; t < 3; ++t) sources.push_back(std::make_unique<MemoryArchiveSource>(b.archive));
  BlockPipeline pipeline(std::make_unique<StdPipelineThreads>(), std::move(sources), Enc(), reader.PieceLimit());
  reader.SetBlockSupply(&pipeline);
  for (size_t i = 0; i < reader.RecordCount(); ++i) {
    InstallFile r;
    ASSERT_EQ(reader.Next(r), kOk) << i;
  }
  EXPECT_EQ(reader.Finish(), kOk);
  EXPECT_EQ(own.views, 0);
}

INSTANTIATE_TEST_SUITE_P(Encodings, BlockPipelineTest, ::testing::ValuesIn(kEncodings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BlockPipeline, FirstDamagedBlockDecidesTheCode) {
  const ArchiveEncoding enc{true, nullptr};
  Built b = Build(500, enc);
  const std::vector<size_t> offsets = BlockOffsets(b.archive);
  ASSERT_GT(offsets.size(), 8u);
  StoreU32(&b.archive[offsets[offsets.size() - 2]], 0);          // 61, late
  b.archive[offsets[3] + 8 + LoadU32(&b.archive[offsets[3]]) / 2] ^= 1;  // 62, early
  for (unsigned threads : {0u, 4u}) {
    const std::string trace = Trace(b, enc, {}, threads);
    EXPECT_NE(trace.find("code " + std::to_string(kBlockChecksum)), std::string::npos) << threads << ": " << trace;
  }
}

}  // namespace
}  // namespace tformat
