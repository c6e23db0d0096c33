/*
 * Turns a run of stored blocks into file records and their data. Fill adds up to a piece of
 * decoded bytes to the queue, from a supply or from StartBlock and then Inflate or Copy; Next,
 * ReadData and Finish consume the queue by moving queuePos_. Decoded offsets (queueBase_ plus an
 * index) stay meaningful when Compact shifts the queue, which is what lets RewindData find a
 * record's data again. Each Fill may move the queue, so indices and views taken before it must not
 * be used after it. BlockDecoder runs the same Fill on a reader without records.
 */
#include "format/archive.h"

#include <algorithm>
#include <cstring>

#include "format/checksum.h"
#include "format/corruption.h"
#include "format/inflate.h"
#include "format/payload_header.h"
#include "format/stream_reader.h"

namespace tformat {
namespace {

constexpr size_t kViewChunk = 4u << 20;     // stored bytes looked at per view of the source
constexpr size_t kCipherChunk = 64u << 10;  // stored bytes deciphered at a time
// Plain bytes asked for per refill; a deciphered block gives at most kCipherChunk of them.
constexpr size_t kInflateInput = 256u << 10;
constexpr size_t kInflateStep = 64u << 10;  // room given to one inflate call

// The fields before the data: 0 or 70.
int ParseFields(StreamReader& in, InstallFile& record) {
  // The order is the stored order, and Flags and Kind must be read before HasIcon and HasUiLevel
  // can tell whether their fields are present. Icon and UiLevel are reset because the caller may
  // pass the same record again. Running past the end is not reported here; the callers find it
  // when they reach for the data.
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
  return kOk;
}

bool ValidDataSize(int32_t size) { return size >= 0 && size <= kMaxBlockTableEntry; }

}  // namespace

ArchiveReader::ArchiveReader(ArchiveSource& source, std::span<const int32_t> blockTable,
                             ArchiveEncoding encoding)
    : source_(&source), size_(source.Size()), blockTable_(blockTable), encoding_(encoding) {
  if (encoding_.compressed) inflater_ = std::make_unique<StreamInflater>();
}

// source_ points into this object's own ownSource_, so a copied reader would point at the wrong
// one. ownSource_ must stay declared before source_.
ArchiveReader::ArchiveReader(std::span<const uint8_t> archive, std::span<const int32_t> blockTable,
                             ArchiveEncoding encoding)
    : ownSource_(std::in_place, archive),
      source_(&*ownSource_),
      size_(archive.size()),
      blockTable_(blockTable),
      encoding_(encoding) {
  if (encoding_.compressed) inflater_ = std::make_unique<StreamInflater>();
}

ArchiveReader::~ArchiveReader() = default;

void ArchiveReader::SetLimits(size_t wholeFrame, size_t piece) {
  wholeFrameLimit_ = wholeFrame;
  // With a limit of 0, Copy would add nothing and leave the block active, and Gather would never
  // end.
  pieceLimit_ = std::max<size_t>(piece, 1);
}

// Consumed bytes go before the queue grows; views handed out earlier end here.
void ArchiveReader::Compact() {
  if (queuePos_ == 0) return;
  queue_.erase(queue_.begin(), queue_.begin() + std::ptrdiff_t(queuePos_));
  queueBase_ += queuePos_;
  queuePos_ = 0;
  // The last block starting at or before queueBase_ stays listed, since its bytes may still be in
  // the queue. With blocks at 0, 60 and 150 and a new base of 100, only the one at 0 goes.
  size_t gone = 0;
  while (gone + 1 < queued_.size() && queued_[gone + 1].decoded <= queueBase_) ++gone;
  queued_.erase(queued_.begin(), queued_.begin() + std::ptrdiff_t(gone));
}

// A record's frame read whole grows the queue block by block; growing it by
// doubling would hold the old and the new queue at once. Once the frame's
// length is known it is reserved whole, with room for the piece that
// completes it.
void ArchiveReader::ReserveFrame(uint64_t frame) {
  // A damaged length word such as 0xFFFFFFFF must not reserve gigabytes; such a frame just lets
  // the queue grow until the blocks run out.
  if (frame > uint64_t(kMaxBlockTableEntry) + 0x10000 || frame <= queue_.capacity()) return;
  queue_.reserve(size_t(frame) + largestFill_);
}

int ArchiveReader::CheckStoredBytes(uint32_t length, uint32_t checksum) {
  ChecksumAccumulator sum;
  for (uint64_t done = 0; done < length;) {
    const size_t want = size_t(std::min<uint64_t>(length - done, kViewChunk));
    const std::span<const uint8_t> view = source_->View(block_.stored + done, want);
    // A short view is reported as a checksum error; the source's Failed() tells whether the bytes
    // could not be had.
    if (view.size() != want) return kBlockChecksum;
    sum.Add(view);
    done += want;
  }
  return sum.Result() == checksum ? kOk : kBlockChecksum;
}

int ArchiveReader::StartBlock(bool announce) {
  if (announce && onBlockRead_) onBlockRead_();
  const std::span<const uint8_t> head = source_->View(readPos_, 8);
  if (head.size() < 8) return kBlockLengthRange;
  const uint32_t length = LoadU32(head.data());
  const uint32_t checksum = LoadU32(head.data() + 4);
  // Cannot wrap: Fill has checked that at least 8 bytes are left.
  const uint64_t available = size_ - readPos_ - 8;
  if (length < 1) return kBlockLengthZero;
  if (length > available) return kBlockLengthRange;
  block_ = Block{};
  block_.start = readPos_;
  block_.stored = readPos_ + 8;
  block_.length = length;
  // All stored bytes are checked before any is decoded, and readPos_ moves on only after that.
  if (const int code = CheckStoredBytes(length, checksum)) return code;
  readPos_ += 8 + uint64_t(length);

  block_.plainLeft = length;
  // A block of unusable size stays as stored; a bad plain length empties it.
  if (encoding_.cipher && length >= 8 && length % 8 == 0) {
    // The plain length is the second word of the last 8-byte unit, which is deciphered alone ahead
    // of the rest. This relies on units being independent of each other.
    const std::span<const uint8_t> last = source_->View(block_.stored + length - 8, 8);
    if (last.size() != 8) return kBlockChecksum;
    uint8_t unit[8];
    std::memcpy(unit, last.data(), 8);
    encoding_.cipher->Decrypt(unit);
    const uint32_t plain = LoadU32(unit + 4);
    // For a length of 16, plain lengths 4 to 12 fit. The signed 64-bit comparison keeps the lower
    // bound from wrapping at length 8, where it is -4.
    const bool fits = int64_t(plain) >= int64_t(length) - 12 && plain <= length - 4;
    block_.plainLeft = fits ? plain : 0;
    block_.deciphered = true;
  }
  block_.active = true;
  input_ = {};
  // Each block is a compressed stream of its own, so nothing may carry over from the one before.
  if (inflater_) inflater_->Reset();
  queued_.push_back({block_.start, queueBase_ + queue_.size()});
  return kOk;
}

// The block's next plain bytes, about `most` of them: a view of the source,
// or deciphered whole units.
int ArchiveReader::TakePlain(std::span<const uint8_t>& out, size_t most) {
  out = {};
  if (block_.plainLeft == 0) return kOk;
  if (!block_.deciphered) {
    const size_t want = std::min<size_t>(block_.plainLeft, most);
    // This view lasts only until the next call on the source, so callers use up `out` before
    // taking more.
    out = source_->View(block_.stored + block_.taken, want);
    if (out.size() != want) return kBlockChecksum;
    block_.taken += uint32_t(want);
    block_.plainLeft -= uint32_t(want);
    return kOk;
  }
  // Rounded up to whole units, so more than `most` can come back: 10 becomes 16. Since the length
  // is a multiple of 8 too, `taken` stays on a unit boundary.
  const size_t units = std::min(kCipherChunk, (std::max<size_t>(most, 1) + 7) & ~size_t(7));
  const size_t take = std::min<size_t>(block_.length - block_.taken, units);
  const std::span<const uint8_t> view = source_->View(block_.stored + block_.taken, take);
  if (view.size() != take) return kBlockChecksum;
  plain_.assign(view.begin(), view.end());
  encoding_.cipher->Decrypt(plain_);
  block_.taken += uint32_t(take);
  // Cuts off the padding and the length word: 16 stored bytes with a plain length of 10 give 10.
  const size_t use = std::min<size_t>(take, block_.plainLeft);
  block_.plainLeft -= uint32_t(use);
  out = {plain_.data(), use};
  return kOk;
}

int ArchiveReader::Copy() {
  size_t produced = 0;
  while (produced < pieceLimit_) {
    if (input_.empty()) {
      if (block_.plainLeft == 0) break;
      if (const int code = TakePlain(input_, pieceLimit_ - produced)) return code;
    }
    const size_t n = std::min(input_.size(), pieceLimit_ - produced);
    queue_.insert(queue_.end(), input_.begin(), input_.begin() + std::ptrdiff_t(n));
    input_ = input_.subspan(n);
    produced += n;
  }
  // Input beyond the piece limit stays in input_ and keeps the block active for the next Fill.
  if (input_.empty() && block_.plainLeft == 0) block_.active = false;
  return kOk;
}

// Any zlib error, or input that ends before the stream does: 60.
int ArchiveReader::Inflate() {
  size_t produced = 0;
  for (;;) {
    if (input_.empty() && block_.plainLeft > 0) {
      if (const int code = TakePlain(input_, kInflateInput)) return code;
    }
    const size_t at = queue_.size();
    const size_t room = std::min(kInflateStep, std::max<size_t>(pieceLimit_ - produced, 1));
    queue_.resize(at + room);
    size_t made = 0;
    const StreamInflater::Status status = inflater_->Inflate(input_, {queue_.data() + at, room}, made);
    queue_.resize(at + made);
    produced += made;
    if (status == StreamInflater::Status::kEnd) {
      block_.active = false;
      // Bytes of the block after the end of its stream are ignored.
      input_ = {};
      return kOk;
    }
    if (status == StreamInflater::Status::kError) return kBlockInflate;
    // A filled room may mean that the inflater has more output pending, so only a partly filled
    // one with no input left proves the stream cut short.
    if (made < room && input_.empty() && block_.plainLeft == 0) return kBlockInflate;
    // The block stays active even if its output ended exactly here; the next Fill then sees the
    // stream's end and may add nothing.
    if (produced >= pieceLimit_) return kOk;
  }
}

// Up to a piece of decoded bytes (possibly none) from the block being
// decoded, or from the next one.
int ArchiveReader::Fill(bool announce) {
  Compact();
  if (!block_.active) {
    // No room left for a block's length and checksum.
    if (size_ - readPos_ < 8) return kBlockLengthRange;
    if (supply_) {
      if (announce && onBlockRead_) onBlockRead_();
      // If the supply declines the block, StartBlock must not announce it a second time.
      announce = false;
      bool taken = false;
      const int code = TakeSupplied(taken);
      if (taken) return code;
    }
    if (const int code = StartBlock(announce)) return code;
  }
  const size_t before = queue_.size();
  const int code = encoding_.compressed ? Inflate() : Copy();
  largestFill_ = std::max(largestFill_, queue_.size() - before);
  return code;
}

// A block decoded ahead joins the queue as StartBlock and one Inflate or
// Copy would have put it there; `taken` false leaves the block to them.
int ArchiveReader::TakeSupplied(bool& taken) {
  taken = supply_->Take(readPos_, supplied_) && !supplied_.own;
  if (!taken) return kOk;
  // readPos_ still points at the damaged block, as it does when StartBlock rejects one.
  if (supplied_.code) return supplied_.code;
  const size_t before = queue_.size();
  queued_.push_back({readPos_, queueBase_ + queue_.size()});
  // An empty queue takes the block's buffer as it is (its own goes back to the supply).
  if (queue_.empty() && queue_.capacity() <= supplied_.bytes.capacity()) {
    // A queue with the larger capacity, such as one reserved for a whole frame, is not given away;
    // the bytes are then copied into it.
    queue_.swap(supplied_.bytes);
  } else {
    queue_.insert(queue_.end(), supplied_.bytes.begin(), supplied_.bytes.end());
  }
  largestFill_ = std::max(largestFill_, size_t(queue_.size() - before));
  readPos_ = supplied_.next;
  return kOk;
}

int ArchiveReader::Gather(uint64_t bytes, bool announce) {
  // A loop, because one Fill may add few bytes or none.
  while (Queued() < bytes) {
    if (const int code = Fill(announce)) return code;
  }
  return kOk;
}

int ArchiveReader::Discard(uint64_t bytes) {
  while (bytes > 0) {
    if (Queued() == 0) {
      if (const int code = Fill(false)) return code;
      continue;
    }
    const size_t take = size_t(std::min<uint64_t>(bytes, Queued()));
    queuePos_ += take;
    bytes -= take;
  }
  return kOk;
}

int ArchiveReader::NextWhole(uint32_t frame, InstallFile& record) {
  if (Queued() < 4 + uint64_t(frame)) {
    // Compacting first puts the frame at the front of the queue, so that the reserved size counts
    // from its first byte.
    Compact();
    ReserveFrame(4 + uint64_t(frame));
    if (const int code = Gather(4 + uint64_t(frame), true)) return code;
  }
  const std::span<const uint8_t> bytes(queue_.data() + queuePos_ + 4, frame);
  // Consumed bytes stay in place until the next Compact, so record.Data remains readable although
  // the position is already past it.
  queuePos_ += 4 + size_t(frame);
  if (const int code = ParseInstallFile(bytes, blockTable_[next_], record)) return code;
  data_.whole = true;
  data_.size = record.Data.size();
  data_.bytes = record.Data;
  return kOk;
}

int ArchiveReader::NextStreamed(uint32_t frame, uint32_t dataSize, InstallFile& record) {
  // A frame of 10,000,100 bytes with 10,000,000 of data has 96 bytes of fields. Next has checked
  // that this does not wrap.
  const size_t fields = size_t(frame - 4 - dataSize);
  if (const int code = Gather(4 + uint64_t(fields), true)) return code;
  StreamReader in({queue_.data() + queuePos_ + 4, fields});
  if (const int code = ParseFields(in, record)) return code;
  // Fields that run into the data leave no room for it and its checksum.
  if (in.Failed()) return kDataChecksum;
  record.Data = {};
  queuePos_ += 4 + in.Position();
  data_.size = dataSize;
  data_.left = dataSize;
  data_.start = queueBase_ + queuePos_;
  // Bytes the fields did not use lie behind the checksum word; ReadDataEnd passes over them.
  data_.rest = fields - in.Position();
  // Blocks are listed in order, so the last match is the nearest start. When the data begin just
  // past the queue's end, this is the block before them, and RewindData decodes on from there.
  for (const BlockStart& b : queued_) {
    if (b.decoded <= data_.start) data_.block = b;
  }
  return kOk;
}

int ArchiveReader::Next(InstallFile& record) {
  if (failed_) return failed_;
  if (next_ >= blockTable_.size()) return kOk;
  // Reading over the rest of the previous record brings the queue to the next length word and
  // still reports damage in that data.
  if (const int code = SkipData()) return code;
  data_ = Data{};
  if (const int code = Gather(4, true)) return Fail(code);
  const uint32_t frame = LoadU32(queue_.data() + queuePos_);
  const int32_t dataSize = blockTable_[next_];
  // Large frames of a valid data size with their fields in a small head are streamed.
  const bool streamed = frame > wholeFrameLimit_ && ValidDataSize(dataSize) &&
                        uint64_t(frame) >= uint64_t(dataSize) + 4 && frame - 4 - uint32_t(dataSize) <= wholeFrameLimit_;
  // A frame too short for its data size, or a size out of range, goes to NextWhole, whose parsing
  // yields the error code.
  const int code = streamed ? NextStreamed(frame, uint32_t(dataSize), record) : NextWhole(frame, record);
  ++next_;
  if (code) return Fail(code);
  data_.current = true;
  data_.open = true;
  return kOk;
}

int ArchiveReader::ReadDataEnd() {
  if (const int code = Gather(4, false)) return Fail(code);
  const uint32_t checksum = LoadU32(queue_.data() + queuePos_);
  queuePos_ += 4;
  // The rest is read over before the comparison, so a damaged block there is reported ahead of a
  // data checksum error.
  if (const int code = Discard(data_.rest)) return Fail(code);
  if (data_.sum.Result() != checksum) return Fail(kDataChecksum);
  data_.open = false;
  return kOk;
}

int ArchiveReader::ReadData(std::span<const uint8_t>& piece) {
  piece = {};
  if (failed_) return failed_;
  if (!data_.open) return kOk;
  if (data_.whole) {
    if (data_.handed || data_.bytes.empty()) {
      data_.open = false;
      return kOk;
    }
    piece = data_.bytes;
    data_.handed = true;
    return kOk;
  }
  // The checksum is compared only in the call after the last piece, so a caller must not rely on
  // the pieces until it gets an empty one with 0. With 5 MiB left and 4 MiB queued, the calls give
  // 4 MiB, 1 MiB, then the check.
  if (data_.left == 0) return ReadDataEnd();
  while (Queued() == 0) {
    if (const int code = Fill(false)) return Fail(code);
  }
  const size_t take = size_t(std::min<uint64_t>(data_.left, Queued()));
  piece = {queue_.data() + queuePos_, take};
  queuePos_ += take;
  data_.left -= take;
  data_.sum.Add(piece);
  return kOk;
}

int ArchiveReader::SkipData() {
  std::span<const uint8_t> piece;
  while (data_.open) {
    if (const int code = ReadData(piece)) return code;
  }
  return kOk;
}

int ArchiveReader::RewindData() {
  if (failed_) return failed_;
  if (!data_.current) return kOk;
  data_.open = true;
  data_.handed = false;
  if (data_.whole) return kOk;
  data_.left = data_.size;
  data_.sum = ChecksumAccumulator();
  // While the first byte is still in the queue, moving the position back is enough.
  if (data_.start >= queueBase_ && data_.start <= queueBase_ + queue_.size()) {
    queuePos_ = size_t(data_.start - queueBase_);
    return kOk;
  }
  // Decoded again from the block that holds the first byte.
  readPos_ = data_.block.archive;
  // An inactive block makes Fill start afresh at readPos_.
  block_ = Block{};
  input_ = {};
  queue_.clear();
  queuePos_ = 0;
  queueBase_ = data_.block.decoded;
  queued_.clear();
  while (queueBase_ + queue_.size() < data_.start) {
    // Marks everything before the data as consumed, so that the next Fill drops it and the queue
    // does not grow with the distance.
    queuePos_ = queue_.size();
    if (const int code = Fill(false)) return Fail(code);
  }
  queuePos_ = size_t(data_.start - queueBase_);
  return kOk;
}

int ArchiveReader::Finish() {
  if (failed_) return failed_;
  if (const int code = SkipData()) return code;
  // What the last block still holds is frame bytes left, unless it is damaged.
  while (block_.active && Queued() == 0) {
    if (const int code = Fill(false)) return Fail(code);
  }
  // Unread archive bytes are reported ahead of leftover frame bytes when both are present.
  if (readPos_ != size_) return kArchiveBytesLeft;
  if (Queued() != 0) return kPartialFrameLeft;
  return kOk;
}

BlockDecoder::BlockDecoder(ArchiveSource& source, ArchiveEncoding encoding, size_t pieceLimit)
    : reader_(source, {}, encoding) {
  reader_.SetLimits(reader_.wholeFrameLimit_, pieceLimit);
}

void BlockDecoder::Decode(uint64_t start, DecodedBlock& out) {
  ArchiveReader& r = reader_;
  r.block_ = {};
  r.input_ = {};
  // Swapping the caller's buffer in, and out again below, reuses its capacity.
  r.queue_.swap(out.bytes);
  r.queue_.clear();
  r.queuePos_ = 0;
  r.queueBase_ = 0;
  r.queued_.clear();
  r.readPos_ = start;
  out.start = start;
  // Fill returns its code without recording it in failed_, so the decoder can go on to another
  // block after a damaged one.
  out.code = r.Fill(false);
  out.next = r.readPos_;
  // Still active after one piece: larger than a piece.
  out.own = r.source_->Failed() || (out.code == kOk && r.block_.active);
  r.queue_.swap(out.bytes);
  // The reader decodes such a block itself and finds its own code.
  if (out.own) out.code = kOk;
  if (out.own || out.code) out.bytes.clear();
}

int ParseInstallFile(std::span<const uint8_t> frame, int32_t dataSize, InstallFile& record) {
  StreamReader in(frame);
  if (const int code = ParseFields(in, record)) return code;
  // Must precede the cast below, which would turn a negative size into a huge one. Bytes after the
  // checksum word are ignored, as in a streamed record.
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
