/*
 * Widens the destination character by character and takes it as the name when it has no backslash.
 */
#include "engine/decoded_record.h"

#include "corelib/code_page.h"

namespace tess {

void DecodedRecord::DecodeNames() {
  destination.assign(stored.Destination.begin(), stored.Destination.end());
  const bool renamed = !destination.empty() && destination.find(L'\\') == std::wstring::npos;
  name = renamed ? destination : qx::FromNarrowPath(stored.Name);
}

}  // namespace tess
