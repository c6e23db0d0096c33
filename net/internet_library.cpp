// The system's internet library, loaded from the system folder on first use:
// one session for the process (the product's agent, the system's proxy
// settings, step time-outs), one connection and request per hop. Redirects
// are left to the client, the cache is never used, and certificate errors are
// never waved through.
#include "corelib/win.h"
#include "net/http_client.h"
#include "net/http_exchange.h"

#include <wininet.h>

#include <algorithm>
#include <type_traits>

namespace tess::net {
namespace {

// The function pointers and the one session that the hops share. The constructor returns at the
// first step that fails and opens the session last, so a non-null session proves that every
// function was found; that is the one thing callers need to test.
struct Library {
  using OpenFn = HINTERNET(WINAPI*)(LPCSTR, DWORD, LPCSTR, LPCSTR, DWORD);
  using ConnectFn = HINTERNET(WINAPI*)(HINTERNET, LPCSTR, INTERNET_PORT, LPCSTR, LPCSTR, DWORD, DWORD, DWORD_PTR);
  using OpenRequestFn = HINTERNET(WINAPI*)(HINTERNET, LPCSTR, LPCSTR, LPCSTR, LPCSTR, LPCSTR*, DWORD, DWORD_PTR);
  using AddHeadersFn = BOOL(WINAPI*)(HINTERNET, LPCSTR, DWORD, DWORD);
  using SendFn = BOOL(WINAPI*)(HINTERNET, LPCSTR, DWORD, LPVOID, DWORD);
  using QueryFn = BOOL(WINAPI*)(HINTERNET, DWORD, LPVOID, LPDWORD, LPDWORD);
  using ReadFn = BOOL(WINAPI*)(HINTERNET, LPVOID, DWORD, LPDWORD);
  using SetOptionFn = BOOL(WINAPI*)(HINTERNET, DWORD, LPVOID, DWORD);
  using CloseFn = BOOL(WINAPI*)(HINTERNET);

  HMODULE module = nullptr;  // kept until the process ends: a request may still be under way at exit
  OpenFn open = nullptr;
  ConnectFn connect = nullptr;
  OpenRequestFn open_request = nullptr;
  AddHeadersFn add_headers = nullptr;
  SendFn send = nullptr;
  QueryFn query = nullptr;
  ReadFn read = nullptr;
  SetOptionFn set_option = nullptr;
  CloseFn close = nullptr;
  HINTERNET session = nullptr;  // lives until the process ends

  Library() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // A result of MAX_PATH or more is the size needed, not a length written, so the buffer holds
    // no usable path then.
    if (length == 0 || length >= MAX_PATH) return;
    // The full path keeps the loader from searching other folders for a DLL of this name.
    module = LoadLibraryW((std::wstring(folder, length) + L"\\wininet.dll").c_str());
    if (!module) return;
    const auto get = [this](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(
          reinterpret_cast<void*>(GetProcAddress(module, name)));
      return fn != nullptr;
    };
    if (!get(open, "InternetOpenA") || !get(connect, "InternetConnectA") ||
        !get(open_request, "HttpOpenRequestA") || !get(add_headers, "HttpAddRequestHeadersA") ||
        !get(send, "HttpSendRequestA") || !get(query, "HttpQueryInfoA") || !get(read, "InternetReadFile") ||
        !get(set_option, "InternetSetOptionA") || !get(close, "InternetCloseHandle"))
      return;
    session = open("Tessarine Setup", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!session) return;
    // Set on the session before any connection is opened from it, so that connections and requests
    // inherit the time-outs. They bound single steps; the deadline of the whole request is checked
    // in ExchangeThroughLibrary.
    DWORD step = kStepTimeoutMs;
    for (const DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                               INTERNET_OPTION_RECEIVE_TIMEOUT, INTERNET_OPTION_DATA_SEND_TIMEOUT,
                               INTERNET_OPTION_DATA_RECEIVE_TIMEOUT})
      set_option(session, option, &step, sizeof step);
    DWORD retries = 1;
    set_option(session, INTERNET_OPTION_CONNECT_RETRIES, &retries, sizeof retries);
  }
};

