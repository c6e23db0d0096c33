/*
 * Packs records into a compressed archive in memory and reads them back through a BlockPipeline
 * that is given an ArchiveThreads object. StartReading joins threads, sources and reader, and
 * ReadRecords checks that the names come in order. One test reads to the end and stops the
 * pipeline; the other cancels after a few records, inside a death test. Both expect Running() to
 * be 0 afterwards.
 */
#include "engine/archive_threads.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "format/archive.h"
#include "run/exit_codes.h"
#include "run/exit_hooks.h"
#include "run/exit_procedures.h"
#include "run/run_settings.h"

namespace tess {
namespace {

// An archive of many compressed blocks, more than the workers hold at once.
struct Archive {
  std::vector<uint8_t> bytes;
  std::vector<int32_t> table;
};

Archive ManyBlocks() {
  tformat::ArchiveWriter writer(4096);
  Archive a;
  std::vector<uint8_t> data(20000);
  for (int i = 0; i < 64; ++i) {
    // The record number shifts the whole pattern, so records differ from their first byte on:
    // record 5 starts with 5, then 36, as k >> 7 is still 0 there.
    for (size_t k = 0; k < data.size(); ++k) data[k] = uint8_t((k * 31 + size_t(i)) ^ (k >> 7));
    tformat::InstallFile r;
    r.Name = "f" + std::to_string(i);
    r.Data = data;
    a.table.push_back(writer.Add(r));
  }
  EXPECT_TRUE(tformat::EncodeArchiveBlocks(writer.Finish(), {true, nullptr}, a.bytes));
  return a;
}

struct Reading {
  ArchiveThreads* threads = nullptr;  // owned by the pipeline
  std::unique_ptr<tformat::BlockPipeline> pipeline;
};

// The reader gets a raw pointer to the pipeline, so the returned Reading has to be kept for as
// long as records are read.
Reading StartReading(const Archive& a, tformat::ArchiveReader& reader, unsigned count) {
  Reading r;
  auto threads = std::make_unique<ArchiveThreads>();
  // Taken before the move, which leaves the local pointer null while the object keeps its address.
  r.threads = threads.get();
  std::vector<std::unique_ptr<tformat::ArchiveSource>> sources;
  for (unsigned t = 0; t < count; ++t) sources.push_back(std::make_unique<tformat::MemoryArchiveSource>(a.bytes));
  r.pipeline = std::make_unique<tformat::BlockPipeline>(std::move(threads), std::move(sources),
                                                        tformat::ArchiveEncoding{true, nullptr}, reader.PieceLimit());
  reader.SetBlockSupply(r.pipeline.get());
  return r;
}

// A failed ASSERT returns only from this helper, so the calling test goes on after it.
void ReadRecords(tformat::ArchiveReader& reader, size_t count) {
  tformat::InstallFile record;
  for (size_t i = 0; i < count; ++i) {
    ASSERT_EQ(reader.Next(record), 0) << i;
    ASSERT_EQ(record.Name, "f" + std::to_string(i));
  }
}

TEST(ArchiveThreadsTest, ReadsEveryRecordAndStopsItsWorkers) {
  const Archive a = ManyBlocks();
  tformat::ArchiveReader reader(a.bytes, a.table, {true, nullptr});
  Reading r = StartReading(a, reader, 3);
  ASSERT_EQ(r.pipeline->Threads(), 3u);
  ReadRecords(reader, reader.RecordCount());
  EXPECT_EQ(reader.Finish(), 0);
  r.pipeline->Stop();
  EXPECT_EQ(r.threads->Running(), 0u);
}

// The exit hook takes no arguments, so the threads it reports on are passed through this global.
ArchiveThreads* g_watched = nullptr;

void ReportWorkersAtExit() {
  std::fprintf(stderr, "workers running at exit: %u\n", g_watched->Running());
  std::fflush(stderr);
}

// A Cancel in the middle of the files: the workers, busy ahead of the reader,
// are ended before anything of the exit runs.
TEST(ArchiveThreadsDeathTest, CancelInTheMiddleOfTheFilesEndsTheWorkersFirst) {
  const Archive a = ManyBlocks();
  tformat::ArchiveReader reader(a.bytes, a.table, {true, nullptr});
  Reading r = StartReading(a, reader, 4);
  ReadRecords(reader, 5);
  // If the workers had already finished, a count of 0 at exit would prove nothing.
  ASSERT_GT(r.threads->Running(), 0u) << "the workers are alive before the cancel";
  const WorkersStopAtExit stop_at_exit(r.pipeline.get());
  g_watched = r.threads;
  Settings().automatic_mode = true;  // no box to answer
  // The hook runs in the child process, so its count can come back only as text on stderr, matched
  // here together with the exit code.
  EXPECT_EXIT(
      {
        SetBeforeExit(ReportWorkersAtExit);
        CancelProcedure();
      },
      testing::ExitedWithCode(kExitCancelled), "workers running at exit: 0\n");
}

}  // namespace
}  // namespace tess
