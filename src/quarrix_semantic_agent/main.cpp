#include <pthread.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <thread>

#include "common/errors.h"
#include "common/log.h"
#include "quarrix_semantic_agent/cortex_analyst_mcp.h"
#include "quarrix_semantic_agent/entry.h"
#include "quarrix_semantic_agent/version.h"

namespace {

std::atomic<qsa::mcp::Server*> running_server{nullptr};
std::atomic<int> interruption{0};

// Turns SIGINT and SIGTERM into a stop of the server, so that its lifespan still releases the
// connection and the temporary directory; a second signal ends the process at once. SIGUSR1 ends
// the watcher.
void watch_signals(sigset_t signals) {
  for (;;) {
    int received = 0;
    if (sigwait(&signals, &received) != 0 || received == SIGUSR1) return;
    if (interruption.exchange(received) != 0) std::_Exit(128 + received);
    qsa::log::info("signal {} received; stopping", received);
    qsa::mcp::Server* server = running_server.load();
    if (server == nullptr) std::_Exit(128 + received);
    server->stop();
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--version") {
      auto v = quarrix_semantic_agent::version();
      std::fwrite(v.data(), 1, v.size(), stdout);
      std::fputc('\n', stdout);
      return 0;
    }
  }

  // Blocked before any thread starts, so that only the watcher receives them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread watcher(watch_signals, signals);

  int status = 0;
  try {
    quarrix_semantic_agent::load_entry_module();
    running_server = quarrix_semantic_agent::mcp.get();
    quarrix_semantic_agent::main();
  } catch (const qsa::Error& e) {
    qsa::log::error("{}: {}", e.kind(), e.what());
    status = 1;
  } catch (const std::exception& e) {
    qsa::log::error("{}", e.what());
    status = 1;
  }
  pthread_kill(watcher.native_handle(), SIGUSR1);
  watcher.join();
  if (status == 0 && interruption != 0) status = 128 + interruption;
  return status;
}
