// One HTTP/1.1 exchange, following redirects: the caller's request, the final
// answer's status and its body (bounded). An https hop goes through the
// system's internet library (its TLS, its certificate checks) and is refused
// when the library cannot be loaded, never sent in plain text. A plain http
// hop goes through the project's own socket client: it reads the answer's
// head itself and refuses it at the line limits, where the library under Wine
// reads header lines without end inside one call that nothing can stop.
#pragma once

#include <cstddef>
#include <string>

namespace tess::net {

// The client's own outcomes; any other result is the final answer's status.
enum HttpClientCode : int {
  kHttpReceiveFailed = 1001,        // a socket error other than a time-out or reset
  kHttpBadStatusLine = 1002,        // not "HTTP/x.y nnn ..."
  kHttpBadUrl = 1004,               // no host, an unknown scheme, a port outside 1-65535
  kHttpConnectFailed = 1005,
  kHttpTimedOut = 1007,             // no byte for the step time-out
  kHttpResolveFailed = 1008,
  kHttpSocketFailed = 1009,
  kHttpSendFailed = 1012,
  kHttpClosedEarly = 1014,          // the peer closed while a line or counted bytes were due
  kHttpBodyTooLarge = 1020,         // more than the request's body limit
  kHttpHeaderLineTooLong = 1021,    // a header line over kMaxHeaderLineBytes
  kHttpTooManyHeaderLines = 1022,   // more than kMaxHeaderLines
  kHttpBadChunk = 1023,             // a chunk size that is not hexadecimal or too large
  kHttpRedirectRefused = 1024,      // to another host or from https to http, when refused
  kHttpTooManyRedirects = 1025,     // more than kMaxRedirects
  kHttpDeadlinePassed = 1026,       // the request's overall deadline
  kHttpTlsFailed = 1027,            // the TLS handshake failed or the certificate was refused
  kHttpTlsUnavailable = 1028,       // https without a TLS transport: refused, never sent in clear
  kHttpLibraryFailed = 1029,        // the internet library failed in another way
};

inline constexpr std::size_t kMaxBodyBytes = 1 << 20;
inline constexpr std::size_t kMaxHeaderLineBytes = 8 << 10;
inline constexpr int kMaxHeaderLines = 100;
inline constexpr int kMaxRedirects = 10;
inline constexpr unsigned kStepTimeoutMs = 10000;  // connect, send, each receive

enum class RedirectRule {
  kFollowAny,               // any http or https target
  kSameHostNoDowngrade,     // the same host and port, never from https to http
};

enum class Transport {
  kSystemWhenAvailable,  // https through the internet library if it loads, http through the own client
  kOwnClient,            // the own client in any case (its tests)
  kSystemLibrary,        // the internet library for http too, if it loads (its tests)
};

struct HttpRequest {
  std::string method = "GET";  // a 303 answer turns a POST into a GET
  std::string url;             // 8-bit text: "http://host[:port]/path?query"
  std::string extra_headers;   // the caller's header lines, each ending CR LF
  std::string body;            // sent with a Content-Length the client adds (callers give none)
  unsigned deadline_ms = 30000;  // the whole exchange, every hop included
  RedirectRule redirects = RedirectRule::kFollowAny;
  std::size_t max_body_bytes = kMaxBodyBytes;
  Transport transport = Transport::kSystemWhenAvailable;
};

struct HttpResult {
  int result = 0;   // the final status, or an HttpClientCode
  int status = 0;   // the final answer's status; 0 when none came
  std::string body; // the final answer's body, at most max_body_bytes
  std::string url;  // the URL of the last hop

  bool Succeeded() const { return status >= 200 && status < 300 && result == status; }
};

// Blocks the calling thread at most the request's deadline (and a moment to
// hand back). Never shows anything.
HttpResult SendRequest(const HttpRequest& request);

}  // namespace tess::net
