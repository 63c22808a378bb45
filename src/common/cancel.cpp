/*
 * Keeps a mutex-guarded flag with a condition variable for waking sleepers, and a thread-local
 * pointer that CancellationScope sets and restores so the free functions find the calling thread's
 * cancellation.
 */
#include "common/cancel.h"

namespace qsa {
namespace {
thread_local const Cancellation* installed = nullptr;
}  // namespace

void Cancellation::cancel() {
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  woken_.notify_all();
}

bool Cancellation::cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

void Cancellation::throw_if_cancelled() const {
  if (cancelled()) throw Cancelled();
}

bool Cancellation::wait_for(std::chrono::milliseconds delay) const {
  std::unique_lock lock(mutex_);
  // The predicate is checked before sleeping, so an already set flag returns false at once without
  // waiting.
  return !woken_.wait_for(lock, delay, [this] { return cancelled_; });
}

const Cancellation* current_cancellation() { return installed; }

void throw_if_cancelled() {
  if (installed) installed->throw_if_cancelled();
}

CancellationScope::CancellationScope(const Cancellation* cancellation) : previous_(installed) {
  installed = cancellation;
}

CancellationScope::~CancellationScope() { installed = previous_; }

}  // namespace qsa
