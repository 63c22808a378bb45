#pragma once

// A logged-in Snowflake session over the connectors' REST protocol: login, statements with
// JSON results (chunks, polling), session renewal, close.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "snowflake/config.h"
#include "snowflake/jwt.h"
#include "snowflake/result.h"

namespace qsa::http {
struct Request;
struct Response;
}  // namespace qsa::http

namespace qsa::snowflake {

// A failure that Snowflake reported: a failed login, a SQL error, an expired session. The
// message holds the server's code and message, never a credential.
class SnowflakeError : public ServiceError {
 public:
  SnowflakeError(int http_status, std::string code, const std::string& message,
                 std::string sql_state = {}, std::string query_id = {})
      : ServiceError("snowflake", http_status, message),
        code_(std::move(code)),
        sql_state_(std::move(sql_state)),
        query_id_(std::move(query_id)) {}
  const char* kind() const noexcept override { return "SnowflakeError"; }
  // Snowflake's error code (e.g. "390100", "001003"); empty for HTTP-level failures.
  const std::string& code() const noexcept { return code_; }
  const std::string& sql_state() const noexcept { return sql_state_; }
  const std::string& query_id() const noexcept { return query_id_; }

 private:
  std::string code_;
  std::string sql_state_;
  std::string query_id_;
};

// The rows of a query: column names and rows in the server's order.
struct QueryResult {
  std::vector<std::string> columns;
  std::vector<Row> rows;
  std::string query_id;
};

class NativeSnowflakeConnection;

// The session's REST side, as other components authenticating to the account see it.
class SnowflakeRestful {
 public:
  // The live session token, renewed first when it has expired or is about to (logging in again
  // when the master token has expired too). Throws SnowflakeError when the connection is closed
  // or the renewal fails, qsa::ServiceError when the account cannot be reached.
  std::string token() const;
  // The value of the Authorization header that authenticates a request with the live token
  // (renewed first like token()). Throws like token().
  std::string authorization() const;
  // Sends `request` (see http::perform) authenticated with the live token, renewed first like
  // token(), and returns the answer. An answer that refuses the token as invalid or expired
  // (HTTP 401 with Snowflake's code 390104 or 390112) is sent once more, as statements are: with
  // the live token when another request has replaced the refused one meanwhile, after renewing
  // the session when the refused token was the live one and has expired. Throws like token() and
  // http::perform.
  http::Response perform(http::Request request, std::string_view service) const;

 private:
  friend class NativeSnowflakeConnection;
  explicit SnowflakeRestful(NativeSnowflakeConnection& owner) : owner_(owner) {}
  NativeSnowflakeConnection& owner_;
};

// One open session. Safe for concurrent use from several threads: statements run in parallel,
// and the session token is renewed once while the other statements wait, before any request
// that carries it when it has expired or is within 5 % of its life of expiring (and when the
// server answers that it expired). Statements answered 429 or 5xx, or cut off, are sent again
// with backoff a bounded number of times. Destroying it closes the session.
class NativeSnowflakeConnection {
 public:
  // Logs in with `config` (not validated here). Throws SnowflakeError when the server refuses,
  // qsa::ServiceError when it cannot be reached, qsa::InvalidArgument for an unreadable key.
  static std::unique_ptr<NativeSnowflakeConnection> open(const SnowflakeConnectionConfig& config);

  ~NativeSnowflakeConnection();
  NativeSnowflakeConnection(const NativeSnowflakeConnection&) = delete;
  NativeSnowflakeConnection& operator=(const NativeSnowflakeConnection&) = delete;

  // The account host, "name[:port]", usable as the host of an HTTPS URL.
  const std::string& host() const { return host_; }
  // The extra CA file that requests to this account trust (may be empty).
  const std::string& extra_ca_file() const { return ca_file_; }
  // The time limit of one request to the account (zero: none).
  std::chrono::seconds request_timeout() const {
    return std::chrono::seconds(config_.request_timeout);
  }
  // The REST side with the live token; null once the connection is closed.
  const SnowflakeRestful* rest() const;

