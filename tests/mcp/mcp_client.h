#pragma once

// Test helpers that speak newline-delimited JSON-RPC to an MCP server over pipes.

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace qsa::mcp::test {

// The client's ends of a server's input and output.
class LineClient {
 public:
  LineClient() = default;
  LineClient(int to_server, int from_server) : to_server_(to_server), from_server_(from_server) {}
  LineClient(const LineClient&) = delete;
  LineClient& operator=(const LineClient&) = delete;
  ~LineClient() {
    close_input();
    if (from_server_ >= 0) ::close(from_server_);
  }

  void send(const std::string& line) { send_raw(line + "\n"); }
  void send(const char* line) { send(std::string(line)); }
  void send(const nlohmann::json& message) { send(message.dump()); }

  // Writes `text` as it stands, with no newline added.
  void send_raw(const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
      ssize_t n = ::write(to_server_, data, left);
      if (n <= 0) throw std::runtime_error("cannot write to the server");
      data += n;
      left -= static_cast<std::size_t>(n);
    }
  }

  // The next line from the server; throws when the server closes its output, or when nothing
  // arrives for a long while (a hung server should fail the test, not stall it).
  std::string read_line() {
    for (;;) {
      auto newline = buffer_.find('\n');
      if (newline != std::string::npos) {
        std::string line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        return line;
      }
      pollfd fd{from_server_, POLLIN, 0};
      if (::poll(&fd, 1, 60000) <= 0) throw std::runtime_error("no answer from the server");
      char chunk[65536];
      ssize_t n = ::read(from_server_, chunk, sizeof chunk);
      if (n <= 0) throw std::runtime_error("the server closed its output");
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  nlohmann::json read() { return nlohmann::json::parse(read_line()); }

  // Everything the server writes until it closes its output.
  std::string read_rest() {
    std::string rest = buffer_;
    buffer_.clear();
    char chunk[65536];
    for (;;) {
      pollfd fd{from_server_, POLLIN, 0};
      if (::poll(&fd, 1, 60000) <= 0) throw std::runtime_error("the server did not end");
      ssize_t n = ::read(from_server_, chunk, sizeof chunk);
      if (n <= 0) return rest;
      rest.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Sends a request and returns its answer (the next line).
  nlohmann::json request(const nlohmann::json& id, const std::string& method,
                         const nlohmann::json& params = nullptr) {
    nlohmann::json message = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
    if (!params.is_null()) message["params"] = params;
    send(message);
    return read();
  }
  void notify(const std::string& method, const nlohmann::json& params = nullptr) {
    nlohmann::json message = {{"jsonrpc", "2.0"}, {"method", method}};
    if (!params.is_null()) message["params"] = params;
    send(message);
  }
  nlohmann::json initialize(const std::string& version = "2025-11-25") {
    auto answer = request(0, "initialize",
                          {{"protocolVersion", version},
                           {"capabilities", nlohmann::json::object()},
                           {"clientInfo", {{"name", "test-client"}, {"version", "1"}}}});
    notify("notifications/initialized");
    return answer;
  }

  void close_input() {
    if (to_server_ >= 0) ::close(to_server_);
    to_server_ = -1;
  }

 protected:
  int to_server_ = -1;
  int from_server_ = -1;
  std::string buffer_;
};

}  // namespace qsa::mcp::test
