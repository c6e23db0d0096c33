// The support offer's link: only a plain web or ftp address is offered.
#pragma once

#include <string_view>

namespace tess {

// http, https or ftp in lower case, "://", a host that is "localhost", an
// IPv4 address or a name with a proper last label, an optional numeric
// port; no blanks anywhere.
bool IsOfferableLink(std::string_view text);

// The host test alone.
bool IsOfferableHost(std::string_view host);

}  // namespace tess
