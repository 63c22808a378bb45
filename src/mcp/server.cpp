#include "mcp/server.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <utility>

#include "common/cancel.h"
#include "common/errors.h"
#include "common/log.h"
#include "common/secrets.h"

namespace qsa::mcp {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

spdlog::logger& mcp_log() {
  static const std::shared_ptr<spdlog::logger> logger = log::named("mcp");
  return *logger;
}

// Structured content exists from this protocol version on.
constexpr std::string_view kStructuredContentVersion = "2025-06-18";

std::string json_type_name(const json& value) {
  if (value.is_number_integer()) return "integer";
  if (value.is_number()) return "number";
  return value.type_name();
}

// Checks `value` against the subset of JSON Schema that tool parameters use: "type" (one name)
// and, for arrays, "items". Appends a problem text per mismatch.
void check_schema(const ordered_json& schema, const json& value, const std::string& where,
                  std::vector<std::string>& problems) {
  auto type = schema.find("type");
  if (type == schema.end() || !type->is_string()) return;
  const std::string expected = type->get<std::string>();
  bool ok = true;
  if (expected == "string") {
    ok = value.is_string();
  } else if (expected == "integer") {
    ok = value.is_number_integer();
  } else if (expected == "number") {
    ok = value.is_number();
  } else if (expected == "boolean") {
    ok = value.is_boolean();
  } else if (expected == "object") {
    ok = value.is_object();
  } else if (expected == "null") {
    ok = value.is_null();
  } else if (expected == "array") {
    ok = value.is_array();
    auto items = schema.find("items");
    if (ok && items != schema.end() && items->is_object()) {
      for (std::size_t i = 0; i < value.size(); ++i)
        check_schema(*items, value[i], where + "." + std::to_string(i), problems);
    }
  }
  if (!ok) problems.push_back(where + ": expected " + expected + ", got " + json_type_name(value));
}

std::string title_of(const std::string& name) {
  std::string title;
  bool start = true;
  for (char c : name) {
    if (c == '_') {
      title += ' ';
      start = true;
    } else {
      title += start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      start = false;
    }
  }
  return title;
}

// Copying or printing a JSON value recurses once per nesting level, so a message nested deeper
// than this is refused before it is parsed; no MCP message comes near it.
constexpr int kMaxNesting = 512;

// The deepest nesting of arrays and objects in `text`, brackets inside strings not counted.
int nesting_depth(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

bool valid_id(const json& id) { return id.is_string() || id.is_number_integer(); }

// The UTF-16 unit of the four hex digits at `at`, or -1 when there are not four.
int escaped_unit(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return -1;
  unsigned unit = 0;
  const char* first = text.data() + at;
  auto [end, error] = std::from_chars(first, first + 4, unit, 16);
  return error == std::errc() && end == first + 4 ? static_cast<int>(unit) : -1;
}

// `text` with every escape of an unpaired surrogate (a high one not directly followed by an
// escaped low one, or a low one on its own) written as \uFFFD, as common JSON readers take it;
// nullopt when there is none. JavaScript clients send such escapes when a string is cut inside a
// pair, and the parser refuses them.
std::optional<std::string> replace_unpaired_surrogates(std::string_view text) {
  std::optional<std::string> out;
  std::size_t copied = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      in_string = !in_string;
      continue;
    }
    if (!in_string || text[i] != '\\' || i + 1 == text.size()) continue;
    if (text[i + 1] != 'u') {
      ++i;  // an escaped quote or backslash stands for itself
      continue;
    }
    const int unit = escaped_unit(text, i + 2);
    if (unit < 0) {
      ++i;  // not an escape the parser takes; it says so
      continue;
    }
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high && text.substr(i + 6, 2) == "\\u") {
      const int next = escaped_unit(text, i + 8);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        i += 11;
        continue;
      }
    }
    if (high || low) {
      if (!out) out.emplace();
      out->append(text.substr(copied, i - copied)).append("\\uFFFD");
      copied = i + 6;
    }
    i += 5;
  }
  if (out) out->append(text.substr(copied));
  return out;
}

