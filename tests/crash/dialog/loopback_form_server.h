// An HTTP server on 127.0.0.1 (an ephemeral port) that takes one request,
// answers 200 and keeps what it received. It stops by itself after its time
// limit or a request larger than its size limit.
#pragma once

#include "corelib/win.h"

#include <winsock2.h>

#include <atomic>
#include <string>
#include <thread>

namespace tess::test {

struct ReceivedRequest {
  std::string request_line;
  std::string headers;  // the header lines, each ending CR LF
  std::string body;
};

class LoopbackFormServer {
 public:
  LoopbackFormServer();
  ~LoopbackFormServer();
  LoopbackFormServer(const LoopbackFormServer&) = delete;
  LoopbackFormServer& operator=(const LoopbackFormServer&) = delete;

  // "http://127.0.0.1:<port>/formmail.php"; empty when the server could not start.
  std::wstring Url() const;
  // Waits for the request to be complete; false when none came in time.
  bool WaitForRequest(DWORD timeout_ms);
  bool ReceivedAny() const { return connections_.load() > 0; }
  const ReceivedRequest& Request() const { return request_; }
  // The value of a header (name without case), empty when missing.
  std::string Header(const std::string& name) const;

 private:
  void Serve();

  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  HANDLE done_ = nullptr;
  std::atomic<int> connections_{0};
  ReceivedRequest request_;
  std::thread thread_;
};

}  // namespace tess::test
