/*
 * Serves scripted HTTP answers to a client under test. The constructor opens the listening socket
 * and starts one thread in Accept, which hands each connection to a thread running Serve. Serve
 * reads one request, stores it under lock_, wakes WaitForRequests and then sends the answer chosen
 * by the target's prefix. The loops of Accept and the long-running answers end once stop_ is set
 * or end_tick_ is reached, and the destructor depends on that when it joins the threads.
 */
#include "loopback_server.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <cctype>

namespace tess::test {
namespace {

constexpr size_t kMaxRequestBytes = 1 << 20;

// The cast to unsigned char is needed because std::tolower has undefined behaviour for negative
// values other than EOF, and char may be signed.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) { return char(std::tolower((unsigned char)c)); });
  return text;
}

// One send may take only part of the bytes, so the rest is offered again. False means the
// connection failed, which is how the endless answers notice that the client has gone.
bool SendAll(SOCKET s, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const int sent = send(s, bytes.data() + done, int(bytes.size() - done), 0);
    if (sent <= 0) return false;
    done += size_t(sent);
  }
  return true;
}

// `extra` must be empty or whole header lines, each ending CR LF, since Content-Length follows it
// directly.
std::string Answer(int status, const std::string& extra, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\n" + extra + "Content-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

// Lower keeps the length, so positions found in the lowered copy also fit `headers`, and the value
// keeps its case. For "Host: h" the key "host:" has 5 characters, the rest is " h" and the result
// "h". The colon in the key stops a name from matching a longer one, and the first matching line
// wins.
std::string SeenRequest::Header(const std::string& name) const {
  const std::string lower = Lower(headers);
  const std::string key = Lower(name) + ":";
  size_t at = 0;
  while (at < lower.size()) {
    const size_t end = lower.find("\r\n", at);
    if (lower.compare(at, key.size(), key) == 0) {
      std::string value = headers.substr(at + key.size(), end - at - key.size());
      value.erase(0, value.find_first_not_of(' '));
      return value;
    }
    at = end == std::string::npos ? lower.size() : end + 2;
  }
  return {};
}

LoopbackServer::LoopbackServer(unsigned lifetime_ms) : end_tick_(GetTickCount() + lifetime_ms) {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof address;
  // The port in `address` is still 0, so bind lets the system choose one and getsockname reads it
  // back. On failure port_ stays 0 and no thread is started.
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    return;
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
}

// The acceptor is joined before the loop because it appends to threads_; afterwards the vector can
// no longer change.
LoopbackServer::~LoopbackServer() {
  stop_ = true;
  closesocket(listener_);
  if (acceptor_.joinable()) acceptor_.join();
  for (std::thread& thread : threads_) thread.join();
}

std::string LoopbackServer::Url(const std::string& target) const {
  return "http://127.0.0.1:" + std::to_string(port_) + target;
}

bool LoopbackServer::WaitForRequests(size_t count, unsigned timeout_ms) {
  // The condition is tested before waiting, so requests that came earlier count too. False means
  // the time ran out with fewer than `count`.
  std::unique_lock lock(lock_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return requests_.size() >= count; });
}

std::vector<SeenRequest> LoopbackServer::Requests() {
  std::lock_guard lock(lock_);
  return requests_;
}

void LoopbackServer::Accept() {
  // The unsigned difference stays right when the tick count wraps: an end of 5 and a present tick
  // of 0xFFFFFFFB give 10 ms left.
  while (!stop_ && int(end_tick_ - GetTickCount()) > 0) {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(listener_, &ready);
    timeval wait{0, 100000};
    // Waiting at most 100 ms at a time lets the loop look at stop_ and the end time again. select
    // changes the set, so it is rebuilt on each pass.
    if (select(0, &ready, nullptr, nullptr, &wait) <= 0) continue;
    const SOCKET client = accept(listener_, nullptr, nullptr);
    if (client == INVALID_SOCKET) continue;
    threads_.emplace_back([this, client] { Serve(client); });
  }
}