// The id of a message that the parser refused, where it can be read for certain: the text is one
// object whose members are well delimited (what is wrong lies inside their values), exactly one
// member is "id", and its value is a string or an integer. Null otherwise.
json readable_id(std::string_view text) {
  std::size_t i = 0;
  auto skip_space = [&] {
    while (i < text.size() &&
           (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
      ++i;
  };
  // Past the string that starts at i; false when it does not end.
  auto skip_string = [&] {
    for (++i; i < text.size(); ++i) {
      if (text[i] == '\\') {
        ++i;
      } else if (text[i] == '"') {
        ++i;
        return true;
      }
    }
    return false;
  };
  // Past the value that starts at i: a string, an array or object whose brackets pair up, or any
  // other run of characters up to the next delimiter.
  auto skip_value = [&] {
    if (i == text.size()) return false;
    if (text[i] == '"') return skip_string();
    if (text[i] != '{' && text[i] != '[') {
      const std::size_t start = i;
      while (i < text.size() &&
             std::string_view(" \t\r\n,:{}[]\"").find(text[i]) == std::string_view::npos)
        ++i;
      return i > start;
    }
    std::string open;  // a stack, not recursion: the nesting may be deep
    while (i < text.size()) {
      const char c = text[i];
      if (c == '"') {
        if (!skip_string()) return false;
        continue;
      }
      ++i;
      if (c == '{' || c == '[') {
        open += c;
      } else if (c == '}' || c == ']') {
        if (open.back() != (c == '}' ? '{' : '[')) return false;
        open.pop_back();
        if (open.empty()) return true;
      }
    }
    return false;
  };

  skip_space();
  if (i == text.size() || text[i] != '{') return nullptr;
  ++i;
  json id;
  bool found = false;
  for (;;) {
    skip_space();
    const std::size_t key_start = i;
    if (i == text.size() || text[i] != '"' || !skip_string()) return nullptr;
    const json key = json::parse(text.substr(key_start, i - key_start), nullptr, false);
    skip_space();
    if (i == text.size() || text[i] != ':') return nullptr;
    ++i;
    skip_space();
    const std::size_t value_start = i;
    if (!skip_value()) return nullptr;
    if (key.is_string() && key.get_ref<const std::string&>() == "id") {
      if (found) return nullptr;
      found = true;
      id = json::parse(text.substr(value_start, i - value_start), nullptr, false);
    }
    skip_space();
    if (i < text.size() && text[i] == ',') {
      ++i;
      continue;
    }
    if (i == text.size() || text[i] != '}') return nullptr;
    ++i;
    break;
  }
  skip_space();
  if (i != text.size() || !found || id.is_discarded() || !valid_id(id)) return nullptr;
  return id;
}

ordered_json success_response(const json& id, ordered_json result) {
  ordered_json out;
  out["jsonrpc"] = "2.0";
  out["id"] = id;
  out["result"] = std::move(result);
  return out;
}

}  // namespace

const std::vector<std::string>& supported_protocol_versions() {
  static const std::vector<std::string> versions = {"2024-11-05", "2025-03-26", "2025-06-18",
                                                    "2025-11-25"};
  return versions;
}

ordered_json error_response(const json& id, int code, const std::string& message) {
  ordered_json out;
  out["jsonrpc"] = "2.0";
  if (!id.is_null()) out["id"] = id;
  out["error"] = ordered_json{{"code", code}, {"message", message}};
  return out;
}

std::string escape_controls(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7F) {
      out += "\\x";
      out += hex[byte >> 4];
      out += hex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

ordered_json Tool::input_schema() const {
  ordered_json properties = ordered_json::object();
  ordered_json required = ordered_json::array();
  for (const auto& parameter : parameters) {
    ordered_json property;
    property["title"] = title_of(parameter.name);
    for (const auto& [key, value] : parameter.schema.items()) property[key] = value;
    properties[parameter.name] = std::move(property);
    required.push_back(parameter.name);
  }
  ordered_json schema;
  schema["properties"] = std::move(properties);
  schema["required"] = std::move(required);
  schema["title"] = name + "Arguments";
  schema["type"] = "object";
  return schema;
}

// One tool call in flight.
struct Server::Call {
  std::thread thread;
  Cancellation cancellation;
  std::atomic<bool> done{false};
};

// The answers of one batch, written together once every element has been handled.
struct Server::Batch {
  std::mutex mutex;
  ordered_json answers = ordered_json::array();
  // Calls still running, plus one for the reader until it has gone through the batch.
  int pending = 1;
};

// The state of one run: the output, the negotiated version and the calls in flight.
struct Server::Session {
  int out_fd = -1;
  std::mutex write_mutex;
  bool initialized = false;
  std::string protocol_version;
  std::any lifespan_value;
  std::mutex calls_mutex;
  std::condition_variable calls_done;
  // By the id's JSON text, so that 7 and "7" are different requests.
  std::map<std::string, std::shared_ptr<Call>> in_flight;
  std::vector<std::shared_ptr<Call>> threads;
};

Server::Server(std::string name, Lifespan lifespan)
    : name_(std::move(name)), lifespan_(std::move(lifespan)) {
  if (pipe(stop_pipe_) != 0)
    throw RuntimeError("mcp: cannot create a pipe: " + std::string(std::strerror(errno)));
  fcntl(stop_pipe_[0], F_SETFL, O_NONBLOCK);
  fcntl(stop_pipe_[1], F_SETFL, O_NONBLOCK);
}

Server::~Server() {
  close(stop_pipe_[0]);
  close(stop_pipe_[1]);
}

void Server::add_tool(Tool tool) {
  if (tool.name.empty()) throw InvalidArgument("mcp: a tool needs a name");
  if (!tool.handler) throw InvalidArgument("mcp: tool \"" + tool.name + "\" has no function");
  for (const auto& existing : tools_)
    if (existing.name == tool.name)
      throw InvalidArgument("mcp: tool \"" + tool.name + "\" is already registered");
  tools_.push_back(std::move(tool));
}

void Server::stop() {
  char byte = 1;
  // A full pipe already holds a stop request, so a failed write loses nothing.
  [[maybe_unused]] auto written = ::write(stop_pipe_[1], &byte, 1);
}

void Server::run() { run(STDIN_FILENO, STDOUT_FILENO); }

void Server::run(int in_fd, int out_fd) {
  std::signal(SIGPIPE, SIG_IGN);
  Session session;
  session.out_fd = out_fd;
  std::unique_ptr<LifespanScope> scope;
  if (lifespan_) {
    scope = enter_lifespan(in_fd);
    if (!scope) return;
    session.lifespan_value = scope->value();
  }
  std::exception_ptr failure;
  try {
    serve(in_fd, session);
  } catch (...) {
    failure = std::current_exception();
  }
  cancel_calls(session);
  {
    std::unique_lock lock(session.calls_mutex);
    session.calls_done.wait(lock, [&] { return session.in_flight.empty(); });
  }
  for (auto& call : session.threads)
    if (call->thread.joinable()) call->thread.join();
  char drain[64];
  while (::read(stop_pipe_[0], drain, sizeof drain) > 0) {
  }
  if (scope) scope->exit(failure);
  if (failure) std::rethrow_exception(failure);
}

std::unique_ptr<LifespanScope> Server::enter_lifespan(int in_fd) {
  // A start that waits on a service (a login) must not outlast the client: the end of input and
  // stop() cancel it as they cancel calls. The input is only watched for its end (a hang-up),
  // never read, so requests that arrived meanwhile are still served once the start is done.
  int wake[2];
  if (pipe2(wake, O_CLOEXEC) != 0)
    throw RuntimeError("mcp: cannot create a pipe: " + std::string(std::strerror(errno)));
  Cancellation starting;
  std::string why;
  std::thread watcher([&] {
    pollfd fds[3] = {{in_fd, POLLRDHUP, 0}, {stop_pipe_[0], POLLIN, 0}, {wake[0], POLLIN, 0}};
    for (;;) {
      if (::poll(fds, 3, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[2].revents != 0) return;
      if (fds[1].revents != 0 || (fds[0].revents & (POLLHUP | POLLRDHUP)) != 0) {
        why = fds[1].revents != 0 ? "stop requested" : "input ended";
        starting.cancel();
        return;
      }
      // An error on the input is for serve() to report.
      if (fds[0].revents != 0) fds[0].fd = -1;
    }
  });
  std::unique_ptr<LifespanScope> scope;
  std::exception_ptr failure;
  try {
    CancellationScope installed(&starting);
    scope = lifespan_(*this);
  } catch (const Cancelled&) {
    if (!starting.cancelled()) failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  char byte = 1;
  [[maybe_unused]] auto written = ::write(wake[1], &byte, 1);
  watcher.join();
  ::close(wake[0]);
  ::close(wake[1]);
  if (failure) std::rethrow_exception(failure);
  if (!scope) {
    mcp_log().info("start abandoned ({}): not serving", why);
    // The stop request is spent on this run.
    char drain[64];
    while (::read(stop_pipe_[0], drain, sizeof drain) > 0) {
    }
  }
  return scope;
}

void Server::cancel_calls(Session& session) {
  std::lock_guard lock(session.calls_mutex);
  if (session.in_flight.empty()) return;
  mcp_log().info("cancelling {} call(s) in flight", session.in_flight.size());
  for (auto& [id, call] : session.in_flight) call->cancellation.cancel();
}

void Server::serve(int in_fd, Session& session) {
  std::string buffer;
  // Where the search for the next line end resumes: the bytes before it hold none, so a long line
  // that arrives in many pieces is scanned once, not once per piece.
  std::size_t scanned = 0;
  // Set while the rest of an over-long line is skipped.
  bool skipping = false;
  auto refuse_long_line = [&] {
    mcp_log().warn("refused a message of more than {} bytes", kMaxMessageBytes);
    write(session, error_response(nullptr, kInvalidRequest,
                                  "Invalid Request: the message is longer than " +
                                      std::to_string(kMaxMessageBytes) + " bytes"));
  };
  char chunk[65536];
  for (;;) {
    pollfd fds[2] = {{in_fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    int ready = ::poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw RuntimeError("mcp: cannot wait for input: " + std::string(std::strerror(errno)));
    }
    if (fds[1].revents != 0) {
      mcp_log().info("stop requested");
      return;
    }
    ssize_t n = ::read(in_fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      throw RuntimeError("mcp: cannot read input: " + std::string(std::strerror(errno)));
    }
    if (n == 0) break;
    std::string_view piece(chunk, static_cast<std::size_t>(n));
    if (skipping) {
      auto newline = piece.find('\n');
      if (newline == std::string_view::npos) continue;
      piece.remove_prefix(newline + 1);
      skipping = false;
    }
    buffer.append(piece);
    std::size_t start = 0;
    for (std::size_t end; (end = buffer.find('\n', scanned)) != std::string::npos;
         start = scanned = end + 1) {
      if (end - start > kMaxMessageBytes)
        refuse_long_line();
      else
        dispatch_line(std::string_view(buffer).substr(start, end - start), session);
    }
    buffer.erase(0, start);
    scanned = buffer.size();
    if (buffer.size() > kMaxMessageBytes) {
      refuse_long_line();
      buffer.clear();
      buffer.shrink_to_fit();
      scanned = 0;
      skipping = true;
    }
  }
  if (!buffer.empty()) dispatch_line(buffer, session);
  mcp_log().info("input ended");
}

void Server::dispatch_line(std::string_view line, Session& session) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.find_first_not_of(" \t\r") == std::string_view::npos) return;
  std::optional<std::string> rewritten;
  try {
    rewritten = replace_unpaired_surrogates(line);
    if (rewritten) line = *rewritten;
    if (nesting_depth(line) > kMaxNesting) {
      mcp_log().warn("unreadable message: nested deeper than {} levels", kMaxNesting);
      write(session, error_response(readable_id(line), kParseError, "Parse error"));
      return;
    }
    json message = json::parse(line);
    if (message.is_array()) {
      dispatch_batch(message, session);
      return;
    }
    if (auto answer = handle_message(message, session, nullptr)) write(session, *answer);
  } catch (const json::parse_error& e) {
    mcp_log().warn("unreadable message: {}", e.what());
    write(session, error_response(readable_id(line), kParseError, "Parse error"));
  } catch (const std::exception& e) {
    mcp_log().error("failed to handle a message: {}", e.what());
  } catch (...) {
    mcp_log().error("failed to handle a message");
  }
}

void Server::dispatch_batch(const json& messages, Session& session) {
  if (!session.initialized || session.protocol_version != kBatchProtocolVersion) {
    write(session, error_response(nullptr, kInvalidRequest,
                                  "Invalid Request: batches are accepted only in protocol "
                                  "version " +
                                      std::string(kBatchProtocolVersion)));
    return;
  }
  if (messages.empty()) {
    write(session, error_response(nullptr, kInvalidRequest, "Invalid Request: empty batch"));
    return;
  }
  // The batch's tool calls run on threads of their own like any other, so that the reader goes
  // on (and can take a cancellation of one of them); the answers leave together.
  auto batch = std::make_shared<Batch>();
  for (const auto& element : messages) {
    std::optional<ordered_json> answer;
    if (element.is_object() && element.value("method", json()) == "initialize") {
      auto id = element.find("id");
      if (id != element.end())
        answer = error_response(valid_id(*id) ? *id : json(nullptr), kInvalidRequest,
                                "Invalid Request: initialize must not be part of a batch");
    } else {
      answer = handle_message(element, session, batch);
    }
    if (answer) {
      std::lock_guard lock(batch->mutex);
      batch->answers.push_back(std::move(*answer));
    }
  }
  settle(session, *batch, std::nullopt);
}

void Server::settle(Session& session, Batch& batch, std::optional<ordered_json> answer) {
  ordered_json answers;
  {
    std::lock_guard lock(batch.mutex);
    if (answer) batch.answers.push_back(std::move(*answer));
    if (--batch.pending != 0 || batch.answers.empty()) return;
    answers = std::move(batch.answers);
  }
  write(session, answers);
}

std::optional<ordered_json> Server::handle_message(const json& message, Session& session,
                                                   const std::shared_ptr<Batch>& batch) {
  if (!message.is_object())
    return error_response(nullptr, kInvalidRequest, "Invalid Request: not an object");
  auto id = message.find("id");
  auto method = message.find("method");
  if (method == message.end() && (message.contains("result") || message.contains("error"))) {
    // A response; this server sends no requests, so there is nothing to match it with.
    return std::nullopt;
  }
  auto version = message.find("jsonrpc");
  auto params = message.find("params");
  std::string problem;
  if (version == message.end() || *version != "2.0")
    problem = "jsonrpc must be \"2.0\"";
  else if (method == message.end() || !method->is_string())
    problem = "method must be a string";
  else if (params != message.end() && !params->is_object() && !params->is_array())
    problem = "params must be an object or an array";
  if (id == message.end() && method != message.end()) {
    // A notification is never answered, not even a malformed one.
    if (!problem.empty()) {
      mcp_log().warn("ignored a malformed notification: {}", problem);
      return std::nullopt;
    }
    handle_notification(message, session);
    return std::nullopt;
  }
  json reply_id = (id != message.end() && valid_id(*id)) ? *id : json(nullptr);
  if (!problem.empty())
    return error_response(reply_id, kInvalidRequest, "Invalid Request: " + problem);
  if (!valid_id(*id))
    return error_response(nullptr, kInvalidRequest,
                          "Invalid Request: id must be a string or an integer");
  try {
    return handle_request(message, session, batch);
  } catch (const std::exception& e) {
    mcp_log().error("{} failed: {}", method->get<std::string>(), e.what());
    return error_response(*id, kInternalError, "Internal error");
  } catch (...) {
    mcp_log().error("{} failed", method->get<std::string>());
    return error_response(*id, kInternalError, "Internal error");
  }
}

void Server::handle_notification(const json& message, Session& session) {
  const std::string method = message["method"].get<std::string>();
  if (method == "notifications/cancelled") {
    auto params = message.find("params");
    if (params == message.end() || !params->is_object()) return;
    auto request_id = params->find("requestId");
    if (request_id == params->end() || !valid_id(*request_id)) return;
    std::lock_guard lock(session.calls_mutex);
    auto call = session.in_flight.find(request_id->dump());
    if (call != session.in_flight.end()) {
      call->second->cancellation.cancel();
      mcp_log().info("request {} cancelled; its answer will not be sent", request_id->dump());
    }
    return;
  }
  mcp_log().debug("notification {}", escape_controls(method));
}

std::optional<ordered_json> Server::handle_request(const json& message, Session& session,
                                                   const std::shared_ptr<Batch>& batch) {
  const json& id = message["id"];
  const std::string method = message["method"].get<std::string>();
  const json params = message.contains("params") ? message["params"] : json::object();
  if (method == "ping") return success_response(id, ordered_json::object());
  if (method == "initialize") {
    if (session.initialized)
      return error_response(id, kInvalidRequest, "Invalid Request: already initialized");
    auto version = params.is_object() ? params.find("protocolVersion") : params.end();
    if (!params.is_object() || version == params.end() || !version->is_string())
      return error_response(id, kInvalidParams, "Invalid params: protocolVersion is required");
    return success_response(id, initialize(params, session));
  }
  if (method != "tools/list" && method != "tools/call")
    return error_response(id, kMethodNotFound, "Method not found: " + escape_controls(method));
  if (!session.initialized)
    return error_response(id, kInvalidRequest, "Invalid Request: the server is not initialized");
  if (method == "tools/list") {
    // The list is one page, so no cursor was ever handed out.
    if (auto cursor = params.is_object() ? params.find("cursor") : params.end();
        cursor != params.end() && !cursor->is_null())
      return error_response(id, kInvalidParams, "Invalid params: unknown cursor");
    return success_response(id, list_tools());
  }

  if (!params.is_object() || !params.contains("name") || !params["name"].is_string())
    return error_response(id, kInvalidParams, "Invalid params: name must be a string");
  const std::string name = params["name"].get<std::string>();
  json arguments = json::object();
  if (auto found = params.find("arguments"); found != params.end() && !found->is_null()) {
    if (!found->is_object())
      return error_response(id, kInvalidParams, "Invalid params: arguments must be an object");
    arguments = *found;
  }
  auto tool =
      std::find_if(tools_.begin(), tools_.end(), [&](const Tool& t) { return t.name == name; });
  if (tool == tools_.end())
    return error_response(id, kInvalidParams, "Unknown tool: " + escape_controls(name));
  {
    std::lock_guard lock(session.calls_mutex);
    if (session.in_flight.count(id.dump()) != 0)
      return error_response(id, kInvalidRequest, "Invalid Request: id is already in use");
  }
  start_call(*tool, std::move(arguments), id, session, batch);
  return std::nullopt;
}

ordered_json Server::initialize(const json& params, Session& session) {
  const std::string requested = params["protocolVersion"].get<std::string>();
  const auto& versions = supported_protocol_versions();
  session.protocol_version =
      std::find(versions.begin(), versions.end(), requested) != versions.end()
          ? requested
          : std::string(kLatestProtocolVersion);
  // The answer completes the handshake as far as this server is concerned; the initialized
  // notification is not waited for.
  session.initialized = true;
  std::string client = "unknown client";
  if (auto info = params.find("clientInfo"); info != params.end() && info->is_object())
    client = info->value("name", client);
  mcp_log().info("{} connected, protocol version {}", client, session.protocol_version);
  ordered_json result;
  result["protocolVersion"] = session.protocol_version;
  result["capabilities"] = ordered_json{{"tools", ordered_json{{"listChanged", false}}}};
  result["serverInfo"] = ordered_json{{"name", name_}, {"version", kFrameworkVersion}};
  return result;
}

ordered_json Server::list_tools() const {
  ordered_json list = ordered_json::array();
  for (const auto& tool : tools_) {
    ordered_json entry;
    entry["name"] = tool.name;
    entry["description"] = tool.description;
    entry["inputSchema"] = tool.input_schema();
    list.push_back(std::move(entry));
  }
  return ordered_json{{"tools", std::move(list)}};
}

ordered_json Server::call_tool(const Tool& tool, const json& arguments, const json& id,
                               const Session& session) const {
  auto failure = [&](const std::string& message) {
    ordered_json result;
    result["content"] =
        ordered_json::array({ordered_json{{"type", "text"},
                                          {"text", "Error executing tool " + tool.name + ": " +
                                                       escape_controls(secrets::mask(message))}}});
    result["isError"] = true;
    return result;
  };
  std::vector<std::string> problems;
  for (const auto& parameter : tool.parameters) {
    auto value = arguments.find(parameter.name);
    if (value == arguments.end())
      problems.push_back(parameter.name + ": field required");
    else
      check_schema(parameter.schema, *value, parameter.name, problems);
  }
  if (!problems.empty()) {
    std::string message = "invalid arguments: ";
    for (std::size_t i = 0; i < problems.size(); ++i) message += (i ? "; " : "") + problems[i];
    mcp_log().warn("{} {}", tool.name, message);
    return failure(message);
  }
  try {
    Context ctx{RequestContext{id, session.lifespan_value}};
    ordered_json value = tool.handler(arguments, ctx);
    ordered_json result;
    // Compact: the answer travels twice (here and as structuredContent), and indenting a large
    // result would push the message past what clients accept.
    result["content"] = ordered_json::array({ordered_json{
        {"type", "text"}, {"text", value.dump(-1, ' ', false, json::error_handler_t::replace)}}});
    if (value.is_object() && session.protocol_version >= kStructuredContentVersion)
      result["structuredContent"] = value;
    result["isError"] = false;
    return result;
  } catch (const std::exception& e) {
    // Our own errors hold their whole message in what() (a NUL is written out); the text is
    // masked below for everything else.
    const std::string message = e.what();
    if (current_cancellation() != nullptr && current_cancellation()->cancelled())
      mcp_log().info("tool {} stopped for request {}: it was cancelled", tool.name,
                     escape_controls(id.dump()));
    else
      mcp_log().error("tool {} failed: {}", tool.name, escape_controls(secrets::mask(message)));
    return failure(message);
  } catch (...) {
    mcp_log().error("tool {} failed with an unknown error", tool.name);
    return failure("unknown error");
  }
}

void Server::start_call(const Tool& tool, json arguments, const json& id, Session& session,
                        const std::shared_ptr<Batch>& batch) {
  auto call = std::make_shared<Call>();
  {
    std::lock_guard lock(session.calls_mutex);
    // Threads of finished calls are joined here so that a long run does not keep them.
    auto finished =
        std::stable_partition(session.threads.begin(), session.threads.end(),
                              [](const std::shared_ptr<Call>& c) { return !c->done.load(); });
    for (auto it = finished; it != session.threads.end(); ++it) (*it)->thread.join();
    session.threads.erase(finished, session.threads.end());
    session.in_flight[id.dump()] = call;
    session.threads.push_back(call);
  }
  if (batch) {
    std::lock_guard lock(batch->mutex);
    ++batch->pending;
  }
  auto work = [this, &tool, &session, call, batch, id, arguments = std::move(arguments)] {
    std::optional<ordered_json> answer;
    {
      CancellationScope scope(&call->cancellation);
      try {
        answer = success_response(id, call_tool(tool, arguments, id, session));
      } catch (...) {
        answer = error_response(id, kInternalError, "Internal error");
      }
    }
    // A cancelled call is not answered, whatever it ended with.
    if (call->cancellation.cancelled()) answer.reset();
    if (batch)
      settle(session, *batch, std::move(answer));
    else if (answer)
      write(session, *answer);
    std::lock_guard lock(session.calls_mutex);
    session.in_flight.erase(id.dump());
    call->done = true;
    session.calls_done.notify_all();
  };
  try {
    call->thread = std::thread(std::move(work));
  } catch (...) {
    // Without its thread the call would be waited for forever at the end of the run.
    {
      std::lock_guard lock(session.calls_mutex);
      session.in_flight.erase(id.dump());
      session.threads.pop_back();
    }
    if (batch) {
      std::lock_guard lock(batch->mutex);
      --batch->pending;
    }
    throw;
  }
}

void Server::write(Session& session, const ordered_json& message) {
  std::string text;
  try {
    text = message.dump(-1, ' ', false, json::error_handler_t::replace);
  } catch (const std::exception& e) {
    mcp_log().error("cannot serialise an answer: {}", e.what());
    return;
  }
  text += '\n';
  std::lock_guard lock(session.write_mutex);
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(session.out_fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      mcp_log().warn("cannot write an answer: {}", std::strerror(errno));
      return;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace qsa::mcp
