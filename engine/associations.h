// The product's file types: extensions pointed at a class, the class's
// description, icon and verb with its command line, the class on the
// extension's "Open With" list. A value it replaces is kept first under the
// backup value name, so that the uninstaller can put it back; each record
// processed leaves one [Associations] line in Uninstall.DAT.
#pragma once

#include <string>
#include <string_view>

#include "format/config_record.h"
#include "payload/variables.h"

namespace tess {

// The product name and " Backup", without backslashes, CR, LF and TAB.
std::wstring AssociationBackupName(std::wstring_view product_name);

// What one record did, for the step's log and its [Associations] line.
struct AssociationResult {
  bool processed = false;   // an [Associations] line was added
  bool associated = false;  // the verb's command was written
  int changes = 0;          // 2: the extension was pointed at the class and the command written
};

// One record, in HKEY_CLASSES_ROOT; `language` is the installation language's name.
AssociationResult InstallAssociation(const tformat::FileAssociation& record, std::wstring_view backup_name,
                                     std::u16string_view language, const FolderValues& folders);

// The step: every record of the configuration, then the shell is told that
// associations changed. Skipped on removable media when the product asks.
void InstallAssociations();

}  // namespace tess
