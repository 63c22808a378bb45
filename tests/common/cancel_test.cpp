/*
 * Checks that Cancellation::wait_for returns true when its full wait passes and false as soon as
 * cancel() wakes it, and that CancellationScope installs a cancellation for the current thread,
 * nests with a null scope that hides it, and restores the outer one on exit.
 */
#include "common/cancel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace qsa {
namespace {

using namespace std::chrono_literals;

TEST(Cancellation, CancelWakesAWaitAndIsSeenByTheInstalledThread) {
  Cancellation cancellation;
  EXPECT_TRUE(cancellation.wait_for(1ms));  // not cancelled: the full wait passes
  std::thread canceller([&] {
    std::this_thread::sleep_for(20ms);
    cancellation.cancel();
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(cancellation.wait_for(60s));
  // The bound is far below the 60s wait, so passing shows cancel() ended the wait early.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  canceller.join();

  EXPECT_NO_THROW(throw_if_cancelled());  // nothing installed on this thread
  {
    CancellationScope scope(&cancellation);
    EXPECT_EQ(current_cancellation(), &cancellation);
    EXPECT_THROW(throw_if_cancelled(), Cancelled);
    {
      // A null scope hides the cancelled one, so throw_if_cancelled is quiet inside it.
      CancellationScope inner(nullptr);
      EXPECT_NO_THROW(throw_if_cancelled());
    }
    EXPECT_EQ(current_cancellation(), &cancellation);
  }
  EXPECT_EQ(current_cancellation(), nullptr);
}

}  // namespace
}  // namespace qsa
