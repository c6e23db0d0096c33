#include "engine/parent_folders.h"

#include "corelib/code_page.h"
#include "corelib/created_folders.h"
#include "corelib/file_error.h"
#include "corelib/path.h"
#include "corelib/whole_file.h"
#include "run/install_folders.h"
#include "uninstall/uninstall_data.h"
#include "uninstall/uninstall_data_format.h"

#include <string>
#include <vector>

namespace tess {
namespace {

// What an earlier installation into the same folder recorded: a reinstallation
// finds those folders already there, and they would otherwise stay for good.
std::vector<std::wstring> FoldersListedBefore() {
  std::vector<std::wstring> listed;
  std::string text;
  if (qx::ReadWholeFile(UninstallDataPath(), text) != qx::kFileOk) return listed;
  for (std::string_view line : SplitDataLines(text)) {
    if (line.starts_with('[')) break;  // the removal list comes first
    if (line.size() > 1 && line.front() == '~') listed.push_back(qx::FromNarrowPath(line.substr(1)));
  }
  return listed;
}

bool AmongFolders(const std::vector<std::wstring>& folders, const std::wstring& folder) {
  for (const std::wstring& candidate : folders) {
    if (qx::SamePath(candidate, folder)) return true;
  }
  return false;
}

}  // namespace

void RecordCreatedParentFolders() {
  const std::vector<std::wstring> created = qx::CreatedFolders();
  const std::vector<std::wstring> listed = FoldersListedBefore();
  std::wstring folder = Folders().install_dir;
  while (qx::ParentFolder(folder) && folder.size() > 3) {
    if (AmongFolders(created, folder) || AmongFolders(listed, folder))
      AddRemovalEntry(std::wstring_view(folder), kRemoveFolder);
  }
}

}  // namespace tess
