// Release of the shared files an installation counted (the SharedFiles value
// of the product's Uninstall key): each file's count in SharedDLLs goes down
// by one, in the registry view of the product's bitness; a file whose count
// reaches zero is unregistered as its marks say and deleted, unless it is
// never to be deleted.
#pragma once

#include "corelib/win.h"

namespace tess {

// Then deletes the SharedFiles value, so a second run does not count down
// again. Only a count key that cannot be opened is reported (to the error
// log); the value then stays for a later attempt.
void RemoveSharedFiles(HKEY product_key);

}  // namespace tess
