#include "net/http_client.h"

#include "corelib/handles.h"
#include "corelib/win.h"
#include "format/version.h"
#include "net/http_exchange.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>
#include <process.h>

namespace tess::net {
namespace {

bool ContainsNoCase(std::string_view text, std::string_view word) {
  return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         }) != text.end();
}

// The caller's header lines without those that describe a body.
std::string WithoutContentHeaders(std::string_view headers) {
  std::string kept;
  while (!headers.empty()) {
    size_t end = headers.find('\n');
    end = end == std::string_view::npos ? headers.size() : end + 1;
    const std::string_view line = headers.substr(0, end);
    const size_t colon = line.find(':');
    const std::string_view name = line.substr(0, colon == std::string_view::npos ? 0 : colon);
    if (!ContainsNoCase(name, "content-")) kept += line;
    headers.remove_prefix(end);
  }
  return kept;
}

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool ThroughLibrary(Transport transport, const Url& url) {
  switch (transport) {
    case Transport::kSystemWhenAvailable:
      return url.secure && InternetLibraryAvailable();
    case Transport::kSystemLibrary:
      return InternetLibraryAvailable();
    case Transport::kOwnClient:
      break;
  }
  return false;
}

// The request's hops, on whichever thread runs them.
HttpResult Exchange(const HttpRequest& request, unsigned deadline_tick, const std::atomic<bool>& abandoned,
                    std::atomic<void*>& library_request) {
  HttpResult result;
  result.url = request.url;
  Url url;
  if (!ParseUrl(request.url, url)) {
    result.result = kHttpBadUrl;
    return result;
  }
  std::string method = request.method;
  std::string headers = request.extra_headers;
  std::string body = request.body;
  if (!ContainsNoCase(headers, "user-agent:"))
    headers.insert(0, std::string("User-Agent: Tessarine Setup/") + tformat::kEngineVersion + "\r\n");
  const Url first = url;

  for (int redirects = 0;; ++redirects) {
    result.url = url.Text();
    HopAnswer answer;
    for (int attempt = 0; attempt < 2; ++attempt) {
      const HopRequest hop{url,           method, headers, body, request.max_body_bytes, deadline_tick,
                           abandoned, library_request};
      answer = ThroughLibrary(request.transport, url) ? ExchangeThroughLibrary(hop) : ExchangeThroughSockets(hop);
      // One more try after a server error, for a request that can be repeated.
      if (answer.result != 500 || method != "GET") break;
    }
    result.result = answer.result;
    result.status = answer.status;
    result.body = std::move(answer.body);
    if (answer.status == 0 || answer.result != answer.status || !IsRedirect(answer.status) ||
        answer.location.empty())
      return result;
    if (redirects == kMaxRedirects) {
      result.result = kHttpTooManyRedirects;
      return result;
    }
    Url next;
    if (!ParseUrl(ResolveLocation(url, answer.location), next)) {
      result.result = kHttpBadUrl;
      return result;
    }
    if (request.redirects == RedirectRule::kSameHostNoDowngrade &&
        ((url.secure && !next.secure) || next.host != first.host ||
         (next.port != first.port && !(next.secure && !first.secure && next.port == 443)))) {
      result.result = kHttpRedirectRefused;
      return result;
    }
    if (answer.status == 303 && method != "GET" && method != "HEAD") {
      method = "GET";
      body.clear();
      headers = WithoutContentHeaders(headers);
    }
    url = std::move(next);
  }
}

// What the caller and the thread running the hops share. Each holds one
// reference and the last to let go frees it, so a thread the caller stopped
// waiting for needs nothing that ends with the caller or with the process's
// exit procedures: it lives on the heap, which exit leaves alone.
struct SharedExchange {
  HttpRequest request;
  unsigned deadline_tick = 0;
  std::atomic<bool> abandoned{false};
  std::atomic<void*> library_request{nullptr};
  std::atomic<int> references{2};
  qx::UniqueHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  HttpResult result;
};

void Release(SharedExchange* shared) {
  if (shared->references.fetch_sub(1) == 1) std::unique_ptr<SharedExchange> last(shared);
}

unsigned __stdcall ExchangeThread(void* arg) {
  auto* shared = static_cast<SharedExchange*>(arg);
  shared->result = Exchange(shared->request, shared->deadline_tick, shared->abandoned, shared->library_request);
  SetEvent(shared->done.get());
  Release(shared);
  return 0;
}

}  // namespace

HttpResult SendRequest(const HttpRequest& request) {
  // The hops run on a thread of their own, so the deadline holds whatever the
  // server or the library does; past it the thread is left to end by its own
  // step time-outs and its result is dropped.
  HttpResult timed_out;
  timed_out.url = request.url;
  timed_out.result = kHttpDeadlinePassed;
  auto owned = std::make_unique<SharedExchange>();
  if (!owned->done) {
    timed_out.result = kHttpLibraryFailed;
    return timed_out;
  }
  owned->request = request;
  owned->deadline_tick = GetTickCount() + request.deadline_ms;
  // Not joined: its handle is closed at once.
  const qx::UniqueHandle thread(
      reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, ExchangeThread, owned.get(), 0, nullptr)));
  if (!thread) {
    timed_out.result = kHttpLibraryFailed;
    return timed_out;
  }
  SharedExchange* const shared = owned.release();  // one reference each: the thread's and this one
  HttpResult result;
  if (WaitForSingleObject(shared->done.get(), request.deadline_ms) == WAIT_OBJECT_0) {
    result = std::move(shared->result);
  } else {
    shared->abandoned = true;
    CancelLibraryRequest(shared->library_request);
    result = std::move(timed_out);
  }
  Release(shared);
  return result;
}

}  // namespace tess::net
