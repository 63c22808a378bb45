#pragma once

// A stand-in for a Snowflake account on loopback HTTPS: logins (password, key-pair JWT, OAuth),
// statements run on SQLite, chunked results, polling, session expiry and renewal, heartbeat,
// close, PUT answers, and the Cortex Analyst endpoint answering from a script. It records every
// request for the tests.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "support/loopback_server.h"
#include "warehouse/stage_answer.h"

struct sqlite3;

namespace qsa::testing {

// `text` compressed in the gzip format, as result chunks are served.
std::string gzip(const std::string& text);

struct WarehouseOptions {
  std::string cert_file;
  std::string key_file;
  // When non-empty, a login's ACCOUNT_NAME must equal it (any case).
  std::string account;
  // SQLite database file; ":memory:" for a private in-memory one.
  std::string database_file = ":memory:";
  // Where PUT answers point their LOCAL_FS stage.
  std::string stage_dir = "/tmp";
  // Lives of session and master tokens, announced at login and renewal and enforced by the clock.
  std::chrono::seconds session_validity{3600};
  std::chrono::seconds master_validity{14400};
  // How long an idle connection is kept open for further requests; zero: one request per
  // connection.
  std::chrono::seconds keep_alive{0};
};

struct WarehouseUser {
  std::string name;
  std::string password;    // empty: password login refused
  std::string public_key;  // PEM SubjectPublicKeyInfo; empty: key-pair login refused
};

// One scripted Cortex Analyst answer.
struct CortexReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  // Waits this long before answering; stop() cuts the wait short (a long delay stands for an
  // endpoint that accepts the request and never answers).
  std::chrono::milliseconds delay{0};
};

// An abort request: the requestId of the statement it stops and the SQL text it names.
struct RecordedAbort {
  std::string request_id;
  std::string sql;
};

struct RecordedRequest {
  std::string method;
  std::string path;
  httplib::Params params;
  httplib::Headers headers;
  std::string body;
  // "address:port" of the client's end: one per connection.
  std::string connection;
};

class WarehouseStandIn {
 public:
  explicit WarehouseStandIn(WarehouseOptions options);
  ~WarehouseStandIn();
  WarehouseStandIn(const WarehouseStandIn&) = delete;
  WarehouseStandIn& operator=(const WarehouseStandIn&) = delete;

  // Starts serving on 127.0.0.1:`port` (0: any). Throws std::runtime_error.
  void start(int port = 0);
  void stop();
  std::string base_url() const;
  // "127.0.0.1:<port>", the account host a client is pointed at.
  std::string host() const;

  void add_user(WarehouseUser user);
  void add_oauth_token(const std::string& token, const std::string& user);
  // Runs SQL on the database (fixtures). Throws std::runtime_error with SQLite's message.
  void execute(const std::string& sql);

  // Results with more than `inline_rows` rows send the rest in chunks of `chunk_rows` rows,
  // gzip-compressed (without Content-Encoding) when `gzip`.
  void set_chunking(size_t inline_rows, size_t chunk_rows, bool gzip);
  // The next statements answer "in progress" (333333) `polls` times before their result.
  void set_in_progress_polls(int polls);
  // Every current session token answers 390112 from now on (until renewed).
  void expire_session_tokens();
  // Renewals answer 390114 from now on, forcing a new login.
  void expire_master_tokens();
  // While `stalled`, requests to `path` (such as "/session/v1/login-request" or "/session") are
  // recorded and then get no answer until stop(), as from a service that accepts a request and
  // never answers.
  void set_stalled(const std::string& path, bool stalled);
  // While set, statements never finish: a statement's request (or, when it is answered "in
  // progress", its last poll) waits until an abort request names its requestId, and is then
  // answered 000604 "SQL execution canceled"; stop() ends the wait too.
  void set_statements_running(bool running);
  // When false, PUT and GET answer as if the server had moved the file itself (plain success)
  // instead of asking the client to upload.
  void set_put_as_upload(bool upload);
  // Where PUT answers send the client's uploads (LOCAL_FS under WarehouseOptions::stage_dir unless
  // set).
  void set_stage(StageSettings settings);
  // Results claim the Arrow format (with an empty Arrow rowset), as a server that ignored the
  // request for JSON would.
  void set_arrow_results(bool arrow);
  // Shifts the clock used to check JWT times.
  void set_jwt_clock_skew(std::chrono::seconds skew);
  // Refused logins quote the whole request body in their message, as some servers and proxies
  // do with a request they refuse.
  void set_login_refusals_echo(bool echo);
  // Makes each statement wait before answering (to overlap concurrent statements).
  void set_statement_delay(std::chrono::milliseconds delay);
  // The next `count` statement requests are answered with `status` and `body` (text/plain)
  // instead of being run; status 0 cuts the answer off after `body`.
  void fail_next_statements(int count, int status, std::string body);

  // Every answer to a statement or a result poll passes through `rewrite` before it is sent
  // (answers that point a client where it must not go).
  void set_answer_rewrite(std::function<void(nlohmann::json& answer)> rewrite);
  // Serves `body` as a result chunk, behind the same check of the chunk headers; returns its URL.
  std::string add_chunk(std::string body);