// Nothing to destroy at exit: a request thread may still use it then.
static_assert(std::is_trivially_destructible_v<Library>);

Library& TheLibrary() {
  // Built by the first caller; other threads arriving meanwhile wait until the constructor is
  // done.
  static Library library;
  return library;
}

// Owns one library handle, which may be null, and closes it at the end of its scope.
class Handle {
 public:
  explicit Handle(HINTERNET handle) : handle_(handle) {}
  ~Handle() {
    if (handle_) TheLibrary().close(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HINTERNET get() const { return handle_; }
  // Forgets the handle without closing it, for when the cancelling side has already done so.
  void release() { handle_ = nullptr; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HINTERNET handle_;
};

std::string QueryText(HINTERNET request, DWORD which) {
  const Library& library = TheLibrary();
  DWORD bytes = 0;
  // The first call only asks for the size, terminator included; the second sets bytes to the
  // length without it, which the resize then applies. A missing header fails with another error
  // and gives an empty text.
  library.query(request, which, nullptr, &bytes, nullptr);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0) return {};
  std::string text(bytes, '\0');
  if (!library.query(request, which, text.data(), &bytes, nullptr)) return {};
  text.resize(bytes);
  return text;
}

int FailureCode(DWORD error) {
  switch (error) {
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
      return kHttpResolveFailed;
    case ERROR_INTERNET_CANNOT_CONNECT:
      return kHttpConnectFailed;
    case ERROR_INTERNET_TIMEOUT:
      return kHttpTimedOut;
    case ERROR_INTERNET_CONNECTION_RESET:
    case ERROR_INTERNET_CONNECTION_ABORTED:
      return kHttpClosedEarly;
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
    case ERROR_INTERNET_SEC_CERT_ERRORS:
    case ERROR_INTERNET_SEC_CERT_REV_FAILED:
    case ERROR_INTERNET_SEC_CERT_NO_REV:
    case ERROR_INTERNET_SEC_CERT_REVOKED:
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
    case ERROR_INTERNET_SEC_INVALID_CERT:
      return kHttpTlsFailed;
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:
      return kHttpBadStatusLine;
    default:
      return kHttpLibraryFailed;
  }
}

// The limits the own client's parser applies, on the header text the library read.
int CheckHeaderLimits(std::string_view raw) {
  // The first non-empty line raises this to 0, so 100 header lines pass and the 101st fails, as in
  // the parser.
  int lines = -1;  // the status line is not a header line
  while (!raw.empty()) {
    size_t end = raw.find('\n');
    if (end == std::string_view::npos) end = raw.size();
    std::string_view line = raw.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kMaxHeaderLineBytes) return kHttpHeaderLineTooLong;
    if (!line.empty() && ++lines > kMaxHeaderLines) return kHttpTooManyHeaderLines;
    // A last line without LF has end equal to the size, and removing one more than that would be
    // undefined.
    raw.remove_prefix(std::min(end + 1, raw.size()));
  }
  return 0;
}

// The signed difference stays right when the tick count wraps: a deadline of 0x10 seen at
// 0xFFFFFFF0 is 32 ms ahead, not long past. It holds for distances below 2^31 ms.
bool Passed(unsigned deadline_tick) { return int(deadline_tick - GetTickCount()) <= 0; }

}  // namespace

bool InternetLibraryAvailable() { return TheLibrary().session != nullptr; }

void CancelLibraryRequest(std::atomic<void*>& library_request) {
  // Closing a handle ends the calls still waiting on it.
  if (void* request = library_request.exchange(nullptr)) TheLibrary().close(static_cast<HINTERNET>(request));
}

