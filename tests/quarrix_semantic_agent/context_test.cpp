/*
 * Tests the process-wide run context. with_context returns a scope that installs a Context by
 * address and puts back the previous value when the scope is destroyed, including during exception
 * unwinding. set_context installs a context without any scope, and get_context throws
 * qsa::LookupError when nothing is installed. The fixture builds two contexts over one client and
 * one config, so each check can compare addresses.
 */
#include "quarrix_semantic_agent/context.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <type_traits>

#include "common/errors.h"

namespace {

// Settings of a metadata client whose server nobody listens on.
qsa::quarrix::ClientSettings unreachable_catalogue() {
  qsa::quarrix::ClientSettings settings;
  settings.server_url = "http://127.0.0.1:9";
  return settings;
}

using quarrix_semantic_agent::Context;
using quarrix_semantic_agent::get_context;
using quarrix_semantic_agent::set_context;
using quarrix_semantic_agent::SnowflakeProvisioningConfig;
using quarrix_semantic_agent::with_context;

// These checks stop the build if Context becomes assignable or if its client or config member
// loses its const qualifier.
static_assert(!std::is_copy_assignable_v<Context> && !std::is_move_assignable_v<Context>,
              "a built run context cannot be changed");
static_assert(std::is_const_v<std::remove_reference_t<decltype(std::declval<Context&>().client)>>);
static_assert(std::is_const_v<std::remove_reference_t<decltype(std::declval<Context&>().config)>>);

class RunContext : public ::testing::Test {
 protected:
  // client_ and config_ are declared before first_ and second_, so they are built first;
  // reordering the members would give the contexts unconstructed objects.
  RunContext()
      : client_(unreachable_catalogue()), first_{client_, config_}, second_{client_, config_} {}

  // Whether get_context() fails with the lookup error of the variable.
  static bool empty() {
    try {
      get_context();
      return false;
    } catch (const qsa::LookupError& e) {
      // Checking the exact text ensures that only a missing value of this variable counts as
      // empty, not some other lookup error.
      EXPECT_STREQ(e.what(), "<ContextVar name='_semantic_agent_context'>");
      return true;
    }
  }

  qsa::quarrix::QuarrixClient client_;
  SnowflakeProvisioningConfig config_;
  Context first_;
  Context second_;
};

TEST_F(RunContext, AScopeInstallsTheRecordItselfAndRemovesItOnClose) {
  EXPECT_TRUE(empty());
  {
    auto scope = with_context(first_);
    EXPECT_EQ(&get_context(), &first_);
    EXPECT_EQ(&get_context().client, &client_);
    EXPECT_EQ(&get_context().config, &config_);
  }
  EXPECT_TRUE(empty());
}

TEST_F(RunContext, AnErrorLeavingTheScopeRestoresTheVariableAndGoesOnUnchanged) {
  try {
    auto scope = with_context(first_);
    throw std::out_of_range("body failed");
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "body failed");
  }
  EXPECT_TRUE(empty());
}

TEST_F(RunContext, ScopesNest) {
  {
    auto outer = with_context(first_);
    {
      auto inner = with_context(second_);
      EXPECT_EQ(&get_context(), &second_);
    }
    EXPECT_EQ(&get_context(), &first_);
  }
  EXPECT_TRUE(empty());
}

TEST_F(RunContext, AScopeAfterSetContextRestoresTheSetRecord) {
  set_context(first_);
  {
    auto scope = with_context(second_);
    EXPECT_EQ(&get_context(), &second_);
  }
  EXPECT_EQ(&get_context(), &first_);
  // set_context has no way back; the test leaves the variable as it found it.
  quarrix_semantic_agent::_semantic_agent_context.reset({nullptr});
  EXPECT_TRUE(empty());
}

TEST_F(RunContext, TheInstalledRecordIsSeenFromOtherThreads) {
  auto scope = with_context(first_);
  const Context* seen = nullptr;
  // The join comes before the check, so seen is written before it is read. Seeing first_ from
  // another thread shows the value is shared rather than held per thread.
  std::thread([&] { seen = &get_context(); }).join();
  EXPECT_EQ(seen, &first_);
}

}  // namespace
