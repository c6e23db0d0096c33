/*
 * Accepts a single loopback connection, reads an HTTP request up to its declared length and
 * answers it. The constructor does the binding and then starts a thread that runs Serve, which
 * fills request_ and sets done_ last. Another thread should therefore read the request only after
 * WaitForRequest has returned true.
 */
#include "loopback_form_server.h"

#include <ws2tcpip.h>

#include <cctype>
#include <chrono>
#include <cstdlib>

namespace tess::test {
namespace {

constexpr int kTimeLimitMs = 90000;
// Checked before each recv, so the stored data can pass this 1 MiB by just under one 8192-byte
// buffer.
constexpr size_t kSizeLimit = 1 << 20;

std::string Lower(std::string text) {
  // tolower is undefined for negative values other than EOF, hence the cast for bytes above 127.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

LoopbackFormServer::LoopbackFormServer() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
  // Manual reset keeps the event set, so later waits return at once.
  done_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname reads back below.
  address.sin_port = 0;
  int length = sizeof address;
  if (listener_ == INVALID_SOCKET || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 4) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return;
  port_ = ntohs(address.sin_port);
  // The socket is already listening and port_ is set, so a client can connect as soon as the
  // constructor returns. After a failure above, port_ stays 0 and Url is empty.
  thread_ = std::thread([this] { Serve(); });
}

LoopbackFormServer::~LoopbackFormServer() {
  if (listener_ != INVALID_SOCKET) closesocket(listener_);  // ends a waiting accept
  // Serve uses done_ and request_, so the thread has to finish before they go.
  if (thread_.joinable()) thread_.join();
  if (done_) CloseHandle(done_);
  WSACleanup();
}

std::wstring LoopbackFormServer::Url() const {
  return port_ ? L"http://127.0.0.1:" + std::to_wstring(port_) + L"/formmail.php" : L"";
}

bool LoopbackFormServer::WaitForRequest(DWORD timeout_ms) {
  return done_ && WaitForSingleObject(done_, timeout_ms) == WAIT_OBJECT_0;
}

std::string LoopbackFormServer::Header(const std::string& name) const {
  // The colon makes the whole name match: "Content" does not find "Content-Length".
  const std::string wanted = Lower(name) + ":";
  size_t start = 0;
  for (size_t end; (end = request_.headers.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = request_.headers.substr(start, end - start);
    if (Lower(line.substr(0, wanted.size())) == wanted) {
      const size_t value = line.find_first_not_of(' ', wanted.size());
      return value == std::string::npos ? "" : line.substr(value);
    }
  }
  return {};
}

void LoopbackFormServer::Serve() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeLimitMs);
  auto remaining_ms = [&] {
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                   .count());
  };
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(listener_, &readable);
  // accept has no timeout of its own, so select bounds the wait for a client to 90 seconds.
  timeval wait{kTimeLimitMs / 1000, 0};
  if (select(0, &readable, nullptr, nullptr, &wait) != 1) return;
  SOCKET client = accept(listener_, nullptr, nullptr);
  if (client == INVALID_SOCKET) return;
  ++connections_;
  std::string received;
  size_t header_end = std::string::npos, content_length = 0;
  char buffer[8192];
  while (remaining_ms() > 0 && received.size() < kSizeLimit) {
    // Each recv gets what remains of the overall limit, so a request arriving in small pieces does
    // not restart the clock.
    DWORD timeout = DWORD(remaining_ms());
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    const int n = recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    received.append(buffer, size_t(n));
    // Searches everything received so far, since the blank line may be split between two recv
    // calls.
    if (header_end == std::string::npos && (header_end = received.find("\r\n\r\n")) != std::string::npos) {
      const size_t line_end = received.find("\r\n");
      request_.request_line = received.substr(0, line_end);
      // Keeps the last header's CR LF, which Header needs to find that line. For "P\r\nA:
      // 1\r\n\r\nhi", line_end is 1 and header_end 7, so 6 characters from position 3 give "A:
      // 1\r\n".
      request_.headers = received.substr(line_end + 2, header_end + 2 - line_end - 2);
      // Without this header the length is 0, and the request ends at the blank line.
      content_length = size_t(std::strtoul(Header("Content-Length").c_str(), nullptr, 10));
    }
    // In the same example reading stops at 7 + 4 + 2 = 13 bytes.
    if (header_end != std::string::npos && received.size() >= header_end + 4 + content_length) break;
  }
  if (header_end != std::string::npos) request_.body = received.substr(header_end + 4);
  static constexpr char kAnswer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nOK";
  // The size leaves out the string's terminating null, which is not part of the answer.
  send(client, kAnswer, sizeof kAnswer - 1, 0);
  shutdown(client, SD_SEND);
  closesocket(client);
  // Comes after the last write to request_, so a woken waiter sees the finished contents.
  SetEvent(done_);
}

}  // namespace tess::test
