/*
 * Runs a small scripted HTTP server on one background thread. The constructor opens the listener
 * and starts the thread as its last step; Serve then takes one connection per answer, has
 * ReadRequest collect the request, and stores it before the answer goes out. lock_ guards the
 * stored requests, which callers get as a copy, changed_ wakes WaitForRequests after a connection
 * has been read, and stop_ ends a stalled one. The destructor signals and joins the thread before
 * it closes the events the thread uses.
 */
#include "loopback_http_server.h"

#include <ws2tcpip.h>

#include <cctype>
#include <chrono>
#include <cstdlib>

namespace tess::test {
namespace {

constexpr int kTimeLimitMs = 90000;
constexpr size_t kSizeLimit = 1 << 20;

std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? int(left) : 0;
}

}  // namespace

std::string ReceivedRequest::Header(const std::string& name) const {
  // The colon is part of the match, so "Content" does not find "Content-Length". For
  // "Content-Length: 2" the match is 15 characters and the value starts at 16, after the space.
  const std::string wanted = Lower(name) + ":";
  size_t start = 0;
  for (size_t end; (end = headers.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = headers.substr(start, end - start);
    if (Lower(line.substr(0, wanted.size())) == wanted) {
      const size_t value = line.find_first_not_of(' ', wanted.size());
      return value == std::string::npos ? "" : line.substr(value);
    }
  }
  return {};
}

LoopbackHttpServer::LoopbackHttpServer(std::vector<std::string> answers) : answers_(std::move(answers)) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
  // Manual reset: once set, it also ends a stall that starts later. changed_ resets itself after a
  // wake, so WaitForRequests has to count again each time.
  stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  changed_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // Port 0 lets the system choose one; getsockname reads it back. On a failure port_ stays 0 and
  // no thread runs.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  if (listener_ == INVALID_SOCKET || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return;
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  if (stop_) SetEvent(stop_);
  if (listener_ != INVALID_SOCKET) closesocket(listener_);  // ends a waiting accept
  if (thread_.joinable()) thread_.join();
  if (stop_) CloseHandle(stop_);
  if (changed_) CloseHandle(changed_);
  WSACleanup();
}

std::wstring LoopbackHttpServer::Url(const std::wstring& path) const {
  return port_ ? L"http://127.0.0.1:" + std::to_wstring(port_) + path : L"";
}

bool LoopbackHttpServer::WaitForRequests(size_t count, DWORD timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (requests_.size() >= count) return true;
    }
    const int left = RemainingMs(deadline);
    if (left == 0 || !changed_) return false;
    // A signal sent after the count was read stays set, so this wait then returns at once.
    // Incomplete requests signal as well, hence the loop.
    WaitForSingleObject(changed_, DWORD(left));
  }
}

std::vector<ReceivedRequest> LoopbackHttpServer::Requests() const {
  std::lock_guard<std::mutex> guard(lock_);
  return requests_;
}

bool LoopbackHttpServer::ReadRequest(SOCKET client, ReceivedRequest& request) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(kTimeLimitMs);
  std::string received;
  size_t header_end = std::string::npos, content_length = 0;
  char buffer[8192];
  while (RemainingMs(deadline) > 0 && received.size() < kSizeLimit) {
    const DWORD timeout = DWORD(RemainingMs(deadline));
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    const int n = recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    received.append(buffer, size_t(n));
    if (header_end == std::string::npos && (header_end = received.find("\r\n\r\n")) != std::string::npos) {
      const size_t line_end = received.find("\r\n");
      request.request_line = received.substr(0, line_end);
      // Keeps the last header's CR LF, which Header needs to find that line. In "GET /
      // HTTP/1.1\r\nA: b\r\n\r\n" line_end is 14 and header_end 20, so 6 characters are taken from
      // 16 on.
      request.headers = received.substr(line_end + 2, header_end + 2 - (line_end + 2));
      content_length = size_t(std::strtoul(request.Header("Content-Length").c_str(), nullptr, 10));
    }
    if (header_end != std::string::npos && received.size() >= header_end + 4 + content_length) {
      request.body = received.substr(header_end + 4);
      return true;
    }
  }
  return false;
}

void LoopbackHttpServer::Serve() {
  const auto deadline = Clock::now() + std::chrono::milliseconds(kTimeLimitMs);
  for (const std::string& answer : answers_) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listener_, &readable);
    const int left = RemainingMs(deadline);
    timeval wait{left / 1000, (left % 1000) * 1000};
    if (select(0, &readable, nullptr, nullptr, &wait) != 1) return;
    SOCKET client = accept(listener_, nullptr, nullptr);
    if (client == INVALID_SOCKET) return;
    ReceivedRequest request;
    const bool complete = ReadRequest(client, request);
    // Stored before the answer is sent, so a client that has its answer finds its request in
    // Requests(). A request cut short is not stored and gets no answer, yet uses up its turn in
    // the script.
    if (complete) {
      std::lock_guard<std::mutex> guard(lock_);
      requests_.push_back(request);
    }
    SetEvent(changed_);
    if (complete && answer.empty()) WaitForSingleObject(stop_, DWORD(RemainingMs(deadline)));
    if (complete && !answer.empty()) send(client, answer.data(), int(answer.size()), 0);
    shutdown(client, SD_SEND);
    closesocket(client);
  }
}

}  // namespace tess::test
