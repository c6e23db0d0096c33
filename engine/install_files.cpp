#include "engine/install_files.h"

#include <optional>

#include "corelib/path.h"
#include "engine/file_record_install.h"
#include "engine/install_lists.h"
#include "engine/install_log.h"
#include "run/progress.h"
#include "engine/restart_operations.h"
#include "format/archive.h"
#include "format/payload_header.h"
#include "run/corruption_failure.h"
#include "payload/installer_config.h"
#include "payload/special_folders.h"
#include "payload/variables.h"
#include "run/install_folders.h"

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

void RunStart(const ArchiveData& archive) {
  archive.CheckLength();
  WaitStatusDelay();
  ShowStatusString(tformat::kStrStatusChecking);
  SetProgress(21);
  archive.CheckChecksum();
  WaitStatusDelay();
  ShowStatusString(tformat::kStrInstalling);
  SetProgress(26);
  if (FileHandlers().conditional_deletions) FileHandlers().conditional_deletions();
  SetProgress(27);
}

}  // namespace

void InstallFiles(const ArchiveData& archive) {
  RunStart(archive);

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

  const DestinationFolders folders = CurrentFolders();
  InstallLists& lists = Lists();
  ForgetCreatedFolders();
  const size_t count = reader.RecordCount();
  tformat::InstallFile record;
  for (size_t i = 0; i < count; ++i) {
    if (const int code = reader.Next(record)) CorruptionFailure(code);
    SetProgress(int(28 + int64_t(i) * 62 / int64_t(count)));
    KeepResponsive();
    InstallRecord(record, folders, lists, ErrorLog());
  }
  if (const int code = reader.Finish()) CorruptionFailure(code);

  SetProgress(91);
  ShowStatusString(tformat::kStrInstalling);
  if (lists.font_registered && FileHandlers().font_change) FileHandlers().font_change();
  PrunePendingOperations(lists.installed, false);
  SetProgress(92);
}

}  // namespace tess
