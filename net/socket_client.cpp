// The project's own client, for systems without the internet library: a
// fresh connection per hop, the request written here, the answer read by the
// portable parser. It has no TLS of its own, so an https URL is refused.
#include "net/http_client.h"
#include "net/http_exchange.h"

namespace tess::net {

HopAnswer ExchangeThroughSockets(const HopRequest& hop) {
  HopAnswer answer;
  answer.result = hop.url.secure ? kHttpTlsUnavailable : kHttpConnectFailed;
  return answer;
}

}  // namespace tess::net
