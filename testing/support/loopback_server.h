#pragma once

// Runs an httplib server on a loopback port chosen by the system, on its own thread, for tests
// and stand-in programs.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace qsa::testing {

class LoopbackServer {
 public:
  // Plain HTTP.
  LoopbackServer();
  // HTTPS with the given PEM certificate and key files.
  LoopbackServer(const std::string& cert_file, const std::string& key_file);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  httplib::Server& server() { return *server_; }

  // Keeps connections open for further requests until idle for `idle` (call before start()).
  // stop() then waits up to `idle` for connections that the client keeps open. The variable
  // QSA_STAND_IN_KEEP_ALIVE (seconds) sets it for stand-in programs; with QSA_STAND_IN_STATS set,
  // stop() writes the counts below to stderr.
  void keep_alive(std::chrono::seconds idle);

  // Distinct client connections that requests arrived on, and the requests.
  int connections() const;
  int requests() const;

  // Binds 127.0.0.1 on `port` (0: any free port), starts serving and waits until it accepts.
  // Throws std::runtime_error when it cannot bind.
  void start(int port = 0);
  // Stops serving and joins the thread. Idempotent.
  void stop();

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" (or https).
  std::string base_url() const;

 private:
  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  std::chrono::seconds keep_alive_{0};
  mutable std::mutex mutex_;
  std::set<std::string> connections_;
  int requests_ = 0;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace qsa::testing
