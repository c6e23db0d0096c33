// The archive data: a sequence of stored blocks
//
//   u32 stored length L (1..remaining)   u32 checksum of the L bytes   L bytes
//
// each deciphered (ProductFlags2 0x1000) and inflated (ProductFlags low 0x20)
// on its own. The decoded blocks concatenated are frames, u32 N + N bytes of
// one file record; a frame may span blocks. A record's data size is not in
// the record but in the header's block table, one entry per record.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "format/blowfish.h"
#include "format/checksum.h"
#include "format/config_record.h"
#include "format/deflate.h"
#include "format/file_record.h"
#include "format/inflate.h"

namespace tformat {

// One file record of the archive.
struct InstallFile {
  std::string Name;  // narrow path form; its last component is the file name
  uint32_t Kind = 0;   // FileKind, or a value that names none
  uint32_t Flags = 0;  // kRecord... bits and the overwrite field
  uint32_t Attributes = kNoAttributes;
  StoredDate Date;
  std::string Title;       // UTF-8
  std::string Icon;        // stored only with a shortcut flag
  std::string Parameters;  // code page 1252, or "|" + UTF-8
  std::u16string Destination;
  std::string Folder;
  uint32_t UiLevel = 0;  // stored only for installer packages
  // For writing, the bytes to store. Read, the data of a record read whole: a
  // view into the reader's block queue, valid until the next
  // ArchiveReader::Next; empty for a larger record (ArchiveReader::ReadData).
  std::span<const uint8_t> Data;

  bool HasIcon() const { return (Flags & kRecordShortcutFlags) != 0; }
  bool HasUiLevel() const { return KindTraits(Kind).ui_level_stored; }
};

struct ArchiveEncoding {
  bool compressed = true;        // ProductFlags low 0x20
  const Blowfish* cipher = nullptr;  // set with ProductFlags2 0x1000
};

// Where the reader finds the archive's bytes. The engine hands out windows of
// its own file, so that an archive of hundreds of megabytes is never resident
// at once; tests and tools hand out one buffer.
class ArchiveSource {
 public:
  virtual ~ArchiveSource() = default;
  virtual uint64_t Size() const = 0;
  // `length` bytes at `offset` (offset + length <= Size()), valid until the
  // next call. Fewer bytes only when they cannot be had.
  virtual std::span<const uint8_t> View(uint64_t offset, size_t length) = 0;
  // Whether a view came back short because the bytes could not be had (not
  // because they are damaged); a source that ends the run there never says so.
  virtual bool Failed() const { return false; }
};

class MemoryArchiveSource final : public ArchiveSource {
 public:
  explicit MemoryArchiveSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.size(); }
  std::span<const uint8_t> View(uint64_t offset, size_t length) override {
    return bytes_.subspan(size_t(offset), length);
  }

 private:
  std::span<const uint8_t> bytes_;
};

class BlockSupply;

// One stored block as the reader's first piece of it would decode it.
struct DecodedBlock {
  uint64_t start = 0;  // archive offset of its length word
  uint64_t next = 0;   // archive offset of the block after it
  int code = 0;        // 60, 61, 62 or 63 when the block is damaged
  // It decodes to more than one piece, or its bytes could not be had: the
  // reader decodes it itself, as it does without a supply.
  bool own = false;
  std::vector<uint8_t> bytes;  // all its decoded bytes (code 0, not own)
};

// Reads the records in order. Each call returns 0 or a corruption code; after
// a code the reader is finished and every later call returns that code.
//
// A record's data is read after its fields: piece by piece with ReadData, and
// again from its first byte after RewindData. A frame of up to
// WholeFrameLimit() bytes is read whole, its data checked before it is handed
// out, in one piece that is also `record.Data`. A larger frame is never held
// whole: its data come as the blocks are decoded, a piece at a time, and the
// data checksum is checked after the last piece. Blocks are decoded a piece
// at a time too, so the memory held does not grow with a record's or a
// block's size.
class ArchiveReader {
 public:
  static constexpr size_t kWholeFrameLimit = 4u << 20;
  static constexpr size_t kPieceLimit = 4u << 20;  // decoded bytes of a block at a time

