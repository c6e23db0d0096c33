// Winsock 2.2, started once for the process; later calls return the first outcome.
#pragma once

namespace tess::net {

bool StartNetworking();

}  // namespace tess::net
