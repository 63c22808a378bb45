#pragma once

// The one HTTP client of the service (the only code that includes curl). Every outside service's
// client sends its requests through here.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/errors.h"

namespace qsa::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

// The largest answer body read from any service by default.
inline constexpr std::size_t kMaxResponseBytes = std::size_t{64} << 20;
// The most of an answer body that an error text or a log line quotes.
inline constexpr std::size_t kExcerptBytes = 4096;

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::string body;
  // Whole-request time limit; zero means none.
  std::chrono::milliseconds timeout{0};
  // Connection time limit; zero means curl's default.
  std::chrono::milliseconds connect_timeout{0};
  // A PEM file of extra trusted CA certificates, added to the system trust store. TLS
  // verification is never turned off.
  std::string extra_ca_file;
  // Ask for and transparently decode gzip/deflate bodies.
  bool accept_compressed = false;
  // A (decoded) answer body longer than this is refused with an error naming its size. The length
  // that an answer without a body announces (to HEAD, or with status 1xx, 204, 304) is no body.
  std::size_t max_response_bytes = kMaxResponseBytes;
};

// An answer whose body was longer than the request allowed; it is not read to the end. Its
// status is 0, like other answers that could not be read.
class ResponseTooLarge : public ServiceError {
 public:
  ResponseTooLarge(std::string service, const std::string& message)
      : ServiceError(std::move(service), 0, message) {}
  const char* kind() const noexcept override { return "ResponseTooLarge"; }
};

// The error for an answer from `url` whose (decoded) body is more than `limit` bytes, naming
// `size` when the answer announced it.
ResponseTooLarge response_too_large(std::string_view service, std::string_view url,
                                    std::size_t limit,
                                    std::optional<std::uint64_t> size = std::nullopt);

// No complete answer within the request's time limit (Request::timeout). Its status is 0, like
// other answers that could not be read.
class TimedOut : public ServiceError {
 public:
  TimedOut(std::string service, const std::string& message)
      : ServiceError(std::move(service), 0, message) {}
  const char* kind() const noexcept override { return "TimedOut"; }
};

struct Response {
  int status = 0;
  Headers headers;  // names lower-cased, in arrival order
  std::string body;

  // The first header of that name (any case), if any.
  std::optional<std::string> header(std::string_view name) const;
};

// Sends one request over http or https and returns whatever status arrived (a URL of any other
// scheme fails like an unreachable one, without connecting anywhere). Connections (keep-alive), DNS
// answers, TLS sessions and the parsed system CA store are reused across requests and threads; a
// request that fails on a reused connection the server had closed, or whose connection fails
// before any byte of it was sent, is sent once more on a new one. Throws qsa::ServiceError with
// status 0, naming `service` and the target host (never the path, query or headers), when no
// answer arrives (connection refused, TLS failure; TimedOut naming the limit when
// request.timeout passes) or when the answer body is longer than request.max_response_bytes.
// Throws qsa::Cancelled, before sending or by aborting the transfer, when the calling thread's
// work is cancelled (qsa::current_cancellation).
Response perform(const Request& request, std::string_view service);

// `body` unchanged when it has at most `limit` bytes; otherwise its first `limit` bytes (cut on a
// UTF-8 boundary) followed by "... (N bytes in all)". For quoting answers in errors and logs.
std::string body_excerpt(std::string_view body, std::size_t limit = kExcerptBytes);

// Pauses the calling thread; tests swap it to avoid real waits.
using Sleeper = std::function<void(std::chrono::milliseconds)>;
// Sleeps for the delay; wakes early and throws qsa::Cancelled when the sleeping thread's work is
// cancelled.
Sleeper real_sleeper();

struct RetryPolicy {
  int max_retries = 2;
  std::chrono::milliseconds base_delay{500};
  std::chrono::milliseconds max_delay{8000};
  // Whether an answer with this status is retried.
  std::function<bool(int status)> retry_status = [](int status) {
    return status == 429 || (status >= 502 && status <= 504);
  };
  bool retry_transport_errors = true;
  bool honour_retry_after = true;
  Sleeper sleep = real_sleeper();
};

// perform() with retries: transport failures and retryable statuses are tried again up to
// max_retries times, waiting base_delay * 2^attempt (capped), or Retry-After seconds when the
// answer gives them. The last answer is returned; the last transport failure is rethrown.
Response perform_with_retries(const Request& request, std::string_view service,
                              const RetryPolicy& policy);

// "scheme://host[:port]" of a URL: what messages may show of it.
std::string origin_of(std::string_view url);

// Percent-encodes a text for use in a URL query or path segment.
std::string url_encode(std::string_view text);

// `text` with every "%" followed by two hex digits replaced by the byte they give; every other
// character, an incomplete or invalid sequence among them, stays as written ("+" too).
std::string url_decode(std::string_view text);

}  // namespace qsa::http
