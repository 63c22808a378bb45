#pragma once

// The one HTTP client of the service (the only code that includes curl). Every outside service's
// client sends its requests through here.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qsa::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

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
};

struct Response {
  int status = 0;
  Headers headers;  // names lower-cased, in arrival order
  std::string body;

  // The first header of that name (any case), if any.
  std::optional<std::string> header(std::string_view name) const;
};

// Sends one request and returns whatever status arrived. Throws qsa::ServiceError with status 0,
// naming `service` and the target host (never the path, query or headers), when no answer
// arrives (connection refused, TLS failure, time-out). Throws qsa::Cancelled, before sending or
// by aborting the transfer, when the calling thread's work is cancelled
// (qsa::current_cancellation).
Response perform(const Request& request, std::string_view service);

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

}  // namespace qsa::http
