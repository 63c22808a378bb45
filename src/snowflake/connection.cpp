/*
 * Keeps one logged-in Snowflake session over the REST API and runs statements through it. login()
 * and renew_locked() set the session and master tokens with set_tokens(), guarded by a shared
 * mutex and a generation counter. Before each send, refresh_if_due() renews a token close to
 * expiry. When the server refuses a token, recover_refused_token() either renews it or detects
 * that another thread already did. run() sends a statement, resends on transient failures, polls
 * while it is in progress, and aborts it on cancellation. query() then decodes the inline rows and
 * the downloaded chunks. SnowflakeRestful lends the session to other callers.
 */
#include "snowflake/connection.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include "common/cancel.h"
#include "common/log.h"
#include "common/secrets.h"
#include "common/text.h"
#include "common/uuid.h"
#include "http/http.h"
#include "snowflake/file_transfer.h"

namespace qsa::snowflake {
namespace {

// Sent as CLIENT_APP_ID and CLIENT_APP_VERSION at login, and joined as "id/version" into the
// User-Agent of every send().
constexpr const char* kClientAppId = "QuarrixSemanticAgent";
constexpr const char* kClientAppVersion = QSA_CLIENT_VERSION;

// Every family's result-format parameter: which one the server honours for this client id is
// not documented, and each answer's queryResultFormat is checked anyway.
const nlohmann::json& json_result_parameters() {
  // The same object goes into the login's SESSION_PARAMETERS and into each statement's parameters,
  // so both ask for JSON results.
  static const nlohmann::json parameters = {{"C_API_QUERY_RESULT_FORMAT", "JSON"},
                                            {"JDBC_QUERY_RESULT_FORMAT", "JSON"},
                                            {"PYTHON_CONNECTOR_QUERY_RESULT_FORMAT", "JSON"}};
  return parameters;
}

// Created on first use and shared by every connection in the process.
std::shared_ptr<spdlog::logger> logger() {
  static auto instance = log::named("snowflake");
  return instance;
}

// Each call yields two fresh UUIDs. Login, renewal, heartbeat, abort and close use it, while
// statements build their own requestId so it can stay fixed across resends.
std::string request_ids() { return "requestId=" + uuid4() + "&request_guid=" + uuid4(); }

// Resends of a statement answered 429 or 5xx or cut off, and the backoff before each.
constexpr int kStatementRetries = 5;
// The backoff doubles from this value per resend: 1 s, 2 s, 4 s, 8 s, then 16 s.
constexpr std::chrono::milliseconds kFirstBackoff{1000};
// Caps the doubling; with five retries the cap is reached exactly on the fifth delay.
constexpr std::chrono::milliseconds kMaxBackoff{16000};
// How long an abort of a cancelled statement may take: it is sent on the way out of a call that
// nobody waits for any more, often while the process is ending.
constexpr std::chrono::seconds kAbortLimit{3};

// Wall-clock time, sent as clientStartTime on resent statements; the token deadlines use Clock
// instead.
std::int64_t epoch_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A positive number of seconds from a login or renewal answer.
std::optional<std::chrono::milliseconds> validity_of(const nlohmann::json& value) {
  // Accepts either a JSON number or a numeric string, so "3600" and 3600 both give 3600000 ms.
  double seconds = 0;
  if (value.is_number()) {
    seconds = value.get<double>();
  } else if (value.is_string()) {
    try {
      seconds = std::stod(value.get<std::string>());
    } catch (const std::exception&) {
      return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  // Written as !(seconds > 0) so that NaN is rejected as well as zero and negatives. Values above
  // 1e9 s are refused so the millisecond count stays far from overflow.
  if (!(seconds > 0) || seconds > 1e9) return std::nullopt;
  return std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000));
}

// The account name sent at login: the identifier without region or cloud suffix.
std::string login_account_name(const std::string& account_id) {
  // For ".global" identifiers the name ends at the first '-': "org-acct.global" gives "org".
  // Otherwise it ends at the first '.': "xy12345.us-east-2.aws" gives "xy12345", and
  // "orgname-account_name" stays whole.
  if (account_id.find(".global") != std::string::npos)
    return account_id.substr(0, account_id.find('-'));
  return account_id.substr(0, account_id.find('.'));
}

// Missing keys, non-string values and non-object inputs all give "", so callers treat an empty
// result as absent.
std::string text_field(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// Returns a static empty object when "data" is missing or not an object, so callers can chain
// text_field() lookups without null checks.
const nlohmann::json& data_of(const nlohmann::json& body) {
  static const nlohmann::json empty = nlohmann::json::object();
  auto it = body.find("data");
  return it != body.end() && it->is_object() ? *it : empty;
}

// Whether a URL from an answer is a plain path, which can only name a resource of the account's
// own host: it starts with one "/", and holds no backslash, blank or control character that a
// URL parser might read as the start of another authority.
bool is_plain_path(std::string_view url) {
  if (!url.starts_with('/') || url.starts_with("//")) return false;
  return std::all_of(url.begin(), url.end(),
                     [](unsigned char c) { return c > 0x20 && c < 0x7f && c != '\\'; });
}

// The Authorization header value that carries a session token.
std::string authorization_header(const std::string& token) {
  return "Snowflake Token=\"" + token + "\"";
}

}  // namespace

// May block: refresh_if_due() can renew the token, or log in again, under the exclusive lock
// before the token is read.
std::string SnowflakeRestful::token() const {
  owner_.refresh_if_due();
  return owner_.current_token();
}

std::string SnowflakeRestful::authorization() const { return authorization_header(token()); }

// Unlike send(), this path recovers from a refused token and resends once (see
// perform_with_session).
http::Response SnowflakeRestful::perform(http::Request request, std::string_view service) const {
  return owner_.perform_with_session(std::move(request), service);
}

// host_ and ca_file_ are fixed here, so later changes to the config copy do not move the
// connection.
NativeSnowflakeConnection::NativeSnowflakeConnection(const SnowflakeConnectionConfig& config)
    : config_(config),
      host_(config.effective_host()),
      ca_file_(config.effective_ca_file()),
      rest_(*this),
      sleeper_(http::real_sleeper()) {
  // Only key-pair login loads a key; a missing file or a wrong password throws here, before any
  // request is sent.
  if (config_.authenticator_kind() == "snowflake_jwt") {
    private_key_ =
        config_.private_key.empty()
            ? PrivateKey::from_file(config_.private_key_path, config_.private_key_password)
            : PrivateKey::from_pem(config_.private_key, config_.private_key_password);
  }
}

// open_ turns true only after login() succeeds, so rest() returns null during login. If login
// throws, the unique_ptr deletes the object and close() returns at once because open_ is still
// false.
std::unique_ptr<NativeSnowflakeConnection> NativeSnowflakeConnection::open(
    const SnowflakeConnectionConfig& config) {
  std::unique_ptr<NativeSnowflakeConnection> connection(new NativeSnowflakeConnection(config));
  connection->login();
  connection->open_ = true;
  return connection;
}

NativeSnowflakeConnection::~NativeSnowflakeConnection() { close(); }

const SnowflakeRestful* NativeSnowflakeConnection::rest() const { return open_ ? &rest_ : nullptr; }

std::string NativeSnowflakeConnection::url(const std::string& path) const {
  return "https://" + host_ + path;
}

// Reads the token as it stands, without refreshing it; abort_statement() relies on this to avoid a
// renewal.
std::string NativeSnowflakeConnection::current_token() const {
  std::shared_lock lock(mutex_);
  if (!open_) throw SnowflakeError(0, "", "snowflake: the connection is closed");
  return state_.session_token;
}

// A single HTTP exchange with no retry and no token handling; the caller passes the token, or ""
// for login.
NativeSnowflakeConnection::Envelope NativeSnowflakeConnection::send(const std::string& method,
                                                                    const std::string& path,
                                                                    const std::string& body,
                                                                    const std::string& token,
                                                                    std::chrono::seconds timeout) {
  http::Request request;
  request.method = method;
  request.url = url(path);
  request.headers = {{"Content-Type", "application/json"},
                     {"Accept", "application/snowflake"},
                     {"User-Agent", std::string(kClientAppId) + "/" + kClientAppVersion}};
  // An empty token, as used by login, sends no Authorization header at all.
  if (!token.empty()) request.headers.emplace_back("Authorization", authorization_header(token));
  request.body = body;
  request.timeout = timeout;
  request.extra_ca_file = ca_file_;
  http::Response response = http::perform(request, "snowflake");

  Envelope envelope;
  envelope.http_status = response.status;
  // 429 and every 5xx status are marked retryable whatever the body says. Only send_with_session()
  // acts on the mark, and only for statements.
  envelope.retryable = response.status == 429 || response.status >= 500;
  // Parses without throwing; a body that is not JSON becomes a discarded value.
  envelope.body = nlohmann::json::parse(response.body, nullptr, false);
  if (envelope.body.is_discarded() || !envelope.body.is_object()) {
    std::string message = "snowflake: unexpected answer from " + http::origin_of(request.url) +
                          ": HTTP " + std::to_string(response.status) + ": " +
                          http::body_excerpt(response.body);
    // A non-JSON answer throws at once unless its status is retryable. In that case it comes back
    // as an empty-bodied envelope carrying the message, which send_with_session() resends or
    // raises.
    if (!envelope.retryable) throw SnowflakeError(response.status, "", message);
    envelope.body = nlohmann::json::object();
    envelope.message = std::move(message);
    return envelope;
  }
  auto success = envelope.body.find("success");
  // Only a literal JSON true counts as success; a missing key, "true" or 1 all count as failure.
  envelope.success =
      success != envelope.body.end() && success->is_boolean() && success->get<bool>();
  envelope.code = text_field(envelope.body, "code");
  envelope.message = http::body_excerpt(text_field(envelope.body, "message"));
  // A success flag in an answer whose status is not 200 is not trusted. The message is replaced
  // with the status, while the code read from the body is kept.
  if (envelope.success && response.status != 200) {
    envelope.success = false;
    envelope.message = "HTTP " + std::to_string(response.status);
  }
  return envelope;
}

// Callers either hold the exclusive lock or call before the connection is shared, as open() does
// through login().
void NativeSnowflakeConnection::set_tokens(std::string session_token, std::string master_token,
                                           Clock::time_point sent,
                                           const nlohmann::json& session_validity,
                                           const nlohmann::json& master_validity) {
  // The new token is masked before the old one is unmasked, so a value is never unmasked while
  // held. An unchanged token skips both steps, which keeps its mask in place.
  if (session_token != state_.session_token) {
    secrets::add(session_token);
    secrets::remove(state_.session_token);
  }
  // An empty master token, as from a renewal answer that omits it, keeps the previous one.
  if (!master_token.empty() && master_token != state_.master_token) {
    secrets::add(master_token);
    secrets::remove(state_.master_token);
  }
  state_.session_token = std::move(session_token);
  if (!master_token.empty()) state_.master_token = std::move(master_token);
  // Bumped on every token change, so a caller holding an older generation knows its token has been
  // replaced.
  ++state_.generation;
  // Times count from when the request was sent, so they err on the early side.
  state_.renew_at = Clock::time_point::max();
  // The token is renewed when 95 % of its life is used. With a validity of 3600 s it renews 3420 s
  // after the request was sent. Without a usable validity it is never renewed ahead of time, only
  // on refusal.
  if (auto life = validity_of(session_validity)) state_.renew_at = sent + *life - *life / 20;
  // Without a usable value the expiry stays as it was; login() resets it to max beforehand.
  if (auto life = validity_of(master_validity)) state_.master_expires_at = sent + *life;
}

// Called both at open and from renew_locked() under the exclusive lock, so it takes no lock
// itself.
void NativeSnowflakeConnection::login() {
  std::string kind = config_.authenticator_kind();
  nlohmann::json data = {
      {"CLIENT_APP_ID", kClientAppId},
      {"CLIENT_APP_VERSION", kClientAppVersion},
      {"ACCOUNT_NAME", login_account_name(config_.account_id)},
      {"CLIENT_ENVIRONMENT", {{"APPLICATION", "quarrix-semantic-agent"}, {"OS", "Linux"}}},
      {"SESSION_PARAMETERS", json_result_parameters()}};
  // Left out when empty, as OAuth logins may have no user name.
  if (!config_.username.empty()) data["LOGIN_NAME"] = config_.username;
  // The JWT would log anyone in for its minute of life: masked in whatever this login writes or
  // throws.
  secrets::InUse jwt;
  if (kind == "snowflake_jwt") {
    data["AUTHENTICATOR"] = "SNOWFLAKE_JWT";
    data["TOKEN"] = make_login_jwt(*private_key_, config_.account_id, config_.username,
                                   std::chrono::system_clock::now());
    jwt.add(data["TOKEN"].get_ref<const std::string&>());
  } else if (kind == "oauth") {
    data["AUTHENTICATOR"] = "OAUTH";
    data["TOKEN"] = config_.token;
  } else {
    data["AUTHENTICATOR"] = "SNOWFLAKE";
    data["PASSWORD"] = config_.password;
  }
  // Only non-empty settings are appended, each URL-encoded: a warehouse "WH 1" adds
  // "&warehouse=WH%201".
  std::string path = "/session/v1/login-request?" + request_ids();
  auto add = [&](const char* key, const std::string& value) {
    if (!value.empty()) path += std::string("&") + key + "=" + http::url_encode(value);
  };
  add("warehouse", config_.warehouse);
  add("databaseName", config_.database);
  add("schemaName", config_.schema);
  add("roleName", config_.role);

  logger()->debug("snowflake: logging in to {} as \"{}\" ({})", host_, config_.username, kind);
  // Taken before the request, so validity is counted from the send and errs early.
  Clock::time_point sent = Clock::now();
  // No token is passed, so no Authorization header is sent; the login timeout applies, and 0 means
  // no limit.
  Envelope answer = send("POST", path, nlohmann::json{{"data", data}}.dump(), "",
                         std::chrono::seconds(config_.login_timeout));
  std::string subject = "snowflake: login to account \"" + config_.account_id + "\"" +
                        (config_.username.empty() ? "" : " as \"" + config_.username + "\"");
  // The error text names the account and user, and the server's code when it gave one.
  if (!answer.success) {
    throw SnowflakeError(
        answer.http_status, answer.code,
        subject + " failed: " + (answer.code.empty() ? "" : answer.code + ": ") + answer.message);
  }
  const auto& result = data_of(answer.body);
  std::string session_token = text_field(result, "token");
  if (session_token.empty()) {
    throw SnowflakeError(answer.http_status, "",
                         subject + " failed: the answer holds no session token");
  }
  // The old master token is dropped and unmasked first, so a login answer without one leaves none
  // rather than a stale one. set_tokens() then only masks the new tokens.
  secrets::remove(state_.master_token);
  state_.master_token.clear();
  state_.master_expires_at = Clock::time_point::max();
  set_tokens(std::move(session_token), text_field(result, "masterToken"), sent,
             result.contains("validityInSeconds") ? result["validityInSeconds"] : nlohmann::json(),
             result.contains("masterValidityInSeconds") ? result["masterValidityInSeconds"]
                                                        : nlohmann::json());
  // The session id is logged as its JSON dump, quotes included.
  logger()->info("snowflake: logged in to {} (session {})", host_,
                 result.contains("sessionId") ? result["sessionId"].dump() : "unknown");
}

// The generation check makes concurrent callers refused with the same token renew only once.
void NativeSnowflakeConnection::renew(std::uint64_t seen_generation) {
  std::unique_lock lock(mutex_);
  if (state_.generation != seen_generation) return;  // another statement renewed it already
  logger()->debug("snowflake: session token expired; renewing");
  renew_locked(true);
}

// Checks under the shared lock first so the common case does not block other readers. It then
// checks again under the exclusive lock, because another thread may have renewed in between.
void NativeSnowflakeConnection::refresh_if_due() {
  {
    std::shared_lock lock(mutex_);
    if (!open_) throw SnowflakeError(0, "", "snowflake: the connection is closed");
    if (Clock::now() < state_.renew_at) return;
  }
  std::unique_lock lock(mutex_);
  if (!open_) throw SnowflakeError(0, "", "snowflake: the connection is closed");
  if (Clock::now() < state_.renew_at) return;  // another request renewed it already
  logger()->debug("snowflake: session token about to expire; renewing");
  renew_locked(true);
}

// The caller holds the exclusive lock. A live master token is used to renew; otherwise, or when
// the renewal is refused with 390114, it logs in again if may_log_in allows.
void NativeSnowflakeConnection::renew_locked(bool may_log_in,
                                             std::optional<std::chrono::seconds> timeout) {
  Envelope answer;
  // A master token past master_expires_at is never sent; the branch goes straight to the login
  // path.
  if (!state_.master_token.empty() && Clock::now() < state_.master_expires_at) {
    nlohmann::json body = {{"oldSessionToken", state_.session_token}, {"requestType", "RENEW"}};
    Clock::time_point sent = Clock::now();
    answer =
        send("POST", "/session/token-request?" + request_ids(), body.dump(), state_.master_token,
             timeout.value_or(std::chrono::seconds(config_.login_timeout)));
    if (answer.success) {
      const auto& result = data_of(answer.body);
      std::string session_token = text_field(result, "sessionToken");
      if (session_token.empty()) {
        throw SnowflakeError(
            answer.http_status, "",
            "snowflake: session renewal failed: the answer holds no session token");
      }
      set_tokens(
          std::move(session_token), text_field(result, "masterToken"), sent,
          result.contains("validityInSecondsST") ? result["validityInSecondsST"] : nlohmann::json(),
          result.contains("validityInSecondsMT") ? result["validityInSecondsMT"]
                                                 : nlohmann::json());
      return;
    }
  } else {
    // The missing or expired master token is given the same code a refused renewal would carry, so
    // one branch below handles both.
    answer.code = "390114";
  }
  if (answer.code == "390114") {
    // close() passes false so that closing never starts a fresh login.
    if (!may_log_in)
      throw SnowflakeError(answer.http_status, answer.code, "snowflake: the master token expired");
    logger()->info("snowflake: master token expired; logging in again");
    login();
    return;
  }
  // Any other refusal, including a transport failure thrown by send(), ends the renewal with an
  // error.
  throw SnowflakeError(answer.http_status, answer.code,
                       "snowflake: session renewal failed: " + answer.code + ": " + answer.message);
}

// Refreshes, then takes the token and its generation together under one shared lock. A renewal
// between the two locks just means the snapshot holds the newer token.
NativeSnowflakeConnection::LiveToken NativeSnowflakeConnection::live_token() {
  refresh_if_due();
  std::shared_lock lock(mutex_);
  if (!open_) throw SnowflakeError(0, "", "snowflake: the connection is closed");
  return {state_.session_token, state_.generation};
}

// Returns true when the request should be sent again with the now-current token. Returns false
// when the refusal is not one this code recovers from.
bool NativeSnowflakeConnection::recover_refused_token(const std::string& code,
                                                      std::uint64_t generation) {
  // Only these two codes are treated as a refused session token; every other code is returned to
  // the caller.
  if (code != "390104" && code != "390112") return false;
  {
    std::shared_lock lock(mutex_);
    // Another request renewed the session while this one was on its way with the old token.
    if (state_.generation != generation) return true;
    // "Invalid" for the live token before its life is over is not a matter of time.
    if (code == "390104" && Clock::now() < state_.renew_at) return false;
  }
  // Renews only if no one else has renewed since `generation`, and may log in again.
  renew(generation);
  return true;
}

// Lends the session to requests built elsewhere. Each try carries the current token, and a 401 is
// sent again at most once.
http::Response NativeSnowflakeConnection::perform_with_session(http::Request request,
                                                               std::string_view service) {
  // The header goes in front so each pass rewrites that same entry instead of adding another.
  request.headers.insert(request.headers.begin(), {"Authorization", ""});
  for (bool resent = false;; resent = true) {
    LiveToken live = live_token();
    request.headers.front().second = authorization_header(live.token);
    http::Response response = http::perform(request, service);
    // Any status other than 401, and any answer to the resend, is returned unchanged, including
    // failures.
    if (resent || response.status != 401) return response;
    nlohmann::json body = nlohmann::json::parse(response.body, nullptr, false);
    // A 401 body that is not JSON, or that has no code, gives "" and is returned without a resend.
    if (!recover_refused_token(text_field(body, "code"), live.generation)) return response;
  }
}

// Repeats a request in two ways. A statement cut off, or answered 429 or 5xx, is resent up to
// kStatementRetries times with backoff. Any request refused for its token is resent once after
// recovery. Requests other than statements are never resent on 429 or 5xx.
NativeSnowflakeConnection::Envelope NativeSnowflakeConnection::send_with_session(
    const std::string& method, const std::string& path, const std::string& body, bool statement) {
  bool renewed = false;
  int retries = 0;
  std::string retry_reason;
  const std::int64_t started = epoch_ms();
  for (int sends = 0;; ++sends) {
    // Taken anew on each pass, so a resend after renewal uses the new token.
    auto [token, generation] = live_token();
    // A resent statement keeps its requestId and gets a new request_guid.
    std::string target = path;
    if (statement) {
      // Statement paths already carry "?requestId=", so this and the retry fields are appended
      // with '&'.
      target += "&request_guid=" + uuid4();
      if (retries > 0) {
        // retryReason is the last HTTP status, or "0" for a cut-off request; clientStartTime is
        // the same for every resend.
        target += "&retryCount=" + std::to_string(retries) + "&retryReason=" + retry_reason +
                  "&clientStartTime=" + std::to_string(started);
      }
    }
    Envelope answer;
    bool cut_off = false;
    try {
      answer = send(method, target, body, token, std::chrono::seconds(config_.request_timeout));
    } catch (const http::ResponseTooLarge&) {
      throw;
    } catch (const ServiceError& e) {
      // Only a statement failure with status 0, meaning no HTTP status was received, is resent.
      // Other requests, HTTP statuses and the sixth such failure are all rethrown.
      if (!statement || e.status() != 0 || retries >= kStatementRetries) throw;
      logger()->warn("snowflake: statement request failed ({}); sending it again", e.what());
      cut_off = true;
      retry_reason = "0";
    }
    if (!cut_off && statement && answer.retryable && retries < kStatementRetries) {
      logger()->warn("snowflake: statement answered HTTP {}; sending it again", answer.http_status);
      retry_reason = std::to_string(answer.http_status);
      cut_off = true;
    }
    if (cut_off) {
      // retries is 0 on the first resend, so the delays run 1, 2, 4, 8, 16 s. The cap keeps any
      // higher count at 16 s.
      auto delay = std::min(kMaxBackoff, kFirstBackoff * (1 << retries));
      ++retries;
      // Checked on both sides of the sleep, so cancellation during the backoff stops the call
      // before another send.
      throw_if_cancelled();
      sleeper_(delay);
      throw_if_cancelled();
      continue;
    }
    // Reached when a retryable answer had no JSON object body: retries are used up or the request
    // is not a statement. This becomes an error rather than an answer that looks empty.
    if (answer.retryable && answer.body.empty()) {
      throw SnowflakeError(answer.http_status, "",
                           answer.message.empty()
                               ? "snowflake: HTTP " + std::to_string(answer.http_status)
                               : answer.message);
    }
    // Only one token recovery per call, so a token refused again is returned as a failure rather
    // than looping.
    if (!answer.success && !renewed && recover_refused_token(answer.code, generation)) {
      renewed = true;
      continue;
    }
    return answer;
  }
}

// Runs one statement to its final answer and returns its data object. With transfer_files set, a
// PUT's upload is carried out as well.
nlohmann::json NativeSnowflakeConnection::run(const std::string& sql, bool transfer_files) {
  auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  nlohmann::json body = {{"sqlText", sql},
                         {"asyncExec", false},
                         {"sequenceId", ++sequence_},
                         {"querySubmissionTime", now_ms},
                         {"parameters", json_result_parameters()}};
  // Kept across resends and polls; the abort request identifies the statement by it.
  const std::string request_id = uuid4();
  // Cancelled before it is sent, the statement needs no abort.
  throw_if_cancelled();
  Envelope answer;
  try {
    answer = send_with_session("POST", "/queries/v1/query-request?requestId=" + request_id,
                               body.dump(), true);
    // While the answer succeeds with either in-progress code, its getResultUrl is fetched until a
    // final answer arrives.
    while (answer.success && (answer.code == "333333" || answer.code == "333334")) {
      std::string result_url = text_field(data_of(answer.body), "getResultUrl");
      if (result_url.empty()) {
        throw SnowflakeError(
            answer.http_status, answer.code,
            "snowflake: the statement is in progress but the answer has no result URL");
      }
      // The poll carries the session token, which goes to the account's host and nowhere else.
      if (!is_plain_path(result_url)) {
        throw SnowflakeError(answer.http_status, answer.code,
                             "snowflake: the result URL of the statement is not a path on the "
                             "account's host: \"" +
                                 escape_controls(excerpt(result_url, 200)) + "\"");
      }
      // Polls are not flagged as statements, so a 5xx while polling is raised instead of resent.
      answer = send_with_session("GET", result_url, "");
    }
  } catch (const Cancelled&) {
    // Otherwise the warehouse goes on running (and billing) a statement whose result nobody
    // reads.
    abort_statement(request_id, sql);
    // Rethrown after the abort, which itself never throws, so the caller still sees the
    // cancellation.
    throw;
  }
  const nlohmann::json& data = data_of(answer.body);
  // The error carries the SQL state and query id separately as well as in the text, when the
  // answer gives them.
  if (!answer.success) {
    std::string sql_state = text_field(data, "sqlState");
    throw SnowflakeError(answer.http_status, answer.code,
                         "snowflake: statement failed: " + answer.code +
                             (sql_state.empty() ? "" : " (" + sql_state + ")") + ": " +
                             answer.message,
                         sql_state, text_field(data, "queryId"));
  }
  std::string command = text_field(data, "command");
  // The callback runs the statements the upload needs with transfer_files false, so a nested
  // UPLOAD answer is returned as data instead of uploaded again.
  if (command == "UPLOAD" && transfer_files) {
    TransferSettings settings;
    settings.extra_ca_file = ca_file_;
    settings.timeout = std::chrono::seconds(config_.request_timeout);
    return perform_upload(
        data, sql, [this](const std::string& again) { return run(again, false); }, settings);
  }
  // Raised whatever transfer_files says; with transfer_files false an UPLOAD answer instead falls
  // through and is returned.
  if (command == "DOWNLOAD") {
    throw SnowflakeError(answer.http_status, "",
                         "snowflake: downloads (GET) are not supported by this client; the server "
                         "asked for a DOWNLOAD that was not performed");
  }
  // Checked even though JSON was requested in two places, because the server's answer decides.
  if (text_field(data, "queryResultFormat") == "arrow") {
    throw SnowflakeError(answer.http_status, "",
                         "snowflake: the server answered in Arrow format, which this client cannot "
                         "read (query " +
                             text_field(data, "queryId") + ")");
  }
  logger()->debug("snowflake: statement done (query {})", text_field(data, "queryId"));
  return data;
}

// Results are discarded, but failures throw as in run().
void NativeSnowflakeConnection::execute_string(const std::string& statement) { run(statement); }

// Rows come first from the inline rowset and then from each chunk in list order, all decoded with
// the same column list.
QueryResult NativeSnowflakeConnection::query(const std::string& sql) {
  nlohmann::json data = run(sql);
  QueryResult result;
  result.query_id = text_field(data, "queryId");
  // A missing rowtype is passed as null, which parse_rowtype() then handles.
  std::vector<Column> columns =
      parse_rowtype(data.contains("rowtype") ? data["rowtype"] : nlohmann::json());
  for (const auto& column : columns) result.columns.push_back(column.name);
  if (data.contains("rowset") && data["rowset"].is_array()) {
    for (const auto& row : data["rowset"]) result.rows.push_back(decode_row(columns, row));
  }
  // The inline rows are already decoded, so the raw array is dropped before the chunk downloads.
  data.erase("rowset");
  if (data.contains("chunks") && data["chunks"].is_array()) {
    http::Headers chunk_headers;
    // Headers given by the server win. Otherwise a qrmk key becomes the customer-key encryption
    // headers, and with neither the chunks are fetched with no extra headers.
    if (data.contains("chunkHeaders") && data["chunkHeaders"].is_object()) {
      for (const auto& [name, value] : data["chunkHeaders"].items()) {
        if (value.is_string()) chunk_headers.emplace_back(name, value.get<std::string>());
      }
    } else if (!text_field(data, "qrmk").empty()) {
      chunk_headers = {{"x-amz-server-side-encryption-customer-algorithm", "AES256"},
                       {"x-amz-server-side-encryption-customer-key", text_field(data, "qrmk")}};
    }
    size_t index = 0;
    for (const auto& chunk : data["chunks"]) {
      http::Request request;
      request.url = text_field(chunk, "url");
      request.headers = chunk_headers;
      request.timeout = std::chrono::seconds(config_.request_timeout);
      request.extra_ca_file = ca_file_;
      // Chunk requests carry only the headers chosen above, never the session token, and get no
      // retry.
      http::Response response = http::perform(request, "snowflake");
      if (response.status != 200) {
        throw SnowflakeError(response.status, "",
                             "snowflake: download of result chunk " + std::to_string(index) +
                                 " from " + http::origin_of(request.url) + " failed: HTTP " +
                                 std::to_string(response.status));
      }
      try {
        // Appends to result.rows. The limit applies to the decoded chunk, and going over it is
        // reported the same way as an oversized HTTP body.
        decode_chunk(columns, response.body, result.rows, request.max_response_bytes);
      } catch (const ChunkTooLarge&) {
        // Bound as a body that the HTTP layer inflates itself would be.
        throw http::response_too_large("snowflake", request.url, request.max_response_bytes);
      }
      ++index;
    }
  }
  // Checked only when "returned" is an unsigned number: 1000 announced with 998 arriving throws,
  // and a missing count skips the check.
  if (data.contains("returned") && data["returned"].is_number_unsigned() &&
      data["returned"].get<std::uint64_t>() != result.rows.size()) {
    throw RuntimeError("snowflake: query " + result.query_id + " announced " +
                       data["returned"].dump() + " rows but " + std::to_string(result.rows.size()) +
                       " arrived");
  }
  logger()->debug("snowflake: query {} returned {} rows", result.query_id, result.rows.size());
  return result;
}

// Goes through send_with_session(), so a refused token is renewed once; the heartbeat itself is
// never resent for 429 or 5xx.
void NativeSnowflakeConnection::heartbeat() {
  Envelope answer = send_with_session("POST", "/session/heartbeat?" + request_ids(), "");
  if (!answer.success) {
    throw SnowflakeError(answer.http_status, answer.code,
                         "snowflake: heartbeat failed: " + answer.code + ": " + answer.message);
  }
}

// Uses current_token() without refreshing it and caps the wait at kAbortLimit. Every failure only
// logs, so the caller's own exception always comes through.
void NativeSnowflakeConnection::abort_statement(const std::string& request_id,
                                                const std::string& sql) noexcept {
  // The abort belongs to the cancelled work, so that work's cancellation must not stop it.
  CancellationScope uncancelled(nullptr);
  try {
    nlohmann::json body = {{"sqlText", sql}, {"requestId", request_id}};
    Envelope answer = send("POST", "/queries/v1/abort-request?" + request_ids(), body.dump(),
                           current_token(), kAbortLimit);
    if (answer.success) {
      logger()->info("snowflake: statement {} aborted", request_id);
    } else {
      logger()->warn("snowflake: aborting statement {} failed: {}: {}", request_id, answer.code,
                     answer.message);
    }
  } catch (const std::exception& e) {
    logger()->warn("snowflake: aborting statement {} failed: {}", request_id, e.what());
  } catch (...) {
    logger()->warn("snowflake: aborting statement {} failed", request_id);
  }
}

// Uses the login timeout as the limit; the destructor goes this way.
void NativeSnowflakeConnection::close() noexcept {
  close(std::chrono::seconds(config_.login_timeout));
}

void NativeSnowflakeConnection::close(std::chrono::seconds limit) noexcept {
  const std::chrono::seconds login_limit(config_.login_timeout);
  // The login timeout caps the limit when it is set. With login_timeout 60, a limit of 0 or 120
  // becomes 60 and 10 stays 10; with login_timeout 0 the limit passes through.
  if (login_limit.count() > 0 && (limit.count() <= 0 || limit > login_limit)) limit = login_limit;
  std::string token;
  std::string session;
  std::string master;
  {
    std::unique_lock lock(mutex_);
    // The exchange lets only the first close proceed; later calls, and a connection whose login
    // failed, return here.
    if (!open_.exchange(false)) return;
    try {
      // Past the master token's expiry no delete is sent, because the token cannot be renewed or
      // logged out.
      if (Clock::now() >= state_.master_expires_at) {
        logger()->debug("snowflake: the session has expired; nothing to close");
        token.clear();
      } else {
        // Renews a token that is due without ever logging in again, within the close limit.
        if (Clock::now() >= state_.renew_at) renew_locked(false, limit);
        token = state_.session_token;
      }
    } catch (const std::exception& e) {
      logger()->debug("snowflake: the session could not be renewed before closing: {}", e.what());
      // If renewal fails, the delete is still tried with the old token.
      token = state_.session_token;
    }
    session = state_.session_token;
    master = state_.master_token;
  }
  // Sent after the lock is released. The 390111 and 390112 codes are logged as a closed session
  // rather than as a failure.
  if (!token.empty()) {
    try {
      Envelope answer = send("POST", "/session?delete=true&" + request_ids(), "{}", token, limit);
      if (!answer.success && answer.code != "390111" && answer.code != "390112") {
        logger()->warn("snowflake: closing the session failed: {}: {}", answer.code,
                       answer.message);
      } else {
        logger()->debug("snowflake: session closed");
      }
    } catch (const std::exception& e) {
      logger()->warn("snowflake: closing the session failed: {}", e.what());
    }
  }
  // Both tokens are unmasked only after the delete, whether or not it succeeded.
  secrets::remove(session);
  secrets::remove(master);
}

// Replaces the wait between statement resends, which otherwise sleeps for real.
void NativeSnowflakeConnection::set_sleeper(
    std::function<void(std::chrono::milliseconds)> sleeper) {
  sleeper_ = std::move(sleeper);
}

}  // namespace qsa::snowflake