  // Cortex Analyst: answers for a question (exact match on the last user text) take precedence;
  // otherwise queued replies are used in order; with neither, HTTP 500.
  void push_cortex_reply(CortexReply reply);
  void set_cortex_reply_for(const std::string& question, CortexReply reply);
  // Runs `action` on the server's thread when a Cortex Analyst request arrives, before its token
  // is checked: to change the session between a call taking its token and its request arriving.
  // An empty function removes it.
  void on_cortex_request(std::function<void()> action);

  std::vector<RecordedRequest> requests() const;
  // Requests whose path equals `path`.
  int count(const std::string& path) const;
  // SQL texts received, in order.
  std::vector<std::string> statements() const;
  // Sessions logged in and not closed.
  int open_sessions() const;
  // Distinct client connections that requests arrived on.
  int connections() const;
  // The operands of the last PUT statement, as the server reads them (file URL, stage).
  std::vector<std::string> last_put_operands() const;
  // Abort requests received, in order.
  std::vector<RecordedAbort> aborts() const;

 private:
  struct Session {
    std::string id;
    std::string user;
    std::string token;
    std::string master_token;
    bool expired = false;
    bool master_expired = false;
    bool stale = false;  // replaced by a renewal; answers as expired
    std::chrono::steady_clock::time_point expires_at;
    std::chrono::steady_clock::time_point master_expires_at;
  };
  struct Result {
    nlohmann::json data;
    int polls_left = 0;
    std::string request_id;  // of the statement request
  };

  void routes();
  void record(const httplib::Request& req);
  void login(const httplib::Request& req, httplib::Response& res);
  void query(const httplib::Request& req, httplib::Response& res);
  void query_result(const httplib::Request& req, httplib::Response& res);
  void renew(const httplib::Request& req, httplib::Response& res);
  void heartbeat(const httplib::Request& req, httplib::Response& res);
  void close_session(const httplib::Request& req, httplib::Response& res);
  void chunk(const httplib::Request& req, httplib::Response& res);
  void cortex(const httplib::Request& req, httplib::Response& res);
  void rewrite_answer(httplib::Response& res);
  void abort(const httplib::Request& req, httplib::Response& res);
  // With mutex_ held through `lock`: waits until an abort names `request_id` or stop(), then
  // answers that the statement was canceled.
  void run_until_aborted(std::unique_lock<std::mutex>& lock, const std::string& request_id,
                         const std::string& query_id, httplib::Response& res);
  // The session of the request's token; answers the failure itself and returns null.
  Session* authorize(const httplib::Request& req, httplib::Response& res);
  // The answer data of a statement run on the database; null with `ok` false and SQLite's message
  // in `error` when it fails.
  nlohmann::json run_sql(const std::string& sql, bool& ok, std::string& error);
  // Puts the first rows of `wire` into the data's rowset and the rest into chunks served at
  // /chunks/<id>.
  void page(std::vector<nlohmann::json> wire, nlohmann::json& data);
  nlohmann::json put_answer(const std::string& sql, const std::string& query_id);
  bool verify_jwt(const std::string& jwt, const std::string& account, const WarehouseUser& user,
                  std::string& problem) const;

  WarehouseOptions options_;
  qsa::testing::LoopbackServer server_;
  mutable std::mutex mutex_;
  // Woken by stop() and by abort requests.
  std::condition_variable stopping_cv_;
  bool stopping_ = false;
  sqlite3* db_ = nullptr;
  std::mutex db_mutex_;
  std::map<std::string, WarehouseUser> users_;
  std::map<std::string, std::string> oauth_tokens_;
  std::map<std::string, Session> sessions_;  // by session token
  std::map<std::string, Result> results_;    // by query id
  std::map<std::string, std::string> chunks_;
  std::deque<CortexReply> cortex_queue_;
  std::map<std::string, CortexReply> cortex_by_question_;
  std::function<void()> on_cortex_request_;
  std::vector<RecordedRequest> requests_;
  std::vector<std::string> statements_;
  std::vector<std::string> last_put_;
  std::set<std::string> stalled_paths_;
  bool statements_running_ = false;
  std::set<std::string> aborted_;  // requestIds named by abort requests
  std::vector<RecordedAbort> aborts_;
  size_t inline_rows_ = 1000;
  size_t chunk_rows_ = 1000;
  bool gzip_ = true;
  bool put_as_upload_ = true;
  StageSettings stage_;
  bool arrow_ = false;
  int in_progress_polls_ = 0;
  std::chrono::seconds jwt_skew_{0};
  bool echo_refused_logins_ = false;
  std::chrono::milliseconds statement_delay_{0};
  int failing_statements_ = 0;
  int failing_status_ = 0;
  std::string failing_body_;
  std::function<void(nlohmann::json&)> rewrite_;
  std::string chunk_key_;
  long counter_ = 0;
};

}  // namespace qsa::testing
