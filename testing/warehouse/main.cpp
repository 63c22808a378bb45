// The warehouse emulator as a program, for end-to-end tests and the demo:
//   warehouse-emulator --cert FILE --key FILE [--make-cert] [--port N] [--data FILE.sqlite]
//                      [--account NAME] [--user NAME] [--password TEXT] [--public-key FILE]
//                      [--oauth-token TEXT] [--stage-dir DIR] [--cortex-reply FILE]...
//                      [--session-validity SECONDS] [--master-validity SECONDS]
//                      [--keep-alive SECONDS]
// Prints the base URL on stdout, then serves until SIGINT or SIGTERM.

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "warehouse/test_keys.h"
#include "warehouse/warehouse.h"

namespace {

// Reads the whole file as bytes. A file that cannot be opened throws, which the option parser
// reports before printing the usage text.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Prints the synopsis to stderr and returns 2, the exit status for any bad command line.
int usage() {
  std::cerr << "usage: warehouse-emulator --cert FILE --key FILE [--make-cert] [--port N] "
               "[--data FILE] [--account NAME] [--user NAME] [--password TEXT] "
               "[--public-key FILE] [--oauth-token TEXT] [--stage-dir DIR] "
               "[--cortex-reply FILE]... [--session-validity SECONDS] "
               "[--master-validity SECONDS] [--keep-alive SECONDS]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  qsa::warehouse::Options options;
  qsa::warehouse::User user;
  std::string oauth_token;
  std::vector<std::string> replies;
  bool make_cert = false;
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Consumes the next argument as this option's value by advancing i, so the loop skips it. An
    // option given last without its value throws instead.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
      return argv[++i];
    };
    // A missing value, a non-numeric number for std::stoi, or an unreadable file lands in the
    // catch below and ends with the usage text. An unknown option returns usage directly.
    try {
      if (arg == "--cert")
        options.cert_file = value();
      else if (arg == "--key")
        options.key_file = value();
      else if (arg == "--make-cert")
        make_cert = true;
      else if (arg == "--port")
        port = std::stoi(value());
      else if (arg == "--data")
        options.database_file = value();
      else if (arg == "--account")
        options.account = value();
      else if (arg == "--user")
        user.name = value();
      else if (arg == "--password")
        user.password = value();
      else if (arg == "--public-key")
        user.public_key = read_file(value());
      else if (arg == "--oauth-token")
        oauth_token = value();
      else if (arg == "--stage-dir")
        options.stage_dir = value();
      else if (arg == "--cortex-reply")
        replies.push_back(read_file(value()));
      else if (arg == "--session-validity")
        options.session_validity = std::chrono::seconds(std::stoi(value()));
      else if (arg == "--master-validity")
        options.master_validity = std::chrono::seconds(std::stoi(value()));
      else if (arg == "--keep-alive")
        options.keep_alive = std::chrono::seconds(std::stoi(value()));
      else
        return usage();
    } catch (const std::exception& e) {
      std::cerr << "warehouse-emulator: " << e.what() << "\n";
      return usage();
    }
  }
  // The certificate and key paths are both required, even with --make-cert, which writes to them.
  if (options.cert_file.empty() || options.key_file.empty()) return usage();

  // The signals are blocked before the warehouse starts any thread, so threads created later
  // inherit the mask. SIGINT and SIGTERM then stay pending for sigwait below instead of ending the
  // process.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  try {
    // The files are written before the Warehouse is constructed from options that name them.
    if (make_cert)
      qsa::warehouse::write_self_signed_certificate(options.cert_file, options.key_file);
    qsa::warehouse::Warehouse warehouse(options);
    // The OAuth token is registered only when --user is given, and it is tied to that user's name.
    if (!user.name.empty()) {
      if (!oauth_token.empty()) warehouse.add_oauth_token(oauth_token, user.name);
      warehouse.add_user(user);
    }
    // Replies are queued in command-line order, each with status 200.
    for (const auto& reply : replies) warehouse.push_cortex_reply({200, reply});
    warehouse.start(port);
    // std::endl flushes, so a parent process reading stdout gets the URL without waiting for more
    // output.
    std::cout << warehouse.base_url() << std::endl;
    int received = 0;
    // Blocks until SIGINT or SIGTERM arrives, then stops the server and exits with 0. Any
    // exception during setup or shutdown exits with 1.
    sigwait(&signals, &received);
    warehouse.stop();
  } catch (const std::exception& e) {
    std::cerr << "warehouse-emulator: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
