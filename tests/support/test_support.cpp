/*
 * Implements the shared test helpers: a scratch directory that lives for a scope, a loopback
 * listening socket, a port that only queues connections so a test can count them, and whole-file
 * reads and writes. Each helper reports failure with std::runtime_error.
 */
#include "support/test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qsa::testing {

TempDir::TempDir(std::string_view prefix) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp replaces the trailing XXXXXX in place and creates the directory in the same step, so
  // two fixtures using one prefix never share a directory.
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("could not make a temporary directory from " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code form keeps the destructor from throwing, for example when the directory is
  // already gone.
  std::filesystem::remove_all(path_, ignored);
}

int listen_on_loopback(int& port, int type_flags) {
  int fd = socket(AF_INET, SOCK_STREAM | type_flags, 0);
  // The zeroed address leaves port 0, so the kernel picks a free port, which getsockname then
  // reads back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // fd is checked first, so a failed socket() skips the other calls; any later failure closes the
  // socket before throwing.
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 16) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) close(fd);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port = ntohs(address.sin_port);
  return fd;
}

// Non-blocking, so accept() in take_connections returns an error instead of waiting once the
// backlog is empty.
IdlePort::IdlePort() { fd_ = listen_on_loopback(port_, SOCK_NONBLOCK | SOCK_CLOEXEC); }

IdlePort::~IdlePort() { close(fd_); }

int IdlePort::take_connections() {
  int count = 0;
  // A client's connect() returns once the connection is in the backlog, so whatever a finished
  // call opened is found here.
  for (int fd; (fd = accept(fd_, nullptr, nullptr)) >= 0; ++count) close(fd);
  return count;
}

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_file(const std::filesystem::path& file, std::string_view content) {
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // A failed open also leaves the stream failed, so this one check covers both opening and
  // writing.
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace qsa::testing
