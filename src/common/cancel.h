#pragma once

// Cancellation of one unit of work (a tool call). The MCP server gives each call a
// Cancellation and installs it on the call's thread with a CancellationScope; everything that
// waits on the outside world (HTTP transfers, retry backoffs) asks current_cancellation() and
// stops early once it is cancelled, by throwing qsa::Cancelled.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "common/errors.h"

namespace qsa {

// The failure of work that was cancelled before it finished.
class Cancelled : public RuntimeError {
 public:
  explicit Cancelled(const std::string& message = "cancelled") : RuntimeError(message) {}
  const char* kind() const noexcept override { return "Cancelled"; }
};

// A one-way flag, shared between the thread that cancels and the work that checks it.
// Thread-safe.
class Cancellation {
 public:
  // Sets the flag and wakes every wait_for(). Idempotent.
  void cancel();
  bool cancelled() const;
  // Throws qsa::Cancelled when the flag is set.
  void throw_if_cancelled() const;
  // Sleeps for `delay` or until cancel(), whichever comes first. Returns false when cancelled.
  bool wait_for(std::chrono::milliseconds delay) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable woken_;
  bool cancelled_ = false;
};

// The cancellation installed on the calling thread, or null when the thread runs work that
// nothing can cancel.
const Cancellation* current_cancellation();

// Throws qsa::Cancelled when the calling thread's work has been cancelled.
void throw_if_cancelled();

// Installs `cancellation` on the calling thread for the scope's life; scopes nest and restore
// what was installed before. `cancellation` must outlive the scope.
class CancellationScope {
 public:
  explicit CancellationScope(const Cancellation* cancellation);
  ~CancellationScope();
  CancellationScope(const CancellationScope&) = delete;
  CancellationScope& operator=(const CancellationScope&) = delete;

 private:
  const Cancellation* previous_;
};

}  // namespace qsa
