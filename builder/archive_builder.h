// Builds the archive data: file records framed and cut into raw blocks, each
// block compressed (and enciphered) on its own on a pool of threads, the
// stored blocks joined in order. The bytes do not depend on the thread count.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "builder/block_compressor.h"
#include "builder/build_error.h"
#include "builder/file_collector.h"
#include "format/blowfish.h"

namespace tbuild {

struct ArchiveSettings {
  uint32_t blockSize = 1u << 20;
  CompressionSettings compression;
  const tformat::Blowfish* cipher = nullptr;
  unsigned threads = 1;
};

struct ArchiveData {
  std::vector<std::vector<uint8_t>> blocks;  // the stored blocks, in order
  uint64_t size = 0;                         // of all blocks together
  uint32_t checksum = 0;                     // of the whole archive data
  std::vector<int32_t> blockTable;           // one data size per record
  uint64_t inputBytes = 0;

  std::vector<uint8_t> Join() const;
};

// (bytes of file data read so far, total)
using ArchiveProgress = std::function<void(uint64_t done, uint64_t total)>;
// Takes each stored block in archive order (on the calling thread). Without
// one, the blocks are kept in ArchiveData::blocks.
using BlockSink = std::function<Status(std::vector<uint8_t>& block)>;

// One stored block: length, checksum, then the block compressed and enciphered.
bool EncodeStoredBlock(std::span<const uint8_t> raw, const ArchiveSettings& settings,
                       std::vector<uint8_t>& out);

Result<ArchiveData> BuildArchive(const std::vector<CollectedFile>& files,
                                 const ArchiveSettings& settings,
                                 const ArchiveProgress& progress = {},
                                 const BlockSink& sink = {});

}  // namespace tbuild
