#pragma once

// The run context: the metadata client and the Snowflake settings of the process, installed by
// the entry point for the server's run and read by the server's lifespan.

#include <mutex>
#include <string>

#include "common/errors.h"
#include "quarrix/client.h"
#include "quarrix_semantic_agent/cortex.h"

namespace quarrix_semantic_agent {

// The run context. Refers to the client and the settings that the entry point built (it does not
// copy them) and cannot be changed once built.
struct Context {
  const qsa::quarrix::QuarrixClient& client;
  const SnowflakeProvisioningConfig& config;
};

// A process-wide variable holding a reference to a value, or nothing; what a context variable is
// to a single-threaded program, visible from every thread. Installing gives a token that puts the
// variable back to its state before that install.
template <typename T>
class ContextVar {
 public:
  struct Token {
    const T* previous;
  };

  explicit ContextVar(std::string name) : name_(std::move(name)) {}
  ContextVar(const ContextVar&) = delete;
  ContextVar& operator=(const ContextVar&) = delete;

  const std::string& name() const { return name_; }

  // The installed value. Throws qsa::LookupError when the variable is empty.
  const T& get() const {
    std::lock_guard lock(mutex_);
    if (!value_) throw qsa::LookupError("<ContextVar name='" + name_ + "'>");
    return *value_;
  }

  // Installs `value` (which must outlive its install) and returns the token of this install.
  Token set(const T& value) {
    std::lock_guard lock(mutex_);
    Token token{value_};
    value_ = &value;
    return token;
  }

  // Puts the variable back to the state recorded in `token`.
  void reset(const Token& token) {
    std::lock_guard lock(mutex_);
    value_ = token.previous;
  }

 private:
  std::string name_;
  mutable std::mutex mutex_;
  const T* value_ = nullptr;
};

// The process's run-context variable, empty until the entry point installs the run context.
extern ContextVar<Context> _semantic_agent_context;

// The installed run context itself. Throws qsa::LookupError when none is installed.
const Context& get_context();

// Installs `context` for good (no way back); it must live as long as it is installed.
void set_context(const Context& context);

// A scope during which `context` is installed; closing it, also by an error, restores the state
// from before it opened. Scopes nest.
class ContextScope {
 public:
  explicit ContextScope(const Context& context);
  ~ContextScope();
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

 private:
  ContextVar<Context>::Token token_;
};

// Opens a scope with `context` installed: `auto scope = with_context(context);`.
[[nodiscard]] ContextScope with_context(const Context& context);

}  // namespace quarrix_semantic_agent
