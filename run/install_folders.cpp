/*
 * Holds the run's one set of folders, created on first use.
 */
#include "run/install_folders.h"

namespace tess {

InstallFolders& Folders() {
  static InstallFolders folders;
  return folders;
}

}  // namespace tess