  // `source` must outlive the reader.
  ArchiveReader(ArchiveSource& source, std::span<const int32_t> blockTable, ArchiveEncoding encoding);
  // Over bytes the caller keeps alive.
  ArchiveReader(std::span<const uint8_t> archive, std::span<const int32_t> blockTable,
                ArchiveEncoding encoding);
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;
  ~ArchiveReader();

  // Smaller limits let tests and fuzzers take every path with small archives.
  void SetLimits(size_t wholeFrame, size_t piece);
  size_t WholeFrameLimit() const { return wholeFrameLimit_; }
  size_t PieceLimit() const { return pieceLimit_; }
  // Blocks decoded ahead (on other threads) are taken from `supply` where it
  // has them; it must outlive the reader, and decode with PieceLimit().
  void SetBlockSupply(BlockSupply* supply) { supply_ = supply; }

  size_t RecordCount() const { return blockTable_.size(); }
  size_t NextIndex() const { return next_; }
  // Called before each stored block that a record's fields wait for is read
  // (the installer shows a status text); not for the blocks of streamed data.
  void OnBlockRead(std::function<void()> callback) { onBlockRead_ = std::move(callback); }

  // Record number NextIndex(): 61, 62, 63, 60 (block), 70, 71, 72, 100
  // (record). The data of the record before, when not read to its end, is
  // read over (and checked) first.
  int Next(InstallFile& record);
  // The current record's data size, and whether it was read whole.
  uint64_t DataSize() const { return data_.size; }
  bool DataWhole() const { return data_.whole; }
  // The next piece of the current record's data, valid until the next call
  // on the reader; empty at the end, once the data checksum matched. 0, a
  // block's code, or 100.
  int ReadData(std::span<const uint8_t>& piece);
  // The current record's data from its first byte again (a streamed
  // record's blocks are decoded again): 0 or a block's code.
  int RewindData();
  // After the last record: archive bytes left (80), frame bytes left (83).
  int Finish();

 private:
  struct Block {
    bool active = false;     // stored bytes of it are still to be decoded
    uint64_t start = 0;      // archive offset of its length word
    uint64_t stored = 0;     // archive offset of its stored bytes
    uint32_t length = 0;     // stored bytes
    uint32_t taken = 0;      // stored bytes taken for decoding
    uint32_t plainLeft = 0;  // plain bytes (deciphered, cut to length) still to take
    bool deciphered = false;
  };
  // A block's archive offset and the decoded offset of its first byte.
  struct BlockStart {
    uint64_t archive = 0;
    uint64_t decoded = 0;
  };
  friend class BlockDecoder;
  struct Data {
    bool current = false;  // a record was read
    bool whole = false;
    bool open = false;  // not yet read to its end and checked
    uint64_t size = 0;
    uint64_t start = 0;  // decoded offset of the first byte
    BlockStart block;    // the block that holds the first byte
    uint64_t left = 0;
    uint64_t rest = 0;  // frame bytes after the checksum word
    ChecksumAccumulator sum;
    std::span<const uint8_t> bytes;  // whole: the data
    bool handed = false;             // whole: the piece was handed out
  };

  int Fail(int code) { return failed_ = code; }
  size_t Queued() const { return queue_.size() - queuePos_; }
  int Fill(bool announce);
  int TakeSupplied(bool& taken);
  int StartBlock(bool announce);
  int CheckStoredBytes(uint32_t length, uint32_t checksum);
  int TakePlain(std::span<const uint8_t>& out, size_t most);
  int Copy();
  int Inflate();
  int Gather(uint64_t bytes, bool announce);
  void Compact();
  void ReserveFrame(uint64_t frame);
  int NextWhole(uint32_t frame, InstallFile& record);
  int NextStreamed(uint32_t frame, uint32_t dataSize, InstallFile& record);
  int ReadDataEnd();
  int SkipData();
  int Discard(uint64_t bytes);

