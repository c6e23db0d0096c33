/*
 * Picks the full path of a file record from three sources in falling order of rank: the
 * destination stated in the record, the uninstall folder if its flag asks for it, and the folder
 * of its kind. On removable media a shared file's stated destination is first confined or dropped,
 * and a dropped one falls through to the later sources. A kind without a folder gives a corruption
 * code and an empty path.
 */
#include "engine/record_destination.h"

#include "corelib/path.h"
#include "format/corruption.h"
#include "format/file_record.h"

namespace tess {
namespace {

using tformat::KindFolder;

bool IsAbsoluteForSharing(std::wstring_view path) {
  // Only a drive with its root or a network path counts: C:\Lib and \\server\share do, C:Lib and
  // \Lib do not.
  return (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') || path.starts_with(L"\\\\");
}

// Removable media keep shared files inside the product: only relative
// subfolder destinations survive, below SharedSubfolder.
void ConfineSharedDestination(std::wstring& destination, const DestinationFolders& folders) {
  if (destination.find(L'\\') != std::wstring::npos && !IsAbsoluteForSharing(destination) &&
      destination.find(L'%') == std::wstring::npos) {
    qx::ResolvePath(destination, folders.shared_subfolder);
  } else {
    destination.clear();
  }
}

std::wstring ExplicitDestination(std::wstring destination, KindFolder folder, std::wstring_view file_name,
                                 const DestinationFolders& folders) {
  if (folders.expand) destination = folders.expand(destination);
  if (destination.ends_with(L"\\\\")) destination.pop_back();
  qx::ResolvePath(destination, folder == KindFolder::kShared ? folders.shared_dir : folders.install_dir);
  if (destination.ends_with(L'\\')) destination += file_name;
  return destination;
}

const std::wstring& FolderOfKind(KindFolder folder, const DestinationFolders& folders) {
  switch (folder) {
    case KindFolder::kShared: return folders.shared_dir;
    case KindFolder::kFonts: return folders.fonts_dir;
    case KindFolder::kSystem: return folders.system_dir;
    case KindFolder::kInstallation:
    case KindFolder::kNone: break;
  }
  return folders.install_dir;
}

}  // namespace

std::wstring_view FileNamePart(std::wstring_view name) {
  const size_t slash = name.rfind(L'\\');
  return slash == std::wstring_view::npos ? name : name.substr(slash + 1);
}

RecordDestination ResolveDestination(const DecodedRecord& record, const DestinationFolders& folders) {
  const tformat::FileKindTraits& kind = tformat::KindTraits(record.stored.Kind);
  std::wstring destination = record.destination;
  if (folders.removable_media && kind.folder == KindFolder::kShared && !folders.shared_subfolder.empty())
    ConfineSharedDestination(destination, folders);

  RecordDestination out;
  const std::wstring_view file_name = FileNamePart(record.name);
  if (!destination.empty()) {
    out.path = ExplicitDestination(std::move(destination), kind.folder, file_name, folders);
    out.create_folder = true;
  } else if (record.stored.Flags & tformat::kRecordToUninstallFolder) {
    out.path = qx::JoinPath(folders.uninstall_dir, file_name);
  } else if (kind.folder == KindFolder::kNone) {
    out.corruption = tformat::kKindWithoutFolder;
  } else {
    // The whole record name is joined here, so its subfolders survive, while the uninstall folder
    // takes the last part alone.
    out.path = qx::JoinPath(FolderOfKind(kind.folder, folders), record.name);
    out.create_folder = kind.folder == KindFolder::kInstallation;
  }
  return out;
}

}  // namespace tess
