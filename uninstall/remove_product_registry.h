// The product's own registry key (below Software, in the machine and in
// every user profile) and the generic registry records of [Registry2].
#pragma once

#include "uninstall/uninstall_run.h"

#include <string>
#include <string_view>

namespace tess {

// Deletes Software\<product_registry> with its subkeys, then its parents
// while they are empty (never Software itself, at most 20 keys), in HKLM and
// in every user profile; then the ProductRegistry value.
void RemoveProductRegistryKey(UninstallRun& run);

// Value records (five fields, the fifth 2, 3 or 5) are deleted first, then
// key records (one field), each only when empty, deepest first: a key that
// held a value of the product is empty by then. "\HKAU\" records apply to
// every user profile.
void RemoveRegistryRecords(std::wstring_view records, REGSAM view);

}  // namespace tess
