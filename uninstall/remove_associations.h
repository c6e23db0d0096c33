// Undoing the file associations of an installation: the values it replaced
// come back from their backup values, and only keys it created go.
#pragma once

#include "uninstall/uninstall_data_format.h"

#include <string>
#include <vector>

namespace tess {

// `backup_name`: the value name the installation kept replaced values under
// (AssociationBackupName of the product's display name). An extension key
// goes only together with a class key that was left empty, when nothing
// was restored in it and it holds nothing else: one that existed before,
// naming another program's class, stays as it was.
void RemoveAssociations(const std::vector<AssociationRemoval>& associations, const std::wstring& backup_name);

}  // namespace tess
