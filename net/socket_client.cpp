// The project's own client, for plain http (its bounded reading of the head
// is what keeps a hostile server's header lines out) and for systems without
// the internet library: a fresh connection per hop, connected without blocking, the request written
// here and the answer read by the portable parser, every wait bounded by the
// step time-out and the request's deadline. It has no TLS of its own, so an
// https URL is refused rather than sent in plain text.
#include "corelib/win.h"
#include "net/http_client.h"
#include "net/http_exchange.h"
#include "net/http_response_parser.h"
#include "net/name_resolution.h"
#include "net/networking_start.h"

#include <winsock2.h>

#include <algorithm>

namespace tess::net {
namespace {

class Socket {
 public:
  Socket() : handle_(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {}
  ~Socket() {
    if (handle_ != INVALID_SOCKET) closesocket(handle_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  SOCKET get() const { return handle_; }
  explicit operator bool() const { return handle_ != INVALID_SOCKET; }

 private:
  SOCKET handle_;
};

// The time a wait may take: the step time-out, cut by the deadline; 0 when past.
unsigned WaitBudget(const HopRequest& hop) {
  if (hop.abandoned) return 0;
  const int left = int(hop.deadline_tick - GetTickCount());
  return left <= 0 ? 0 : std::min<unsigned>(unsigned(left), kStepTimeoutMs);
}

// Waits until the socket can be written (connect, send) or read; false on time-out.
bool WaitFor(SOCKET s, bool write, unsigned ms, bool& failed) {
  fd_set ready;
  fd_set errors;
  FD_ZERO(&ready);
  FD_ZERO(&errors);
  FD_SET(s, &ready);
  FD_SET(s, &errors);
  timeval wait{long(ms / 1000), long(ms % 1000) * 1000};
  const int count = select(0, write ? nullptr : &ready, write ? &ready : nullptr, &errors, &wait);
  failed = count == SOCKET_ERROR || FD_ISSET(s, &errors);
  return count > 0;
}

int TimeoutCode(const HopRequest& hop) {
  return hop.abandoned || int(hop.deadline_tick - GetTickCount()) <= 0 ? kHttpDeadlinePassed : kHttpTimedOut;
}

int Connect(const HopRequest& hop, const Socket& s) {
  IpAddress address;
  if (ResolveHostName(hop.url.host, address) != kResolved) return kHttpResolveFailed;
  u_long non_blocking = 1;
  if (ioctlsocket(s.get(), FIONBIO, &non_blocking) != 0) return kHttpSocketFailed;
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(u_short(hop.url.port));
  memcpy(&peer.sin_addr, address.bytes, 4);
  if (connect(s.get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0) return 0;
  if (WSAGetLastError() != WSAEWOULDBLOCK) return kHttpConnectFailed;
  bool failed = false;
  if (!WaitFor(s.get(), true, WaitBudget(hop), failed)) return failed ? kHttpConnectFailed : TimeoutCode(hop);
  int error = 0;
  int size = sizeof error;
  if (failed || getsockopt(s.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0 || error)
    return kHttpConnectFailed;
  return 0;
}

std::string RequestText(const HopRequest& hop) {
  std::string text(hop.method);
  text += ' ' + hop.url.target + " HTTP/1.1\r\nHost: " + hop.url.Authority() + "\r\n";
  text += hop.headers;
  if (!hop.body.empty() || hop.method == "POST") text += "Content-Length: " + std::to_string(hop.body.size()) + "\r\n";
  text += "Connection: close\r\n\r\n";
  text += hop.body;
  return text;
}

int SendAll(const HopRequest& hop, const Socket& s, std::string_view bytes) {
  while (!bytes.empty()) {
    const int sent = send(s.get(), bytes.data(), int(std::min<size_t>(bytes.size(), 65536)), 0);
    if (sent > 0) {
      bytes.remove_prefix(size_t(sent));
      continue;
    }
    if (WSAGetLastError() != WSAEWOULDBLOCK) return kHttpSendFailed;
    bool failed = false;
    if (!WaitFor(s.get(), true, WaitBudget(hop), failed)) return failed ? kHttpSendFailed : TimeoutCode(hop);
  }
  return 0;
}

}  // namespace

HopAnswer ExchangeThroughSockets(const HopRequest& hop) {
  HopAnswer answer;
  if (hop.url.secure) {
    answer.result = kHttpTlsUnavailable;
    return answer;
  }
  if (!StartNetworking()) {
    answer.result = kHttpSocketFailed;
    return answer;
  }
  Socket s;
  if (!s) {
    answer.result = kHttpSocketFailed;
    return answer;
  }
  if (const int failed = Connect(hop, s)) {
    answer.result = failed;
    return answer;
  }
  if (const int failed = SendAll(hop, s, RequestText(hop))) {
    answer.result = failed;
    return answer;
  }
  HttpResponseParser parser(hop.max_body_bytes, hop.method == "HEAD");
  char buffer[16384];
  HttpResponseParser::Step step = HttpResponseParser::Step::kMore;
  while (step == HttpResponseParser::Step::kMore) {
    const int received = recv(s.get(), buffer, sizeof buffer, 0);
    if (received > 0) {
      step = parser.Feed(std::string_view(buffer, size_t(received)));
    } else if (received == 0) {
      step = parser.Finish();
    } else if (const int error = WSAGetLastError(); error == WSAECONNRESET) {
      step = parser.Finish();
    } else if (error != WSAEWOULDBLOCK) {
      answer.result = kHttpReceiveFailed;
      return answer;
    } else {
      bool failed = false;
      if (!WaitFor(s.get(), false, WaitBudget(hop), failed) && !failed) {
        answer.result = TimeoutCode(hop);
        return answer;
      }
    }
  }
  if (step == HttpResponseParser::Step::kFailed) {
    answer.result = parser.error();
    return answer;
  }
  answer.status = answer.result = parser.status();
  answer.location = std::string(parser.Header("location"));
  answer.body = parser.body();
  return answer;
}

}  // namespace tess::net
