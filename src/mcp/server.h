#pragma once

// A small Model Context Protocol server over stdio: newline-delimited JSON-RPC 2.0, the
// initialize handshake with version negotiation, ping, tools/list and tools/call, cancellation,
// and a lifespan hook whose value reaches every tool call. Each tool call runs on a thread of its
// own with a qsa::Cancellation installed (qsa::current_cancellation()), which
// notifications/cancelled and the end of the run set. Only protocol messages go to the output;
// logs go to stderr through qsa::log.

#include <any>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qsa::mcp {

// The framework's own version, reported as serverInfo.version.
inline constexpr std::string_view kFrameworkVersion = "1.0.0";
// The protocol version answered when the client asks for one this server does not speak.
inline constexpr std::string_view kLatestProtocolVersion = "2025-11-25";
// The one protocol version that allows JSON-RPC batches.
inline constexpr std::string_view kBatchProtocolVersion = "2025-03-26";
// The longest message line read; a longer one is refused with an error and skipped.
inline constexpr std::size_t kMaxMessageBytes = std::size_t{64} << 20;

// JSON-RPC error codes.
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;

// The protocol versions this server speaks, oldest first.
const std::vector<std::string>& supported_protocol_versions();

// What the framework knows about the request a tool call belongs to.
struct RequestContext {
  // The JSON-RPC id of the tools/call request.
  nlohmann::json request_id;
  // The value that the server's lifespan offered for this run (empty without a lifespan).
  std::any lifespan_context;
};

// The context handed to every tool call, next to its arguments.
struct Context {
  RequestContext request_context;
};

// One visible parameter of a tool: its name and the JSON Schema of its value. Every parameter
// is required.
struct ToolParameter {
  std::string name;
  nlohmann::ordered_json schema;
};

// A tool's function: gets the arguments (checked against the parameters) and the context, and
// returns the result object. Whatever it throws becomes the error result of that call, its text
// masked (qsa::secrets) and its control characters escaped. It runs with the call's cancellation
// installed; once that is set, its answer is not sent.
using ToolHandler =
    std::function<nlohmann::ordered_json(const nlohmann::json& arguments, Context& ctx)>;

struct Tool {
  std::string name;
  std::string description;
  std::vector<ToolParameter> parameters;
  ToolHandler handler;

  // The inputSchema of tools/list: an object schema with a titled property per parameter, all
  // required, titled "<name>Arguments".
  nlohmann::ordered_json input_schema() const;
};

class Server;

// A lifespan entered when the server starts: value() is offered to every tool call; exit() is
// called once when the run ends, with the failure that ended it (null for a normal end). exit()
// may throw; the run then ends with that error.
class LifespanScope {
 public:
  virtual ~LifespanScope() = default;
  virtual std::any value() const = 0;
  virtual void exit(std::exception_ptr failure) = 0;
};

// Enters a lifespan for a run of `app`. May throw: the server then does not serve.
using Lifespan = std::function<std::unique_ptr<LifespanScope>(Server& app)>;

class Server {
 public:
  // A server named `name` with an optional lifespan hook.
  explicit Server(std::string name, Lifespan lifespan = nullptr);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  const std::string& name() const { return name_; }

  // Registers a tool. Throws qsa::InvalidArgument for an empty or duplicate name or a missing
  // handler.
  void add_tool(Tool tool);
  // The registered tools, in registration order.
  const std::vector<Tool>& tools() const { return tools_; }

  // Serves on standard input and output until input ends or stop() is called; see run(int, int).
  void run();

  // Enters the lifespan, then serves messages read from `in_fd` and answers on `out_fd` until
  // end of input or stop(). Tool calls run on threads of their own, so ping and other requests
  // are answered while a call works; at the end the run cancels every call in flight (they send
  // no answer), waits for them to return, then leaves the lifespan. The lifespan is entered with
  // a qsa::Cancellation installed that stop() and the end of input set: a start that it stops
  // (qsa::Cancelled) ends the run at once, with nothing served and nothing to leave. Throws what
  // entering or leaving the lifespan throws otherwise; a failing message never ends the run. No
  // banner is written; SIGPIPE is ignored from here on so that a closed output ends writes, not
  // the process.
  void run(int in_fd, int out_fd);

  // Makes the current run() (or, when none runs, the next one) stop reading, cancel the calls in
  // flight and return once they have returned. Thread-safe and async-signal-safe.
  void stop();

 private:
  struct Call;
  struct Batch;
  struct Session;

  // The lifespan's scope, or null when stop() or the end of `in_fd` cancelled its start.
  std::unique_ptr<LifespanScope> enter_lifespan(int in_fd);
  void serve(int in_fd, Session& session);
  void dispatch_line(std::string_view line, Session& session);
  void dispatch_batch(const nlohmann::json& batch, Session& session);
  std::optional<nlohmann::ordered_json> handle_message(const nlohmann::json& message,
                                                       Session& session,
                                                       const std::shared_ptr<Batch>& batch);
  std::optional<nlohmann::ordered_json> handle_request(const nlohmann::json& message,
                                                       Session& session,
                                                       const std::shared_ptr<Batch>& batch);
  void handle_notification(const nlohmann::json& message, Session& session);
  // Adds an answer (or none) to a batch; the last one to settle writes the batch's answers.
  void settle(Session& session, Batch& batch, std::optional<nlohmann::ordered_json> answer);
  void cancel_calls(Session& session);
  nlohmann::ordered_json initialize(const nlohmann::json& params, Session& session);
  nlohmann::ordered_json list_tools() const;
  // Runs the tool and renders its result or its failure as a CallToolResult.
  nlohmann::ordered_json call_tool(const Tool& tool, const nlohmann::json& arguments,
                                   const nlohmann::json& id, const Session& session) const;
  void start_call(const Tool& tool, nlohmann::json arguments, const nlohmann::json& id,
                  Session& session, const std::shared_ptr<Batch>& batch);
  void write(Session& session, const nlohmann::ordered_json& message);

  std::string name_;
  Lifespan lifespan_;
  std::vector<Tool> tools_;
  std::mutex stop_mutex_;
  int stop_pipe_[2] = {-1, -1};
};

// The error answer of a request; without "id" when `id` is null (the request's id is unknown).
nlohmann::ordered_json error_response(const nlohmann::json& id, int code,
                                      const std::string& message);

// `text` with every control character but tab, line feed and carriage return written as \xHH,
// so that none of it (a NUL included) is lost or cut short on its way to the client.
std::string escape_controls(std::string_view text);

}  // namespace qsa::mcp
