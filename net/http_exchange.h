// One hop of a request (no redirects followed) through either transport; the
// redirect and retry rules around it are the client's (http_client.cpp).
#pragma once

#include "net/url.h"

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

namespace tess::net {

struct HopRequest {
  const Url& url;
  std::string_view method;
  std::string_view headers;  // complete header lines, User-Agent included
  std::string_view body;
  std::size_t max_body_bytes;
  unsigned deadline_tick;                // GetTickCount() value the hop must not pass
  const std::atomic<bool>& abandoned;    // set when the caller stopped waiting
  // The library's request handle while it is open: closed by whichever side
  // takes it out first (the caller at its deadline, to end a call that would
  // not return by itself).
  std::atomic<void*>& library_request;
};

struct HopAnswer {
  int result = 0;  // the status, or an HttpClientCode
  int status = 0;
  std::string location;
  std::string body;
};

// The system's internet library, when it can be loaded from the system folder.
bool InternetLibraryAvailable();
HopAnswer ExchangeThroughLibrary(const HopRequest& request);
// Ends the library call under way for `library_request`, if any.
void CancelLibraryRequest(std::atomic<void*>& library_request);
// The project's own client over sockets.
HopAnswer ExchangeThroughSockets(const HopRequest& request);

}  // namespace tess::net
