#pragma once

// Helpers shared by the GoogleTest suites: exception checks with their exact texts, a scratch
// directory, and whole-file reads and writes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Expects `statement` to throw `Type` (or a subclass) whose what() matches the gmock `matcher`,
// e.g. `EXPECT_THROW_THAT(parse(text), ParseError, ::testing::StartsWith("parse: "))`.
#define EXPECT_THROW_THAT(statement, Type, matcher)                                              \
  do {                                                                                           \
    try {                                                                                        \
      statement;                                                                                 \
      ADD_FAILURE() << "Expected: " #statement " throws " #Type "\n  Actual: it throws nothing"; \
    } catch (const Type& qsa_thrown_) {                                                          \
      EXPECT_THAT(std::string(qsa_thrown_.what()), matcher);                                     \
    }                                                                                            \
  } while (false)

// Expects `statement` to throw `Type` (or a subclass) whose what() is exactly `expected`.
#define EXPECT_THROW_MSG(statement, Type, expected) \
  EXPECT_THROW_THAT(statement, Type, ::testing::Eq(std::string(expected)))

// Runs `statement`, expecting it to throw `Type` (or a subclass); returns a copy of what it
// threw, or nullopt (after recording a failure) when it threw nothing. For checks beyond the
// message: `auto e = THROWN(call(), qsa::ServiceError); ASSERT_TRUE(e); EXPECT_EQ(e->status(),
// 500);`
#define THROWN(statement, Type)                                                                \
  ([&]() -> std::optional<Type> {                                                              \
    try {                                                                                      \
      statement;                                                                               \
    } catch (const Type& qsa_thrown_) {                                                        \
      return qsa_thrown_;                                                                      \
    }                                                                                          \
    ADD_FAILURE() << "Expected: " #statement " throws " #Type "\n  Actual: it throws nothing"; \
    return std::nullopt;                                                                       \
  }())

namespace qsa::testing {

// A fresh directory under the system's temporary directory, removed with what it holds at the
// end of the scope.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "qsa_test_");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // path() / name.
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A socket listening on an ephemeral port of 127.0.0.1, its port in `port`; `type_flags` are
// added to SOCK_STREAM (SOCK_NONBLOCK, SOCK_CLOEXEC). Throws std::runtime_error when it cannot
// listen.
int listen_on_loopback(int& port, int type_flags = 0);

// A port on 127.0.0.1 that listens but never accepts: a connection made to it completes and
// waits in the backlog. For showing that a client reached nowhere it should not.
class IdlePort {
 public:
  // Throws std::runtime_error when it cannot listen.
  IdlePort();
  ~IdlePort();
  IdlePort(const IdlePort&) = delete;
  IdlePort& operator=(const IdlePort&) = delete;

  int port() const { return port_; }
  // Takes the connections waiting in the backlog off it and returns how many there were.
  int take_connections();

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The whole content of `file`; throws std::runtime_error when it cannot be read.
std::string read_file(const std::filesystem::path& file);

// Writes `content` to `file` (creating or replacing it, and its parent directories); throws
// std::runtime_error when it cannot be written.
void write_file(const std::filesystem::path& file, std::string_view content);

}  // namespace qsa::testing
