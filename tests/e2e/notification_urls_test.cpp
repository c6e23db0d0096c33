// The product's notification URLs reach a real server while a setup installs
// under Wine: in the order of the run, placeholders filled, and a server that
// never answers delays the end of the installation by no more than the exit's
// bounded wait.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/install_files_support.h"

namespace install_e2e {
namespace {

// 127.0.0.1 on an ephemeral port: keeps each request's target; "/stall..."
// targets get no answer until the server stops, others an empty 200. Stops
// by itself after its time limit.
class RecordingServer {
 public:
  RecordingServer() : end_(std::chrono::steady_clock::now() + 200s) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
  }
  ~RecordingServer() {
    stop_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    for (auto& thread : threads_) thread.join();
    close(listener_);
  }
  std::string Url(const std::string& target) const { return "http://127.0.0.1:" + std::to_string(port_) + target; }
  std::vector<std::string> Targets() {
    std::lock_guard lock(lock_);
    return targets_;
  }
  std::vector<std::string> Requests() {
    std::lock_guard lock(lock_);
    return requests_;
  }
  bool WaitFor(size_t count, std::chrono::seconds timeout) {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, timeout, [&] { return targets_.size() >= count; });
  }

 private:
  bool Running() const { return !stop_ && std::chrono::steady_clock::now() < end_; }
  void Accept() {
    while (Running()) {
      pollfd ready{listener_, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      const int client = accept(listener_, nullptr, nullptr);
      if (client >= 0) threads_.emplace_back([this, client] { Serve(client); });
    }
  }
  void Serve(int client) {
    std::string data;
    char buffer[4096];
    while (Running() && data.find("\r\n\r\n") == std::string::npos && data.size() < 65536) {
      pollfd ready{client, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      const ssize_t got = recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      data.append(buffer, size_t(got));
    }
    const size_t first = data.find(' ');
    const size_t second = data.find(' ', first + 1);
    if (first != std::string::npos && second != std::string::npos) {
      const std::string target = data.substr(first + 1, second - first - 1);
      {
        std::lock_guard lock(lock_);
        targets_.push_back(target);
        requests_.push_back(data);
      }
      changed_.notify_all();
      if (target.rfind("/stall", 0) == 0) {
        while (Running()) std::this_thread::sleep_for(50ms);
      } else {
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
      }
    }
    close(client);
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::chrono::steady_clock::time_point end_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> targets_;
  std::vector<std::string> requests_;  // the request lines and headers
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

class NotificationUrlsTest : public ProductInstallTest {
 protected:
  // A one-file product with the given [urls] lines; its setup's host path.
  std::string Build(Product& product, const std::string& folder, const std::string& urls) {
    product.Add("bin/app.txt", "the product's file");
    product.SetToml("[product]\nname = \"" + TestName() + "\"\nversion = \"2.0 \xC3\xA9\"\ninstall_dir = '" + folder +
                    "'\n\n[urls]\n" + urls + "\n[[files]]\nsource = '" + product.dir().string() +
                    "/bin'\ninclude = '*'\n");
    return product.Build();
  }

  // Installs silently; the seconds it took.
  double Install(const std::string& setup, const std::string& folder,
                 const std::map<std::string, std::string>& env = {}) {
    const auto start = std::chrono::steady_clock::now();
    const auto r = prefix_.Run({setup, "/silent", "/d:" + folder}, 180s, env);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 1) << r.err.substr(0, 2000);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

// With the system's internet library and where it cannot be loaded: plain
// http goes through the own client either way, which reads the answer's head
// within its limits.
TEST_F(NotificationUrlsTest, TheServerSeesTheRunsUrlsInOrderWithPlaceholdersFilled) {
  for (const bool library : {true, false}) {
    SCOPED_TRACE(library ? "internet library loaded" : "internet library disabled");
    TestFolder folder(prefix_, TestName());
    RecordingServer server;
    Product product(TestName());
    const std::string setup = Build(
        product, folder.win(),
        "start = '" + server.Url("/start?v=%version%") + "'\nbegin = '" + server.Url("/begin?os=%OSMajor%.%OSMinor%") +
            "'\nnew_install = '" + server.Url("/new?v=%VERSION%") + "'\nupgrade = '" + server.Url("/upgrade") +
            "'\nreinstall = '" + server.Url("/reinstall") + "'\n");
    ASSERT_FALSE(setup.empty());
    std::map<std::string, std::string> env;
    if (!library) env["WINEDLLOVERRIDES"] = "wininet=d";
    Install(setup, folder.win(), env);
    ASSERT_TRUE(server.WaitFor(3, 10s));
    const std::string os = prefix_.name() == "p32" ? "6.1" : "10.0";
    EXPECT_EQ(server.Targets(),
              (std::vector<std::string>{"/start?v=2.0%20%E9", "/begin?os=" + os, "/new?v=2.0%20%E9"}));
    // The own client's mark: it closes each connection (the library would ask caches not to answer).
    for (const std::string& request : server.Requests()) {
      EXPECT_NE(request.find("Connection: close\r\n"), std::string::npos) << request;
      EXPECT_EQ(request.find("Pragma: no-cache\r\n"), std::string::npos) << request;
    }
    remove_key_->Now();
    remove_key_.emplace(UninstallKeyRemoval(prefix_, TestName()));
  }
}

TEST_F(NotificationUrlsTest, AServerThatNeverAnswersDelaysTheEndOnlyByTheBoundedWait) {
  TestFolder folder(prefix_, TestName());
  RecordingServer server;
  Product quiet(TestName() + "-quiet");
  const std::string without_urls = Build(quiet, folder.win(), "");
  Product stalled(TestName());
  const std::string with_urls = Build(stalled, folder.win(),
                                      "start = '" + server.Url("/stall-start") + "'\nbegin = '" +
                                          server.Url("/stall-begin") + "'\nnew_install = '" +
                                          server.Url("/stall-end") + "'\n");
  ASSERT_FALSE(without_urls.empty());
  ASSERT_FALSE(with_urls.empty());
  const double plain = Install(without_urls, folder.win());
  const double notified = Install(with_urls, folder.win());
  // The exit waits at most 10 s for the worker; a generous margin for a busy machine.
  std::printf("installation without URLs %.1f s, with a stalled server %.1f s\n", plain, notified);
  EXPECT_LT(notified, plain + 10 + 15) << "without URLs " << plain << " s, with a stalled server " << notified << " s";
  EXPECT_EQ(server.Targets().front(), "/stall-start");
}

}  // namespace
}  // namespace install_e2e
