// catalogue-stand-in <port> <fixture.json>: serves the catalogue stand-in on 127.0.0.1 until
// SIGINT or SIGTERM. Prints "listening on <base url>" on stdout once it accepts requests.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "catalogue/catalogue_stand_in.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: catalogue-stand-in <port> <fixture.json>\n");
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
      std::fprintf(stderr, "catalogue-stand-in: bad port \"%s\"\n", argv[1]);
      return 2;
    }
    qsa::testing::CatalogueStandIn stand_in(qsa::testing::CatalogueFixture::load(argv[2]));
    stand_in.start(static_cast<int>(port));
    std::printf("listening on %s\n", stand_in.base_url().c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
    stand_in.stop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "catalogue-stand-in: %s\n", e.what());
    return 1;
  }
  return 0;
}
