/*
 * Every logger writes through one shared SafeSink, built on first use and never freed. SafeSink
 * masks registered secrets and escapes control characters once per message, then passes the
 * rewritten copy to its child sinks: stderr, plus a BufferSink while a Capture lives. The level is
 * read from QSA_LOG_LEVEL once. Named loggers start at that level and are cached by name.
 */
#include "common/log.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <cstdlib>
#include <vector>

#include "common/secrets.h"
#include "common/text.h"

namespace qsa::log {
namespace {

// The sinks of every logger: each message is made safe once, here, before any sink sees it.
class SafeSink : public spdlog::sinks::dist_sink<std::mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    std::string safe =
        escape_controls(secrets::mask(std::string_view(msg.payload.data(), msg.payload.size())));
    // The copy keeps the original's level, time and logger name. Only its payload points at the
    // rewritten text, which lives until the forwarding call returns.
    spdlog::details::log_msg copy(msg);
    copy.payload = spdlog::string_view_t(safe.data(), safe.size());
    dist_sink<std::mutex>::sink_it_(copy);
  }
};

constexpr const char* kLevelVariable = "QSA_LOG_LEVEL";

struct Registry {
  std::mutex mutex;
  std::shared_ptr<SafeSink> sinks;
  std::shared_ptr<spdlog::logger> main;
  std::vector<std::shared_ptr<spdlog::logger>> named;
  spdlog::level::level_enum level = spdlog::level::info;
};

Registry& registry() {
  // Allocated once and never deleted, so the registry is never destroyed and stays usable at
  // process exit.
  static Registry* r = [] {
    auto* reg = new Registry();
    reg->sinks = std::make_shared<SafeSink>();
    reg->sinks->add_sink(std::make_shared<spdlog::sinks::stderr_sink_mt>());
    reg->sinks->set_pattern("%Y-%m-%d %H:%M:%S.%e %^%l%$ [%n] %v");
    const char* env = std::getenv(kLevelVariable);
    // An unset variable gives info. For example, QSA_LOG_LEVEL=Trace maps to debug, and an unknown
    // word gives info.
    reg->level = parse_level(env ? env : "info");
    reg->main = std::make_shared<spdlog::logger>("quarrix_semantic_agent", reg->sinks);
    reg->main->set_level(reg->level);
    // Flushing at debug and above writes each message out as soon as it is logged.
    reg->main->flush_on(spdlog::level::debug);
    return reg;
  }();
  return *r;
}

}  // namespace

spdlog::level::level_enum parse_level(std::string_view text) {
  const std::string lower = ascii_lower(text);
  if (lower == "debug" || lower == "trace") return spdlog::level::debug;
  if (lower == "warning" || lower == "warn") return spdlog::level::warn;
  if (lower == "error") return spdlog::level::err;
  if (lower == "critical") return spdlog::level::critical;
  if (lower == "off") return spdlog::level::off;
  return spdlog::level::info;
}

spdlog::logger& logger() { return *registry().main; }

std::shared_ptr<spdlog::logger> named(const std::string& name) {
  Registry& reg = registry();
  std::lock_guard lock(reg.mutex);
  // A linear scan by name, so asking twice for "sql_parser" returns the same logger object and any
  // level set on it.
  for (auto& l : reg.named) {
    if (l->name() == name) return l;
  }
  auto l = std::make_shared<spdlog::logger>(name, reg.sinks);
  l->set_level(reg.level);
  l->flush_on(spdlog::level::debug);
  reg.named.push_back(l);
  return l;
}

namespace {

class BufferSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::string text() {
    std::lock_guard lock(mutex_);
    return buffer_;
  }

 protected:
  // Gets the payload after SafeSink has masked and escaped it, so captured lines hold what stderr
  // gets, without the timestamp pattern.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    buffer_ += std::string(spdlog::level::to_string_view(msg.level).data(),
                           spdlog::level::to_string_view(msg.level).size());
    buffer_ += ' ';
    buffer_.append(msg.logger_name.data(), msg.logger_name.size());
    buffer_ += ' ';
    buffer_.append(msg.payload.data(), msg.payload.size());
    buffer_ += '\n';
  }
  void flush_() override {}

 private:
  std::string buffer_;
};

}  // namespace

struct Capture::State {
  std::shared_ptr<BufferSink> sink;
  spdlog::level::level_enum main_level;
};

Capture::Capture() : state_(std::make_shared<State>()) {
  Registry& reg = registry();
  state_->sink = std::make_shared<BufferSink>();
  // Kept so the destructor can restore the main logger's level; named loggers keep their own
  // levels throughout.
  state_->main_level = reg.main->level();
  reg.sinks->add_sink(state_->sink);
  reg.main->set_level(spdlog::level::debug);
}

Capture::~Capture() {
  Registry& reg = registry();
  reg.sinks->remove_sink(state_->sink);
  reg.main->set_level(state_->main_level);
}

std::string Capture::text() const { return state_->sink->text(); }

}  // namespace qsa::log
