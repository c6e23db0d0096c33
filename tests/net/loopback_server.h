// An HTTP server on 127.0.0.1 (an ephemeral port) for the client's tests. The
// request path picks the answer (see loopback_server_fixture.cpp); every
// request is kept. Each connection has a thread of its own and a time limit,
// and the server stops after its own time limit or when destroyed.
#pragma once

#include "corelib/win.h"

#include <winsock2.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tess::test {

struct SeenRequest {
  std::string method;
  std::string target;
  std::string headers;  // the header lines, each ending CR LF
  std::string body;
  std::string Header(const std::string& name) const;  // name in any case; empty when missing
};

class LoopbackServer {
 public:
  explicit LoopbackServer(unsigned lifetime_ms = 60000);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int Port() const { return port_; }
  std::string Url(const std::string& target) const;
  bool WaitForRequests(size_t count, unsigned timeout_ms);
  std::vector<SeenRequest> Requests();
  // Connections of the endless answers that the client closed.
  int ClosedByClient() const { return closed_by_client_; }

 private:
  void Accept();
  void Serve(SOCKET client);

  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> closed_by_client_{0};
  unsigned end_tick_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<SeenRequest> requests_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace tess::test
