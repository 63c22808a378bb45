#include "support/loopback_server.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace qsa::testing {

LoopbackServer::LoopbackServer() : server_(std::make_unique<httplib::Server>()) {}

LoopbackServer::LoopbackServer(const std::string& cert_file, const std::string& key_file)
    : server_(std::make_unique<httplib::SSLServer>(cert_file.c_str(), key_file.c_str())),
      tls_(true) {
  if (!server_->is_valid()) {
    throw std::runtime_error("loopback server: cannot load certificate " + cert_file);
  }
}

LoopbackServer::~LoopbackServer() { stop(); }

void LoopbackServer::keep_alive(std::chrono::seconds idle) { keep_alive_ = idle; }

void LoopbackServer::start(int port) {
  // Stand-in programs keep connections open when asked (benchmarks).
  if (const char* idle = std::getenv("QSA_STAND_IN_KEEP_ALIVE"); idle != nullptr && *idle != '\0')
    keep_alive_ = std::chrono::seconds(std::atoi(idle));
  // Accepted connections inherit it from the listening socket. Without it a reply written in
  // parts (head, then body) waits on a kept-alive connection for the client's delayed
  // acknowledgement, about 40 ms.
  server_->set_tcp_nodelay(true);
  server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
    std::lock_guard lock(mutex_);
    ++requests_;
    connections_.insert(req.remote_addr + ":" + std::to_string(req.remote_port));
    return httplib::Server::HandlerResponse::Unhandled;
  });
  if (keep_alive_.count() > 0) {
    server_->set_keep_alive_max_count(1000000);
    server_->set_keep_alive_timeout(keep_alive_.count());
    // Each open connection holds a worker thread while it waits for its next request.
    server_->new_task_queue = [] { return new httplib::ThreadPool(64); };
  } else {
    // One request per connection: a client's idle keep-alive connection would otherwise hold
    // stop() for the whole keep-alive time-out.
    server_->set_keep_alive_max_count(1);
  }
  if (port == 0) {
    port_ = server_->bind_to_any_port("127.0.0.1");
  } else {
    port_ = server_->bind_to_port("127.0.0.1", port) ? port : -1;
  }
  if (port_ <= 0) throw std::runtime_error("loopback server: cannot bind 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  for (int i = 0; i < 500 && !server_->is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void LoopbackServer::stop() {
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
    if (const char* stats = std::getenv("QSA_STAND_IN_STATS"); stats != nullptr && *stats != '\0') {
      std::fprintf(stderr, "%s: %d requests on %d connections\n", base_url().c_str(), requests(),
                   connections());
    }
  }
}

int LoopbackServer::connections() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(connections_.size());
}

int LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::string LoopbackServer::base_url() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

}  // namespace qsa::testing
