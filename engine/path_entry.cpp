/*
 * Adds the product's folder, or a configured subfolder, to the system PATH when the configuration
 * asks for it.
 */
#include "engine/path_entry.h"

#include "corelib/folders.h"
#include "corelib/system_path.h"
#include "format/product_flags.h"
#include "payload/installer_config.h"
#include "run/install_folders.h"
#include "run/running_log.h"

#include <string>

namespace tess {

void AddProductFolderToPath() {
  if (!(Config().ProductFlagsLow & tformat::kLowAddToPath)) return;
  const std::wstring folder = qx::PathFolderFor(Wide(Config().AddToPathSubfolder), Folders().install_dir);
  // The folder must exist by now, so this step follows the product files. Both failures go only to
  // the running log.
  if (!qx::FolderExists(folder)) {
    LogWide(L"Couldn't add \"" + folder + L"\" to the PATH because it does not exist.\r\n");
    return;
  }
  if (qx::EditSystemPath(true, folder) == qx::PathEdit::kWriteFailed)
    LogWide(L"Couldn't add \"" + folder + L"\" to the PATH: the value could not be written.\r\n");
}

}  // namespace tess
