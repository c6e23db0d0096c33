#include "crash/post_support_form.h"

#include "corelib/code_page.h"
#include "corelib/handles.h"
#include "crash/multipart_form.h"
#include "format/version.h"

#include <winhttp.h>

#include <algorithm>
#include <memory>
#include <type_traits>
#include <thread>

namespace tess {
namespace {

// The HTTP library is loaded from the system folder by full path: a setup
// often runs from a downloads folder, where a planted DLL of the same name
// would be picked up by a static import.
struct HttpLibrary {
  decltype(&WinHttpOpen) open = nullptr;
  decltype(&WinHttpConnect) connect = nullptr;
  decltype(&WinHttpOpenRequest) open_request = nullptr;
  decltype(&WinHttpSetOption) set_option = nullptr;
  decltype(&WinHttpSetTimeouts) set_timeouts = nullptr;
  decltype(&WinHttpSendRequest) send_request = nullptr;
  decltype(&WinHttpReceiveResponse) receive_response = nullptr;
  decltype(&WinHttpQueryHeaders) query_headers = nullptr;
  decltype(&WinHttpCrackUrl) crack_url = nullptr;
  decltype(&WinHttpCloseHandle) close_handle = nullptr;

  bool Complete() const {
    return open && connect && open_request && set_option && set_timeouts && send_request && receive_response &&
           query_headers && crack_url && close_handle;
  }
};

const HttpLibrary& Http() {
  static const HttpLibrary library = [] {
    HttpLibrary l;
    auto find = [](auto& slot, const char* name) {
      slot = qx::LookupFunction<std::remove_reference_t<decltype(slot)>>(L"winhttp.dll", name);
    };
    find(l.open, "WinHttpOpen");
    find(l.connect, "WinHttpConnect");
    find(l.open_request, "WinHttpOpenRequest");
    find(l.set_option, "WinHttpSetOption");
    find(l.set_timeouts, "WinHttpSetTimeouts");
    find(l.send_request, "WinHttpSendRequest");
    find(l.receive_response, "WinHttpReceiveResponse");
    find(l.query_headers, "WinHttpQueryHeaders");
    find(l.crack_url, "WinHttpCrackUrl");
    find(l.close_handle, "WinHttpCloseHandle");
    return l;
  }();
  return library;
}

struct InternetTraits {
  using pointer = HINTERNET;
  static pointer Invalid() { return nullptr; }
  static bool IsValid(pointer h) { return h != nullptr; }
  static void Close(pointer h) { Http().close_handle(h); }
};
using UniqueInternet = qx::UniqueResource<InternetTraits>;

struct UrlParts {
  bool secure = false;
  std::wstring host;  // without the port
  INTERNET_PORT port = 0;
  std::wstring path;  // path and query; never a fragment
  std::wstring authority() const { return host + L":" + std::to_wstring(port); }
};

bool SplitUrl(const std::wstring& url, UrlParts& parts) {
  URL_COMPONENTS c{};
  c.dwStructSize = sizeof c;
  c.dwSchemeLength = c.dwHostNameLength = c.dwUrlPathLength = c.dwExtraInfoLength = DWORD(-1);
  if (!Http().crack_url(url.c_str(), DWORD(url.size()), 0, &c)) return false;
  if (c.nScheme != INTERNET_SCHEME_HTTP && c.nScheme != INTERNET_SCHEME_HTTPS) return false;
  if (c.dwHostNameLength == 0) return false;
  parts.secure = c.nScheme == INTERNET_SCHEME_HTTPS;
  parts.host.assign(c.lpszHostName, c.dwHostNameLength);
  parts.port = c.nPort;
  parts.path.assign(c.lpszUrlPath, c.dwUrlPathLength);
  if (parts.path.empty()) parts.path = L"/";
  std::wstring extra(c.lpszExtraInfo ? c.lpszExtraInfo : L"", c.dwExtraInfoLength);
  const size_t fragment = extra.find(L'#');
  if (fragment != std::wstring::npos) extra.resize(fragment);
  parts.path += extra;
  return true;
}

std::wstring QueryHeader(HINTERNET request, DWORD which) {
  DWORD bytes = 0;
  Http().query_headers(request, which, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &bytes, WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0) return {};
  std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
  if (!Http().query_headers(request, which, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &bytes,
                           WINHTTP_NO_HEADER_INDEX))
    return {};
  text.resize(bytes / sizeof(wchar_t));
  return text;
}

struct Answer {
  bool received = false;
  DWORD status = 0;
  std::wstring location;
};

Answer SendOnce(HINTERNET session, const UrlParts& url, const std::wstring& headers, const std::string& body) {
  Answer answer;
  UniqueInternet connection(Http().connect(session, url.host.c_str(), url.port, 0));
  if (!connection) return answer;
  UniqueInternet request(Http().open_request(connection.get(), L"POST", url.path.c_str(), nullptr,
                                            WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                            url.secure ? WINHTTP_FLAG_SECURE : 0));
  if (!request) return answer;
  // Redirects are followed here, where their target can be checked.
  DWORD feature = WINHTTP_DISABLE_REDIRECTS;
  Http().set_option(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &feature, sizeof feature);
  if (!Http().send_request(request.get(), headers.c_str(), DWORD(headers.size()), const_cast<char*>(body.data()),
                          DWORD(body.size()), DWORD(body.size()), 0) ||
      !Http().receive_response(request.get(), nullptr))
    return answer;
  DWORD status = 0, size = sizeof status;
  if (!Http().query_headers(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
    return answer;
  answer.received = true;
  answer.status = status;
  if (status >= 300 && status < 400) answer.location = QueryHeader(request.get(), WINHTTP_QUERY_LOCATION);
  return answer;
}

FormPostResult Post(std::wstring url, const CrashSubmission& submission) {
  if (!Http().Complete()) return FormPostResult::kTransferFailed;
  UrlParts target;
  if (!SplitUrl(url, target)) return FormPostResult::kBadUrl;
  const FormField fields[] = {{"from", submission.from},
                              {"body", submission.body},
                              {"subject", submission.subject},
                              {"headers", submission.headers}};
  const MultipartForm form = BuildMultipartForm(fields);
  const std::wstring headers = L"Content-Type: " + qx::AnsiToWide(form.content_type) + L"\r\n";
  const std::wstring agent = std::wstring(L"Tessarine Setup/") + tformat::kEngineVersionW;
  UniqueInternet session(Http().open(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                     WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return FormPostResult::kTransferFailed;
  const int step = int(kSupportFormStepTimeoutMs);
  Http().set_timeouts(session.get(), step, step, step, step);

  const std::wstring first_authority = target.authority();
  for (int hop = 0;; ++hop) {
    const Answer answer = SendOnce(session.get(), target, headers, form.body);
    if (!answer.received) return FormPostResult::kTransferFailed;
    if (answer.status >= 200 && answer.status < 300) return FormPostResult::kAccepted;
    // "See other": the form was taken; what it points to is only a page to show.
    if (answer.status == 303) return FormPostResult::kAccepted;
    const bool redirect = answer.status == 301 || answer.status == 302 || answer.status == 307 || answer.status == 308;
    if (!redirect) return FormPostResult::kRejected;
    if (hop >= kSupportFormMaxRedirects) return FormPostResult::kRedirectRefused;
    url = ResolveLocation(url, answer.location);
    UrlParts next;
    if (url.empty() || !SplitUrl(url, next)) return FormPostResult::kRedirectRefused;
    // The report goes only where the maker said: the same host and port, and
    // never in plain text once it was to be encrypted.
    if (next.authority() != first_authority && !(next.secure && !target.secure && next.host == target.host &&
                                                  next.port == INTERNET_DEFAULT_HTTPS_PORT))
      return FormPostResult::kRedirectRefused;
    if (target.secure && !next.secure) return FormPostResult::kRedirectRefused;
    target = next;
  }
}

}  // namespace

std::wstring ResolveLocation(const std::wstring& base, const std::wstring& location) {
  if (location.empty()) return {};
  const size_t scheme_end = base.find(L"://");
  if (scheme_end == std::wstring::npos) return {};
  // Absolute: a scheme before any "/", "?" or "#".
  const size_t colon = location.find(L':');
  if (colon != std::wstring::npos && colon < location.find_first_of(L"/?#")) return location;
  if (location.starts_with(L"//")) return base.substr(0, scheme_end + 1) + location;
  const size_t path_start = base.find_first_of(L"/?#", scheme_end + 3);
  const std::wstring origin = base.substr(0, path_start);
  if (location[0] == L'/') return origin + location;
  std::wstring path = path_start == std::wstring::npos ? L"/" : base.substr(path_start);
  path.resize(std::min(path.find_first_of(L"?#"), path.size()));
  if (location[0] == L'?') return origin + path + location;
  path.resize(path.rfind(L'/') + 1);
  return origin + path + location;
}

FormPostResult PostSupportFormTo(const std::string& url, const CrashSubmission& submission, unsigned deadline_ms) {
  // The transfer runs on a thread of its own so that the deadline holds
  // whatever the server does; at the deadline it is abandoned (the process
  // ends right after a crash submission).
  struct Shared {
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    FormPostResult result = FormPostResult::kTransferFailed;
    ~Shared() { CloseHandle(done); }
  };
  auto shared = std::make_shared<Shared>();
  if (!shared->done) return FormPostResult::kTransferFailed;
  std::thread([shared, wide_url = qx::AnsiToWide(url), submission] {
    shared->result = Post(wide_url, submission);
    SetEvent(shared->done);
  }).detach();
  if (WaitForSingleObject(shared->done, deadline_ms) != WAIT_OBJECT_0) return FormPostResult::kDeadlinePassed;
  return shared->result;
}

FormPostResult PostSupportForm(const CrashSubmission& submission) {
  return PostSupportFormTo(SupportForm().url, submission, kSupportFormDeadlineMs);
}

}  // namespace tess
