#include "net/networking_start.h"

#include "corelib/win.h"

#include <winsock2.h>

namespace tess::net {

bool StartNetworking() {
  // Never cleaned up: a request may still be under way when the process ends.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

}  // namespace tess::net
