#include "engine/parent_folders.h"

#include "corelib/created_folders.h"
#include "corelib/path.h"
#include "run/install_folders.h"
#include "uninstall/uninstall_data.h"
#include "uninstall/uninstall_data_format.h"

#include <string>
#include <vector>

namespace tess {

void RecordCreatedParentFolders() {
  const std::vector<std::wstring> created = qx::CreatedFolders();
  if (created.empty()) return;
  std::wstring folder = Folders().install_dir;
  while (qx::ParentFolder(folder) && folder.size() > 3) {
    for (const std::wstring& made : created) {
      if (!qx::SamePath(made, folder)) continue;
      AddRemovalEntry(std::wstring_view(folder), kRemoveFolder);
      break;
    }
  }
}

}  // namespace tess
