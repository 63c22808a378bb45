// Cancellation of the calling thread's work stops requests and waits: a transfer to a server that
// never answers, a request not yet sent, and the backoff between retries.

#include "common/cancel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "common/errors.h"
#include "http/http.h"
#include "support/loopback_server.h"

namespace {

using qsa::http::Request;

// A server whose /stall requests get no answer until the test ends, and whose /busy requests are
// answered 503.
class CancelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.server().Post("/stall", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mutex_);
      ++stalled_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return ending_; });
      res.set_content("too late", "text/plain");
    });
    server_.server().Get("/busy", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      ++busy_;
      res.status = 503;
    });
    server_.start();
  }
  void TearDown() override {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
    }
    changed_.notify_all();
    server_.stop();
  }

  void wait_for_stalled(int n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stalled_ >= n; });
  }

  // Runs `work` on a thread of its own with `cancellation` installed, as a tool call runs.
  static std::thread in_call(qsa::Cancellation& cancellation, std::function<void()> work) {
    return std::thread([&cancellation, work = std::move(work)] {
      qsa::CancellationScope scope(&cancellation);
      work();
    });
  }

  qsa::testing::LoopbackServer server_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int stalled_ = 0;
  int busy_ = 0;
  bool ending_ = false;
};

TEST_F(CancelTest, CancellingAbortsATransferThatGetsNoAnswer) {
  Request request;
  request.method = "POST";
  request.url = server_.base_url() + "/stall";
  request.body = "{}";
  // Only a guard against a hanging test: a cancellation that did not work fails it with a
  // ServiceError (time-out) instead of qsa::Cancelled.
  request.timeout = std::chrono::seconds(60);
  qsa::Cancellation cancellation;
  std::string outcome;
  std::thread call = in_call(cancellation, [&] {
    try {
      qsa::http::perform(request, "stalled service");
      outcome = "answered";
    } catch (const qsa::Cancelled&) {
      outcome = "cancelled";
    } catch (const std::exception& e) {
      outcome = e.what();
    }
  });
  wait_for_stalled(1);
  cancellation.cancel();
  call.join();
  EXPECT_EQ(outcome, "cancelled");

  // The thread's handle serves the next request as before.
  std::string after;
  std::thread next([&] {
    Request ping;
    ping.url = server_.base_url() + "/busy";
    after = std::to_string(qsa::http::perform(ping, "busy service").status);
  });
  next.join();
  EXPECT_EQ(after, "503");
}

TEST_F(CancelTest, ACancelledCallSendsNothingAndWakesFromItsBackoff) {
  Request request;
  request.url = server_.base_url() + "/busy";
  qsa::Cancellation cancellation;
  cancellation.cancel();
  std::thread already = in_call(cancellation, [&] {
    EXPECT_THROW(qsa::http::perform(request, "busy service"), qsa::Cancelled);
  });
  already.join();
  EXPECT_EQ(busy_, 0);

  // A retry policy with the real sleeper and a backoff far longer than any test: cancelling
  // during the first wait ends the call with qsa::Cancelled after one request.
  qsa::http::RetryPolicy policy;
  policy.max_retries = 5;
  policy.base_delay = std::chrono::hours(1);
  policy.max_delay = std::chrono::hours(1);
  qsa::Cancellation during_backoff;
  std::atomic<bool> failed_with_cancelled{false};
  std::thread call = in_call(during_backoff, [&] {
    try {
      qsa::http::perform_with_retries(request, "busy service", policy);
    } catch (const qsa::Cancelled&) {
      failed_with_cancelled = true;
    }
  });
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (busy_ == 1) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  during_backoff.cancel();
  call.join();
  EXPECT_TRUE(failed_with_cancelled);
  EXPECT_EQ(busy_, 1);
}

TEST(RealSleeper, SleepsWithoutACancellationAndWakesOnOne) {
  auto sleep = qsa::http::real_sleeper();
  EXPECT_NO_THROW(sleep(std::chrono::milliseconds(1)));
  qsa::Cancellation cancellation;
  std::atomic<bool> woke_cancelled{false};
  std::thread sleeper([&] {
    qsa::CancellationScope scope(&cancellation);
    try {
      sleep(std::chrono::hours(1));
    } catch (const qsa::Cancelled&) {
      woke_cancelled = true;
    }
  });
  cancellation.cancel();
  sleeper.join();
  EXPECT_TRUE(woke_cancelled);
}

}  // namespace
