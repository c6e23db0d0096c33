#include "engine/record_destination.h"

#include "corelib/code_page.h"
#include "corelib/path.h"
#include "engine/replacement_test.h"

namespace tess {
namespace {

constexpr int kCorruptionBadKind = 110;

bool IsAbsoluteForSharing(std::wstring_view path) {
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

std::wstring ExplicitDestination(std::wstring destination, uint32_t kind, std::wstring_view file_name,
                                 const DestinationFolders& folders) {
  if (folders.expand) destination = folders.expand(destination);
  if (destination.ends_with(L"\\\\")) destination.pop_back();
  qx::ResolvePath(destination, kind == 1 ? folders.shared_dir : folders.install_dir);
  if (destination.ends_with(L'\\')) destination += file_name;
  return destination;
}

}  // namespace

std::wstring_view FileNamePart(std::wstring_view name) {
  const size_t slash = name.rfind(L'\\');
  return slash == std::wstring_view::npos ? name : name.substr(slash + 1);
}

RecordDestination ResolveDestination(tformat::InstallFile& record, const DestinationFolders& folders) {
  std::wstring source = qx::FromNarrowPath(record.Name);
  std::wstring destination(record.Destination.begin(), record.Destination.end());
  if (!destination.empty() && destination.find(L'\\') == std::wstring::npos) {
    source = destination;
    record.Name = qx::ToNarrowPath(destination);
  }
  if (folders.removable_media && record.Kind == 1 && !folders.shared_subfolder.empty())
    ConfineSharedDestination(destination, folders);

  RecordDestination out;
  const std::wstring_view file_name = FileNamePart(source);
  if (!destination.empty()) {
    out.path = ExplicitDestination(std::move(destination), record.Kind, file_name, folders);
    out.create_folder = true;
  } else if (record.Flags & kFlagUninstallFolder) {
    out.path = qx::JoinPath(folders.uninstall_dir, file_name);
  } else {
    switch (record.Kind) {
      case 0: case 5: case 9: case 10: case 11: case 12:
        out.path = qx::JoinPath(folders.install_dir, source);
        out.create_folder = true;
        break;
      case 1:
        out.path = qx::JoinPath(folders.shared_dir, source);
        break;
      case 4:
        out.path = qx::JoinPath(folders.fonts_dir, source);
        out.add_to_font_list = !(record.Flags & kFlagPermanent);
        break;
      case 6: case 7: case 8:
        out.path = qx::JoinPath(folders.system_dir, source);
        break;
      default:
        out.corruption = kCorruptionBadKind;
        return out;
    }
  }
  out.narrow_path = qx::ToNarrowPath(out.path);
  return out;
}

}  // namespace tess