  std::optional<MemoryArchiveSource> ownSource_;
  ArchiveSource* source_;
  uint64_t size_;
  uint64_t readPos_ = 0;  // archive offset of the next stored block
  std::span<const int32_t> blockTable_;
  ArchiveEncoding encoding_;
  std::function<void()> onBlockRead_;
  BlockSupply* supply_ = nullptr;
  DecodedBlock supplied_;
  size_t wholeFrameLimit_ = kWholeFrameLimit;
  size_t pieceLimit_ = kPieceLimit;
  size_t largestFill_ = 0;

  Block block_;
  std::unique_ptr<StreamInflater> inflater_;
  std::span<const uint8_t> input_;  // plain bytes of the block taken, not yet decoded
  std::vector<uint8_t> plain_;      // deciphered input
  // Decoded, not yet consumed bytes start at queuePos_; queue_[0] is decoded
  // offset queueBase_. queued_: the blocks whose bytes are in the queue.
  std::vector<uint8_t> queue_;
  size_t queuePos_ = 0;
  uint64_t queueBase_ = 0;
  std::vector<BlockStart> queued_;

  Data data_;
  size_t next_ = 0;
  int failed_ = 0;
};

// Decodes blocks one at a time as ArchiveReader does, for another thread.
class BlockDecoder {
 public:
  BlockDecoder(ArchiveSource& source, ArchiveEncoding encoding, size_t pieceLimit);
  // The block at archive offset `start`; `out.bytes` keeps its capacity.
  void Decode(uint64_t start, DecodedBlock& out);

 private:
  ArchiveReader reader_;
};

// Hands the reader blocks decoded ahead, in archive order.
class BlockSupply {
 public:
  virtual ~BlockSupply() = default;
  // The block at archive offset `start` (after an 8-byte room check), true
  // when the supply has it; blocks are asked for in archive order, except
  // after a rewind, which asks for an earlier one.
  virtual bool Take(uint64_t start, DecodedBlock& out) = 0;
};

// Parses one record's N bytes; `dataSize` comes from the block table. Returns
// 0, 70, 71, 72 or 100.
int ParseInstallFile(std::span<const uint8_t> frame, int32_t dataSize, InstallFile& record);

// The N bytes of a record (without the frame's length word). False when a
// text holds a NUL or the data is larger than 0x40000000 bytes.
bool SerializeInstallFile(const InstallFile& record, std::vector<uint8_t>& out);

// The builder's side: frames appended in record order are cut into raw
// blocks of `blockSize` bytes (the last may be shorter); frames span blocks.
class ArchiveWriter {
 public:
  explicit ArchiveWriter(size_t blockSize) : blockSize_(blockSize ? blockSize : 1) {}

  // Appends the record's frame; returns its block-table entry (the data size),
  // or -1 when the record cannot be stored (nothing is appended).
  int32_t Add(const InstallFile& record);
  // Raw blocks completed so far, handed over in order.
  std::vector<std::vector<uint8_t>> TakeBlocks();
  // Ends the archive: the rest becomes the last raw block.
  std::vector<std::vector<uint8_t>> Finish();

 private:
  void Append(const uint8_t* data, size_t size);

  size_t blockSize_;
  std::vector<uint8_t> current_;
  std::vector<std::vector<uint8_t>> ready_;
};

// One stored block (length, checksum, bytes) from one raw block: compressed
// when `encoding.compressed`, then enciphered with `encoding.cipher`. Blocks
// are independent, so they may be encoded on several threads and joined in order.
bool EncodeArchiveBlock(std::span<const uint8_t> raw, const ArchiveEncoding& encoding,
                        std::vector<uint8_t>& out, const DeflateOptions& options = {});

// All raw blocks encoded on `threads` threads (1: this one); the result does
// not depend on the thread count.
bool EncodeArchiveBlocks(const std::vector<std::vector<uint8_t>>& raw, const ArchiveEncoding& encoding,
                         std::vector<uint8_t>& archive, const DeflateOptions& options = {},
                         unsigned threads = 1);

}  // namespace tformat
