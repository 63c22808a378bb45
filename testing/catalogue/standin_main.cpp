// catalogue-standin <port> <fixture.json>: serves the catalogue stand-in on 127.0.0.1 until
// SIGINT or SIGTERM. Prints "listening on <base url>" on stdout once it accepts requests.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "catalogue/catalogue_standin.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: catalogue-standin <port> <fixture.json>\n");
    return 2;
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Blocked before the server's threads start, so that only sigwait below sees them.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  try {
    char* end = nullptr;
    long port = std::strtol(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0' || port < 0 || port > 65535) {
      std::fprintf(stderr, "catalogue-standin: bad port \"%s\"\n", argv[1]);
      return 2;
    }
    qsa::testing::CatalogueStandIn standin(qsa::testing::CatalogueFixture::load(argv[2]));
    standin.start(static_cast<int>(port));
    std::printf("listening on %s\n", standin.base_url().c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
    standin.stop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "catalogue-standin: %s\n", e.what());
    return 1;
  }
  return 0;
}
