#include "format/archive.h"

#include "format/checksum.h"
#include "format/corruption.h"
#include "format/inflate.h"
#include "format/payload_header.h"
#include "format/stream_reader.h"

namespace tformat {

ArchiveReader::ArchiveReader(std::span<const uint8_t> archive, std::span<const int32_t> blockTable,
                             ArchiveEncoding encoding)
    : archive_(archive), blockTable_(blockTable), encoding_(encoding) {}

bool ArchiveReader::FrameReady() const {
  const size_t available = queue_.size() - queuePos_;
  return available >= 4 && available - 4 >= LoadU32(queue_.data() + queuePos_);
}

int ArchiveReader::ReadBlock() {
  if (onBlockRead_) onBlockRead_();
  const uint8_t* at = archive_.data() + readPos_;
  const uint32_t length = LoadU32(at);
  const uint32_t checksum = LoadU32(at + 4);
  const size_t available = archive_.size() - readPos_ - 8;
  if (length < 1) return kBlockLengthZero;
  if (length > available) return kBlockLengthRange;
  std::span<const uint8_t> stored = archive_.subspan(readPos_ + 8, length);
  if (ConfigChecksum(stored.data(), stored.size()) != checksum) return kBlockChecksum;
  readPos_ += 8 + size_t(length);

  // Consumed bytes go before the queue grows; earlier record views end here.
  queue_.erase(queue_.begin(), queue_.begin() + std::ptrdiff_t(queuePos_));
  queuePos_ = 0;

  std::vector<uint8_t> deciphered;
  if (encoding_.cipher) {
    deciphered.assign(stored.begin(), stored.end());
    // A block of unusable size stays as stored; a bad plain length empties it.
    if (DecipherWithLength(*encoding_.cipher, deciphered) == DecipherResult::BadPlainLength) {
      deciphered.clear();
    }
    stored = deciphered;
  }
  if (!encoding_.compressed) {
    queue_.insert(queue_.end(), stored.begin(), stored.end());
    return kOk;
  }
  const size_t before = queue_.size();
  if (!InflateStrict(stored, queue_)) {
    queue_.resize(before);
    return kBlockInflate;
  }
  return kOk;
}

int ArchiveReader::Next(InstallFile& record) {
  if (next_ >= blockTable_.size()) return kOk;
  while (!FrameReady()) {
    // No room left for a block's length and checksum.
    if (archive_.size() - readPos_ < 8) return kBlockLengthRange;
    if (const int code = ReadBlock()) return code;
  }
  const uint32_t size = LoadU32(queue_.data() + queuePos_);
  const std::span<const uint8_t> frame(queue_.data() + queuePos_ + 4, size);
  queuePos_ += 4 + size_t(size);
  return ParseInstallFile(frame, blockTable_[next_++], record);
}

int ArchiveReader::Finish() const {
  if (readPos_ != archive_.size()) return kArchiveBytesLeft;
  if (queuePos_ != queue_.size()) return kPartialFrameLeft;
  return kOk;
}

int ParseInstallFile(std::span<const uint8_t> frame, int32_t dataSize, InstallFile& record) {
  StreamReader in(frame);
  in.Z8(record.Name);
  if (record.Name.empty()) return kEmptyRecordName;
  in.U32(record.Kind);
  in.U32(record.Flags);
  in.U32(record.Attributes);
  StoredDate& d = record.Date;
  in.I32(d.Year), in.I32(d.Month), in.I32(d.Day), in.I32(d.Hour), in.I32(d.Minute), in.I32(d.Second);
  in.Z8(record.Title);
  record.Icon.clear();
  if (record.HasIcon()) in.Z8(record.Icon);
  in.Z8(record.Parameters);
  in.Z16(record.Destination);
  in.Z8(record.Folder);
  record.UiLevel = 0;
  if (record.HasUiLevel()) in.U32(record.UiLevel);
  if (dataSize < 0) return kNegativeDataSize;
  if (dataSize > kMaxBlockTableEntry) return kDataSizeRange;
  // Data running past the frame cannot match its checksum.
  if (!in.View(record.Data, size_t(dataSize))) return kDataChecksum;
  uint32_t checksum = 0;
  in.U32(checksum);
  if (ConfigChecksum(record.Data.data(), record.Data.size()) != checksum) return kDataChecksum;
  return kOk;
}

}  // namespace tformat
