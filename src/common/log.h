#pragma once

// The process-wide levelled logger (debug, info, warning, error). Output goes to stderr only:
// stdout carries the MCP protocol. The level comes from QSA_LOG_LEVEL (default "info").
// Every message of every logger is written with the registered secrets masked
// (common/secrets.h) and its control characters escaped (common/text.h), so that one message is
// always one line and outside text inside it can neither forge lines nor leak a secret.

#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>

namespace qsa::log {

// The service's logger. Created on first use with a stderr sink.
spdlog::logger& logger();

// A component's own logger (e.g. "sql_parser"), with its own level, writing to the same sinks.
// Its level starts at the process level.
std::shared_ptr<spdlog::logger> named(const std::string& name);

// Parses "debug", "info", "warning"/"warn", "error", "off" (any case). Unknown text gives info.
spdlog::level::level_enum parse_level(std::string_view text);

template <typename... Args>
void debug(spdlog::format_string_t<Args...> fmt, Args&&... args) {
  logger().debug(fmt, std::forward<Args>(args)...);
}
template <typename... Args>
void info(spdlog::format_string_t<Args...> fmt, Args&&... args) {
  logger().info(fmt, std::forward<Args>(args)...);
}
template <typename... Args>
void warning(spdlog::format_string_t<Args...> fmt, Args&&... args) {
  logger().warn(fmt, std::forward<Args>(args)...);
}
template <typename... Args>
void error(spdlog::format_string_t<Args...> fmt, Args&&... args) {
  logger().error(fmt, std::forward<Args>(args)...);
}

// Copies every log line (of the service's logger and every named logger) into a buffer while it
// lives, at debug level. For tests that check what is (and is not) logged.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  // Everything logged so far, one line per message: "<level> <logger> <text>".
  std::string text() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace qsa::log