void LoopbackServer::Serve(SOCKET client) {
  // Blocking reads with a time-out, so a client that sends nothing cannot hold the thread.
  DWORD timeout = 2000;
  setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
  std::string data;
  char buffer[4096];
  size_t header_end = std::string::npos;
  // The search covers all data so far, so a blank line split between two reads is still found. The
  // size is tested before a read, so the data can pass the limit by less than one buffer.
  while ((header_end = data.find("\r\n\r\n")) == std::string::npos && data.size() < kMaxRequestBytes) {
    const int got = recv(client, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    data.append(buffer, size_t(got));
  }
  SeenRequest request;
  // A request whose header never ends is not recorded. Its target stays empty and it gets the
  // default answer.
  if (header_end != std::string::npos) {
    const size_t line_end = data.find("\r\n");
    const std::string line = data.substr(0, line_end);
    request.method = line.substr(0, line.find(' '));
    // In "GET /a HTTP/1.1" the method has 3 characters and the last space is at 6, so 2 characters
    // are taken from position 4: "/a".
    request.target = line.substr(request.method.size() + 1, line.rfind(' ') - request.method.size() - 1);
    request.headers = data.substr(line_end + 2, header_end + 2 - line_end - 2);
    // Without a Content-Length the text is empty and atoi gives 0, so no further body is awaited.
    const size_t length = size_t(atoi(request.Header("Content-Length").c_str()));
    request.body = data.substr(header_end + 4);
    while (request.body.size() < length) {
      const int got = recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      request.body.append(buffer, size_t(got));
    }
    {
      // Stored before the answer is sent, so a test that has its answer also finds the request.
      std::lock_guard lock(lock_);
      requests_.push_back(request);
    }
    changed_.notify_all();
  }

  const std::string& t = request.target;
  const auto starts = [&](const char* prefix) { return t.rfind(prefix, 0) == 0; };
  // The prefix has 10 characters, so t[10] is the first digit of the status. "/redirect/302?/next"
  // answers 302 with the Location "/next".
  if (starts("/redirect/") && t.size() > 10 && isdigit((unsigned char)t[10])) {
    // /redirect/<status>?<location>
    const int status = atoi(t.c_str() + 10);
    SendAll(client, Answer(status, "Location: " + t.substr(t.find('?') + 1) + "\r\n", "moved"));
  } else if (starts("/chunked")) {
    // The chunks of 5 and 6 bytes make "hello world"; the first size carries an extension that the
    // client has to skip.
    SendAll(client, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
  } else if (starts("/close")) {
    // With no length given, only the closing of the connection marks the end of the body.
    SendAll(client, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nuntil the end");
  } else if (starts("/interim")) {
    SendAll(client, "HTTP/1.1 100 Continue\r\n\r\n" + Answer(200, "", "after interim"));
  } else if (starts("/error")) {
    SendAll(client, Answer(500, "", "failed"));
  } else if (starts("/flood")) {
    std::string flood = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 500; ++i) flood += "X-Flood-" + std::to_string(i) + ": yes\r\n";
    SendAll(client, flood + "Content-Length: 0\r\n\r\n");
  } else if (starts("/longline")) {
    SendAll(client, "HTTP/1.1 200 OK\r\nX-Long: " + std::string(20000, 'a') + "\r\nContent-Length: 0\r\n\r\n");
  } else if (starts("/endless")) {
    // Sends until the client gives up or the server's time is over.
    SendAll(client, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    const std::string block(65536, 'z');
    while (!stop_ && int(end_tick_ - GetTickCount()) > 0 && SendAll(client, block)) {
    }
  } else if (starts("/header-stream")) {
    // Header lines without end, until the client closes the connection.
    SendAll(client, "HTTP/1.1 200 OK\r\n");
    const std::string lines = [] {
      std::string text;
      for (int i = 0; i < 1000; ++i) text += "X-More: " + std::to_string(i) + "\r\n";
      return text;
    }();
    while (!stop_ && int(end_tick_ - GetTickCount()) > 0 && SendAll(client, lines)) {
    }
    // A stream cut short by the server's own stop is not counted.
    if (!stop_) ++closed_by_client_;
  } else if (starts("/stall")) {
    while (!stop_ && int(end_tick_ - GetTickCount()) > 0) Sleep(50);
  } else {
    SendAll(client, Answer(200, "", "body of " + t));
  }
  // Ends the sending side first, so the client reads the end of the stream after the last byte.
  shutdown(client, SD_SEND);
  closesocket(client);
}

}  // namespace tess::test
