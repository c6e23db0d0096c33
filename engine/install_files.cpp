#include "engine/install_files.h"

#include <memory>
#include <optional>
#include <vector>

#include "corelib/code_page.h"
#include "corelib/path.h"
#include "engine/archive_threads.h"
#include "engine/decoded_record.h"
#include "engine/file_record_install.h"
#include "engine/file_writers.h"
#include "engine/install_lists.h"
#include "engine/install_log.h"
#include "engine/install_threads.h"
#include "run/progress.h"
#include "run/restart_operations.h"
#include "format/archive.h"
#include "format/block_pipeline.h"
#include "format/payload_header.h"
#include "run/corruption_failure.h"
#include "payload/installer_config.h"
#include "payload/special_folders.h"
#include "payload/variables.h"
#include "run/install_folders.h"
#include "run/run_state.h"
#include "run/running_log.h"

namespace tess {
namespace {


DestinationFolders CurrentFolders() {
  const InstallFolders& f = Folders();
  DestinationFolders d;
  d.install_dir = f.install_dir;
  d.shared_dir = f.shared_dir;
  d.uninstall_dir = f.uninstall_dir;
  d.removable_media = f.removable_media;
  d.shared_subfolder = Wide(Config().SharedSubfolder);
  d.fonts_dir = FontsFolder();
  d.system_dir = SystemFolder();
  d.expand = [](std::wstring_view text) { return ExpandedVariables(std::wstring(text), Folders()); };
  return d;
}

void RunStart(const ArchiveData& archive, unsigned threads) {
  if (const int code = archive.CheckLength()) CorruptionFailure(code);
  WaitStatusDelay();
  ShowStatusString(tformat::kStrStatusChecking);
  SetProgress(21);
  // The whole archive is summed before any file is written.
  if (const int code = archive.CheckChecksum(threads)) CorruptionFailure(code);
  WaitStatusDelay();
  ShowStatusString(tformat::kStrInstalling);
  SetProgress(26);
  if (FileHandlers().conditional_deletions) FileHandlers().conditional_deletions();
  SetProgress(27);
}

// The current record's data as the archive reader hands it out.
class RecordData final : public FileData {
 public:
  explicit RecordData(tformat::ArchiveReader& reader) : reader_(reader) {}
  bool Rewind() override { return Took(reader_.RewindData()); }
  bool Next(std::span<const uint8_t>& piece) override {
    // A large file takes a while: the window is served between its pieces.
    if (!reader_.DataWhole()) KeepResponsive();
    return Took(reader_.ReadData(piece));
  }
  int Corruption() const override { return code_; }

 private:
  bool Took(int code) {
    code_ = code;
    return code == 0;
  }

  tformat::ArchiveReader& reader_;
  int code_ = 0;
};

// Blocks decoded ahead on `threads` workers; none for one thread, where the
// reader decodes each block itself when it needs it.
std::unique_ptr<tformat::BlockPipeline> StartPipeline(const ArchiveData& archive, tformat::ArchiveReader& reader,
                                                      const tformat::ArchiveEncoding& encoding, unsigned threads) {
  if (threads <= 1) return nullptr;
  std::vector<std::unique_ptr<tformat::ArchiveSource>> views;
  for (unsigned t = 0; t < threads; ++t) views.push_back(archive.AnotherView());
  auto pipeline = std::make_unique<tformat::BlockPipeline>(std::make_unique<ArchiveThreads>(), std::move(views),
                                                           encoding, reader.PieceLimit());
  reader.SetBlockSupply(pipeline.get());
  return pipeline;
}


// The workers end before the run does: none is cut off holding a lock.
[[noreturn]] void StopOnCorruption(tformat::BlockPipeline* pipeline, int code) {
  if (pipeline) pipeline->Stop();
  CorruptionFailure(code);
}

// What one record's installation means for the run.
void TakeResult(RecordResult result, tformat::BlockPipeline* pipeline) {
  switch (result.outcome) {
    case RecordOutcome::kCorrupt:
      StopOnCorruption(pipeline, result.corruption);
    case RecordOutcome::kDeferred:
      CurrentRun().restart_needed = true;
      break;
    case RecordOutcome::kFailed: {
      ErrorLog() += qx::ToAnsi(result.error);
      break;
    }
    case RecordOutcome::kWritten:
    case RecordOutcome::kKept:
    case RecordOutcome::kWriting:
      break;
  }
}

// A result a file writer handed over (never a damaged record: its data was
// checked before it was handed out).
void TakeWritten(RecordResult result) { TakeResult(std::move(result), nullptr); }

}  // namespace

void InstallFiles(const ArchiveData& archive) {
  const unsigned threads = InstallThreads();
  RunStart(archive, threads);

  std::optional<tformat::Blowfish> cipher;
  if ((Payload().product_flags2 & tformat::kFlags2Enciphered) && Payload().cipher_key) {
    cipher.emplace();
    cipher->SetPayloadKey(*Payload().cipher_key);
  }
  tformat::ArchiveEncoding encoding;
  encoding.compressed = (Config().ProductFlagsLow & tformat::kLowCompressedBlocks) != 0;
  encoding.cipher = cipher ? &*cipher : nullptr;
  tformat::ArchiveReader reader(archive.source(), Payload().block_table, encoding);
  reader.OnBlockRead([] { ShowStatusString(tformat::kStrStatusReadingBlock); });
  const std::unique_ptr<tformat::BlockPipeline> pipeline = StartPipeline(archive, reader, encoding, threads);
  // New files are written on as many threads as read the archive.
  std::optional<FileWriters> writers;
  if (threads > 1) writers.emplace(threads);
  const WorkersStopAtExit stop_at_exit(pipeline.get(), writers ? &*writers : nullptr);

  const DestinationFolders folders = CurrentFolders();
  InstallLists& lists = Lists();
  ForgetCreatedFolders();
  const size_t count = reader.RecordCount();
  DecodedRecord record;
  RecordData data(reader);
  std::optional<RecordsInFlight> in_flight;
  if (writers && writers->Threads() > 0) in_flight.emplace(*writers, lists, &TakeWritten);
  // The records before a damaged one are finished first, as on one thread.
  auto stop_on_corruption = [&](int code) {
    if (in_flight) in_flight->Drain();
    StopOnCorruption(pipeline.get(), code);
  };
  for (size_t i = 0; i < count; ++i) {
    // Also reads over (and checks) the data of a record that was not written.
    if (const int code = reader.Next(record.stored)) stop_on_corruption(code);
    record.DecodeNames();
    SetProgress(int(28 + int64_t(i) * 62 / int64_t(count)));
    KeepResponsive();
    // A record streamed from the blocks is written here, after those before it.
    RecordsInFlight* ahead = in_flight && reader.DataWhole() ? &*in_flight : nullptr;
    if (in_flight && !ahead) in_flight->Drain();
    TakeResult(InstallRecord(record, data, folders, lists, ahead), pipeline.get());
  }
  if (in_flight) in_flight->Drain();
  if (const int code = reader.Finish()) StopOnCorruption(pipeline.get(), code);
  if (pipeline) pipeline->Stop();
  if (writers) writers->Stop();

  SetProgress(91);
  ShowStatusString(tformat::kStrInstalling);
  if (lists.font_registered && FileHandlers().font_change) FileHandlers().font_change();
  PrunePendingOperations(lists.installed, false);
  SetProgress(92);
}

}  // namespace tess
