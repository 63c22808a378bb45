#pragma once

// The failure kinds of the service. Every component throws one of these (or a subclass), and the
// MCP dispatcher turns their messages into error results.

#include <stdexcept>
#include <string>
#include <string_view>

namespace qsa {

// Base of every failure the service raises; `kind()` names the failure kind. The message is kept
// with every secret of the process's registry (common/secrets.h) masked, so no error text
// carries one, whichever client made it, and with a NUL written as "\x00", so what() is the
// whole message.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message);
  virtual const char* kind() const noexcept { return "Error"; }
};

// Bad input that the service checks itself.
class InvalidArgument : public Error {
 public:
  using Error::Error;
  const char* kind() const noexcept override { return "InvalidArgument"; }
};

// A record failed schema validation.
class ValidationError : public InvalidArgument {
 public:
  using InvalidArgument::InvalidArgument;
  const char* kind() const noexcept override { return "ValidationError"; }
};

// A failed operation that is no fault of the caller's input.
class RuntimeError : public Error {
 public:
  using Error::Error;
  const char* kind() const noexcept override { return "RuntimeError"; }
};

// An internal invariant broke. Ends the call; never aborts the process.
class AssertionFailure : public Error {
 public:
  explicit AssertionFailure(const std::string& message = "") : Error(message) {}
  const char* kind() const noexcept override { return "AssertionFailure"; }
};

// A lookup found nothing (e.g. no run context installed).
class LookupError : public Error {
 public:
  using Error::Error;
  const char* kind() const noexcept override { return "LookupError"; }
};

// A key absent from a mapping or reply. The message is the key itself.
class KeyError : public LookupError {
 public:
  using LookupError::LookupError;
  const char* kind() const noexcept override { return "KeyError"; }
};

// An index outside a list.
class IndexError : public LookupError {
 public:
  explicit IndexError(const std::string& message = "list index out of range")
      : LookupError(message) {}
  const char* kind() const noexcept override { return "IndexError"; }
};

// A call to an outside service failed: transport failure (status 0) or an HTTP status >= 400.
// The message names the service and subject and carries at most a bounded excerpt of the body;
// it never carries credentials: registered secrets are masked in the message and the body.
class ServiceError : public RuntimeError {
 public:
  ServiceError(std::string service, int status, const std::string& message,
               const std::string& body = {});
  const char* kind() const noexcept override { return "ServiceError"; }
  const std::string& service() const noexcept { return service_; }
  // HTTP status, or 0 when no answer arrived.
  int status() const noexcept { return status_; }
  // The answer body as received (may be long; use excerpt() for messages).
  const std::string& body() const noexcept { return body_; }

 private:
  std::string service_;
  int status_;
  std::string body_;
};

// Throws AssertionFailure (with `message`, which may be empty) when `condition` is false.
inline void qsa_assert(bool condition, const char* message = "") {
  if (!condition) throw AssertionFailure(message);
}

// At most `limit` bytes of `text`, cut on a UTF-8 boundary, with "..." when cut, and its control
// characters escaped (escape_controls()): a quoted text can neither end a message early nor
// start a new line. For error messages that quote outside input.
std::string excerpt(std::string_view text, std::size_t limit = 500);

}  // namespace qsa
