// An HTTP server on 127.0.0.1 (an ephemeral port) that gives one scripted
// answer to each of its first connections and keeps every request. It stops
// by itself after its time limit, its last answer or a request larger than
// its size limit.
#pragma once

#include "corelib/win.h"

#include <winsock2.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tess::test {

struct ReceivedRequest {
  std::string request_line;
  std::string headers;  // the header lines, each ending CR LF
  std::string body;

  // The value of a header (name in any case); empty when missing.
  std::string Header(const std::string& name) const;
};

inline constexpr char kAnswerOk[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nOK";
// An answer that never comes: the server reads the request and holds the
// connection open until it stops.
inline constexpr char kAnswerStall[] = "";

class LoopbackHttpServer {
 public:
  explicit LoopbackHttpServer(std::vector<std::string> answers = {kAnswerOk});
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  int Port() const { return port_; }
  // "http://127.0.0.1:<port><path>"; empty when the server could not start.
  std::wstring Url(const std::wstring& path = L"/formmail.php") const;
  // Waits until `count` requests are complete; false when they did not come in time.
  bool WaitForRequests(size_t count, DWORD timeout_ms);
  std::vector<ReceivedRequest> Requests() const;

 private:
  void Serve();
  bool ReadRequest(SOCKET client, ReceivedRequest& request);

  std::vector<std::string> answers_;
  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  HANDLE stop_ = nullptr;
  HANDLE changed_ = nullptr;
  mutable std::mutex lock_;
  std::vector<ReceivedRequest> requests_;
  std::thread thread_;
};

}  // namespace tess::test