// Runs one hop on the request thread, while the caller may cancel it from another. The result
// equals the status only when the whole body was read; any failure leaves a client code there, and
// Exchange then follows no redirect.
HopAnswer ExchangeThroughLibrary(const HopRequest& hop) {
  const Library& library = TheLibrary();
  HopAnswer answer;
  Handle connection(library.connect(library.session, hop.url.host.c_str(), INTERNET_PORT(hop.url.port), nullptr,
                                    nullptr, INTERNET_SERVICE_HTTP, 0, 0));
  if (!connection) {
    answer.result = FailureCode(GetLastError());
    return answer;
  }
  // Redirects come back as ordinary answers, so that the client can apply its own redirect rule to
  // each hop.
  const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE |
                      INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_COOKIES |
                      INTERNET_FLAG_NO_AUTH | (hop.url.secure ? INTERNET_FLAG_SECURE : 0);
  // The hop holds a view, which need not end in a null character as the library's text parameters
  // must.
  const std::string method(hop.method);
  LPCSTR accept[] = {"*/*", nullptr};
  Handle request(library.open_request(connection.get(), method.c_str(), hop.url.target.c_str(), "HTTP/1.1",
                                      nullptr, accept, flags, 0));
  if (!request) {
    answer.result = FailureCode(GetLastError());
    return answer;
  }
  // The handle is published before abandoned is read, while the caller sets abandoned before it
  // cancels. A cancel that came too early to find the handle is therefore seen by the test below,
  // and a later one closes it. The other order would leave a gap between the two.
  hop.library_request.store(request.get());
  // Whoever takes the handle out closes it: here, unless the caller's deadline already did.
  struct Reclaim {
    Handle& request;
    std::atomic<void*>& slot;
    ~Reclaim() {
      // Reclaim is declared after the request and so is destroyed before it. An empty slot means
      // that the caller closed the handle, and the release keeps the destructor from closing it a
      // second time.
      if (slot.exchange(nullptr) == nullptr) request.release();
    }
  } reclaim{request, hop.library_request};
  if (hop.abandoned) {
    answer.result = kHttpDeadlinePassed;
    return answer;
  }
  // Replaces the library's own User-Agent when the caller gave one.
  if (!hop.headers.empty()) {
    const std::string headers(hop.headers);
    library.add_headers(request.get(), headers.c_str(), DWORD(headers.size()),
                        HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE);
  }
  if (Passed(hop.deadline_tick) || hop.abandoned) {
    answer.result = kHttpDeadlinePassed;
    return answer;
  }
  if (!library.send(request.get(), nullptr, 0, const_cast<char*>(hop.body.data()), DWORD(hop.body.size()))) {
    answer.result = FailureCode(GetLastError());
    return answer;
  }
  DWORD status = 0;
  // In and out: the room for the number on the way in, the bytes written on the way out.
  DWORD size = sizeof status;
  if (!library.query(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) {
    answer.result = kHttpBadStatusLine;
    return answer;
  }
  // Checked while answer.status is still 0, so an answer over the limits is reported without a
  // status.
  if (const int limit = CheckHeaderLimits(QueryText(request.get(), HTTP_QUERY_RAW_HEADERS_CRLF))) {
    answer.result = limit;
    return answer;
  }
  answer.status = int(status);
  answer.location = QueryText(request.get(), HTTP_QUERY_LOCATION);
  char buffer[16384];
  for (;;) {
    // Each read has its own time-out, so a server sending a little at a time could pass the
    // deadline without this test in every round.
    if (Passed(hop.deadline_tick) || hop.abandoned) {
      answer.result = kHttpDeadlinePassed;
      return answer;
    }
    DWORD read = 0;
    if (!library.read(request.get(), buffer, sizeof buffer, &read)) {
      answer.result = FailureCode(GetLastError());
      return answer;
    }
    // A successful read of zero bytes marks the end of the body.
    if (read == 0) break;
    // The body never exceeds the limit, so the subtraction cannot wrap. With 8576 bytes left, a
    // read of 16384 fails and none of it is kept; one of exactly 8576 fits.
    if (read > hop.max_body_bytes - answer.body.size()) {
      answer.result = kHttpBodyTooLarge;
      return answer;
    }
    answer.body.append(buffer, read);
  }
  answer.result = answer.status;
  return answer;
}

}  // namespace tess::net