  // Runs one statement and discards its result; a PUT's upload is carried out (see
  // perform_upload). Throws SnowflakeError for a SQL error, a session that cannot be renewed or
  // a download (GET) answer, which this client does not perform; qsa::ServiceError when the
  // server or a stage's store cannot be reached or refuses; qsa::InvalidArgument for a file that
  // cannot be read.
  void execute_string(const std::string& statement);

  // Runs one query and returns all its rows (inline and chunks) decoded to JSON values. Throws
  // like execute_string, and qsa::RuntimeError for an undecodable result.
  QueryResult query(const std::string& sql);

  // Keeps the session alive. Throws like execute_string.
  void heartbeat();

  // Ends the session on the server. Idempotent; never throws (a failure is logged).
  void close() noexcept;
  // close(), each request (the close, and a renewal first when one is due) waiting at most
  // `limit` (zero: the login time limit alone); a session not closed in time is left to expire,
  // with a warning.
  void close(std::chrono::seconds limit) noexcept;

  // Replaces how backoffs between resent statements wait (tests).
  void set_sleeper(std::function<void(std::chrono::milliseconds)> sleeper);

 private:
  explicit NativeSnowflakeConnection(const SnowflakeConnectionConfig& config);

  struct Envelope {
    int http_status = 0;
    nlohmann::json body;
    bool success = false;
    std::string code;
    std::string message;
    // Answered 429 or 5xx: worth sending again. Its body may not be an envelope then (the
    // message describes it).
    bool retryable = false;
  };
  using Clock = std::chrono::steady_clock;
  struct SessionState {
    std::string session_token;
    std::string master_token;
    std::uint64_t generation = 0;
    // When the session token is renewed before use, and when each token expires; max() when the
    // server gave no validity.
    Clock::time_point renew_at = Clock::time_point::max();
    Clock::time_point master_expires_at = Clock::time_point::max();
  };

  // Both expect mutex_ held exclusively (or no other thread yet).
  void login();
  void renew_locked(bool may_log_in, std::optional<std::chrono::seconds> timeout = std::nullopt);
  void set_tokens(std::string session_token, std::string master_token, Clock::time_point sent,
                  const nlohmann::json& session_validity, const nlohmann::json& master_validity);
  void renew(std::uint64_t seen_generation);
  // Renews first when the session token is due. Throws like renew, SnowflakeError when closed.
  void refresh_if_due();
  struct LiveToken {
    std::string token;
    std::uint64_t generation = 0;
  };
  // The session token to send, renewed first when due. Throws like refresh_if_due.
  LiveToken live_token();
  // Whether a request that the server refused with `code` for the token of `generation` is to
  // be sent once more: the token had been replaced meanwhile, or it was the live one and has
  // expired (then renewed here, once for all the requests that carried it). Throws like renew.
  bool recover_refused_token(const std::string& code, std::uint64_t generation);
  http::Response perform_with_session(http::Request request, std::string_view service);

  Envelope send(const std::string& method, const std::string& path, const std::string& body,
                const std::string& token, std::chrono::seconds timeout);
  // Sends with the session token; renews once on an expired session token and resends. A
  // statement (`statement`: the path carries its requestId) answered 429 or 5xx, or cut off,
  // is resent after a backoff with a new request_guid and its retryCount.
  Envelope send_with_session(const std::string& method, const std::string& path,
                             const std::string& body, bool statement = false);
  // Runs a statement; an upload that the answer asks for is carried out when `transfer_files`.
  // A statement whose call is cancelled while it runs is aborted on the server.
  nlohmann::json run(const std::string& sql, bool transfer_files = true);
  // Asks the server to stop the statement sent with `request_id`, even though the calling
  // thread's work is cancelled; waits a few seconds at most and only logs a failure.
  void abort_statement(const std::string& request_id, const std::string& sql) noexcept;
  // The URL of `path` on the account's host.
  std::string url(const std::string& path) const;
  std::string current_token() const;

  friend class SnowflakeRestful;

  SnowflakeConnectionConfig config_;
  std::optional<PrivateKey> private_key_;
  std::string host_;
  std::string ca_file_;
  SnowflakeRestful rest_;
  mutable std::shared_mutex mutex_;
  SessionState state_;
  std::atomic<bool> open_{false};
  std::atomic<std::uint64_t> sequence_{0};
  std::function<void(std::chrono::milliseconds)> sleeper_;
};

}  // namespace qsa::snowflake
