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
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "format/blowfish.h"
#include "format/config_record.h"
#include "format/deflate.h"
#include "format/file_record.h"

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
  // The file contents: a view into the reader's block queue, valid until the
  // next ArchiveReader::Next. For writing, the bytes to store.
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

// Reads the records in order. Each call returns 0 or a corruption code; after
// a code the reader is finished.
class ArchiveReader {
 public:
  // `source` must outlive the reader.
  ArchiveReader(ArchiveSource& source, std::span<const int32_t> blockTable, ArchiveEncoding encoding);
  // Over bytes the caller keeps alive.
  ArchiveReader(std::span<const uint8_t> archive, std::span<const int32_t> blockTable,
                ArchiveEncoding encoding);
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  size_t RecordCount() const { return blockTable_.size(); }
  size_t NextIndex() const { return next_; }
  // Called before each stored block is read (the installer shows a status text).
  void OnBlockRead(std::function<void()> callback) { onBlockRead_ = std::move(callback); }

  // Record number NextIndex(): 61, 62, 63, 60 (block), 70, 71, 72, 100 (record).
  int Next(InstallFile& record);
  // After the last record: archive bytes left (80), frame bytes left (83).
  int Finish() const;

 private:
  int ReadBlock();
  bool FrameReady() const;
  void ReserveFrame();

  std::optional<MemoryArchiveSource> ownSource_;
  ArchiveSource* source_;
  uint64_t size_;
  uint64_t readPos_ = 0;
  size_t largestBlock_ = 0;  // decoded
  std::span<const int32_t> blockTable_;
  ArchiveEncoding encoding_;
  std::function<void()> onBlockRead_;
  std::vector<uint8_t> queue_;  // decoded, not yet consumed bytes start at queuePos_
  size_t queuePos_ = 0;
  size_t next_ = 0;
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
