/*
 * Holds the run's lists and handlers, each built on first use.
 */
#include "engine/install_lists.h"

namespace tess {

InstallLists& Lists() {
  static InstallLists lists;
  return lists;
}

InstallFileHandlers& FileHandlers() {
  static InstallFileHandlers handlers;
  return handlers;
}

}  // namespace tess
