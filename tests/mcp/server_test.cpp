/*
 * Drives the MCP server end to end over pipes and checks what it writes back. Each test builds a
 * Server, adds tools and sometimes a lifespan factory, then wraps it in Running, which starts the
 * server's run on its own thread and keeps the client ends of both pipes. The test writes JSON-RPC
 * lines and reads answers through the inherited LineClient methods. Gate and Stall hold tool calls
 * or a lifespan start on a condition variable, so tests can observe concurrency, cancellation and
 * shutdown order. finish (or the destructor) must end the input and join the thread before the
 * Server and these helpers go away.
 */
#include "mcp/server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "common/cancel.h"
#include "common/errors.h"
#include "common/secrets.h"
#include "mcp/mcp_client.h"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using qsa::mcp::Context;
using qsa::mcp::LifespanScope;
using qsa::mcp::Server;
using qsa::mcp::Tool;
using qsa::mcp::ToolParameter;

// The parameters of the service's question tool, as a typical two-parameter tool.
std::vector<ToolParameter> question_parameters() {
  // A required string "query" and an array of strings "candidate_urns"; the tools/list test
  // expects the server to turn these into titled, required schema properties.
  return {{"query", {{"type", "string"}}},
          {"candidate_urns", {{"items", {{"type", "string"}}}, {"type", "array"}}}};
}

// A server running on its own thread over pipes, with a client on the other ends.
class Running : public qsa::mcp::test::LineClient {
 public:
  // Pipe "in" carries client-to-server bytes and "out" carries server-to-client bytes; the client
  // keeps in[1] and out[0] in LineClient's fields, while the other two ends are captured by value
  // for the server thread.
  explicit Running(Server& server) : server_(server) {
    int in[2];
    int out[2];
    // Throws before any thread exists, so the destructor has nothing to join.
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
    to_server_ = in[1];
    from_server_ = out[0];
    // The lambda captures this, so server_ and failure_ are shared with the thread; failure_ is
    // read only after join, which orders the write before the read.
    thread_ = std::thread([this, in_fd = in[0], out_fd = out[1]] {
      try {
        // run blocks until the input ends, stop is called or the lifespan fails; an exception
        // escaping a std::thread function would call std::terminate, so it is kept instead.
        server_.run(in_fd, out_fd);
      } catch (...) {
        failure_ = std::current_exception();
      }
      ::close(in_fd);
      ::close(out_fd);
    });
  }
  // Closing input first lets a run that waits on input end; joining without it would block, and
  // destroying a joinable std::thread calls std::terminate.
  ~Running() {
    close_input();
    if (thread_.joinable()) thread_.join();
  }
  // Ends the input and waits for the run; returns how it ended.
  std::exception_ptr finish() {
    // close_input sets the descriptor to -1, so calling finish after a test already closed the
    // input closes nothing twice.
    close_input();
    if (thread_.joinable()) thread_.join();
    // A null pointer means run returned normally.
    return failure_;
  }

 private:
  // Held by reference: each test declares the Server before its Running, so the server outlives
  // the thread that uses it.
  Server& server_;
  std::thread thread_;
  std::exception_ptr failure_;
};

// A gate that a tool waits at until the test opens it.
struct Gate {
  // One mutex and condition variable serve both the waiting tool calls and the test thread, which
  // is why every change wakes all waiters.
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  int waiting = 0;
  // Counts the caller in before blocking and notifies, so wait_for_waiters can see it arrive.
  void wait() {
    std::unique_lock lock(mutex);
    ++waiting;
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
  }
  // Returns once n calls are inside wait at the same time; with no timeout, a server that ran
  // calls one after another would leave this blocked forever.
  void wait_for_waiters(int n) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return waiting >= n; });
  }
  // open is never reset, so any call arriving after release passes straight through.
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

// A tool "slow" that waits at `gate`, then answers an empty object.
Tool gated_tool(Gate& gate) {
  // The gate is captured by reference and must outlive every call the server runs.
  return {"slow", "", {}, [&gate](const json&, Context&) {
            gate.wait();
            return ordered_json::object();
          }};
}

// Calls of the tool "stalled" wait, as a request to a service that never answers does, until
// their cancellation is set; each records how it ended.
struct Stall {
  // waiting counts calls (or a lifespan start) that reached the wait; ended collects one "<id>
  // cancelled" or "<id> not cancelled" entry per finished call, guarded by the mutex.
  std::mutex mutex;
  std::condition_variable changed;
  int waiting = 0;
  std::vector<std::string> ended;
  void wait_for_waiters(int n) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return waiting >= n; });
  }
  void wait_for_ended(std::size_t n) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return ended.size() >= n; });
  }
};

// When log is given, each call also records the lifespan value it saw and how it ended,
// interleaved with RecordingLifespan's own entries.
Tool stalled_tool(Stall& stall, std::vector<std::string>* log = nullptr) {
  return {"stalled", "", {}, [&stall, log](const json&, Context& ctx) -> ordered_json {
            // dump keeps JSON quoting, so the string id "s" logs as "\"s\"" and the integer 7 as
            // "7", keeping the two kinds of id apart.
            const std::string id = ctx.request_context.request_id.dump();
            // Read on the call's own thread before waiting; with no cancellation, cancelled stays
            // false and the call returns an empty object at once.
            const qsa::Cancellation* cancellation = qsa::current_cancellation();
            {
              std::lock_guard lock(stall.mutex);
              // has_value is false when the server has no lifespan; any_cast to std::string would
              // throw std::bad_any_cast if the value held another type.
              if (log && ctx.request_context.lifespan_context.has_value())
                log->push_back("call " + id + " saw " +
                               std::any_cast<std::string>(ctx.request_context.lifespan_context));
              ++stall.waiting;
            }
            stall.changed.notify_all();
            // The call counts as cancelled when wait_for returns false within the hour; the hour
            // only bounds a test that never cancels.
            const bool cancelled =
                cancellation != nullptr && !cancellation->wait_for(std::chrono::hours(1));
            {
              std::lock_guard lock(stall.mutex);
              stall.ended.push_back(id + (cancelled ? " cancelled" : " not cancelled"));
              if (log) log->push_back("call " + id + (cancelled ? " cancelled" : " not cancelled"));
            }
            stall.changed.notify_all();
            // Ending by throwing Cancelled, not by returning, is what the cancellation tests
            // expect to produce no answer.
            if (cancelled) throw qsa::Cancelled();
            return ordered_json::object();
          }};
}

// Echoes the query into "text" with null "sql" and "results"; ordered_json keeps that insertion
// order, which the compact text block in the answers pins down.
Tool echo_tool() {
  return {"run_cortex_analyst", "Answers questions.", question_parameters(),
          [](const json& arguments, Context&) {
            ordered_json out;
            // The server checks arguments against the schema before this runs, so a missing or
            // non-string query never reaches here.
            out["text"] = arguments["query"];
            out["sql"] = nullptr;
            out["results"] = nullptr;
            return out;
          }};
}

// Builds only the params of tools/call; call_message wraps them in a whole request so several can
// be sent before any answer is read.
json call(const std::string& tool, const json& arguments) {
  return {{"name", tool}, {"arguments", arguments}};
}

json call_message(const json& id, const std::string& tool, const json& arguments) {
  return {
      {"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", call(tool, arguments)}};
}

// Known versions are echoed; an unknown later date or a non-date string is answered with
// "2025-11-25". Each case needs a fresh server because a run is initialized once.
TEST(McpServer, HandshakeNegotiatesTheVersion) {
  struct Case {
    std::string asked;
    std::string answered;
  } cases[] = {{"2024-11-05", "2024-11-05"}, {"2025-03-26", "2025-03-26"},
               {"2025-06-18", "2025-06-18"}, {"2025-11-25", "2025-11-25"},
               {"2026-07-28", "2025-11-25"}, {"1.0.0", "2025-11-25"}};
  for (const auto& c : cases) {
    Server server("cortex_agent");
    Running client(server);
    json answer = client.initialize(c.asked);
    // The asked version is spliced between two raw strings to build the expected answer.
    EXPECT_EQ(answer, json::parse(R"({"jsonrpc":"2.0","id":0,"result":{
        "protocolVersion":")" + c.answered +
                                  R"(","capabilities":{"tools":{"listChanged":false}},
        "serverInfo":{"name":"cortex_agent","version":"1.0.0"}}})"))
        << c.asked;
    // finish closes the input; null shows the run ended cleanly at end of input.
    EXPECT_EQ(client.finish(), nullptr);
  }
}

// The codes are the standard JSON-RPC ones: -32700 parse error, -32600 invalid request, -32601
// method not found, -32602 invalid params.
TEST(McpServer, AnswersProtocolErrorsWithTheirCodes) {
  Server server("cortex_agent");
  server.add_tool(echo_tool());
  Running client(server);
  // Before initialize only ping is served.
  EXPECT_EQ(client.request(1, "ping"), json::parse(R"({"jsonrpc":"2.0","id":1,"result":{}})"));
  EXPECT_EQ(client.request(2, "tools/list")["error"]["code"], -32600);
  EXPECT_EQ(client.request("d", "server/discover")["error"]["code"], -32601);
  // Every case below runs on the initialized connection.
  client.initialize();

  // An id is echoed only when it is a string or an integer and can be read; a parse error still
  // carries the id when exactly one well-formed top-level id stands in the object, but not when it
  // is duplicated, malformed, nested in params, inside a string, or the object is cut, badly
  // joined, followed by text or wrapped in an array.
  struct Case {
    std::string line;
    json id;
    int code;
  } cases[] = {
      {"{not json", nullptr, -32700},
      {"[1,2", nullptr, -32700},
      {"42", nullptr, -32600},
      {R"({"id":3,"method":"ping"})", 3, -32600},
      {R"({"jsonrpc":"1.0","id":3,"method":"ping"})", 3, -32600},
      {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", nullptr, -32600},
      {R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})", nullptr, -32600},
      {R"({"jsonrpc":"2.0","id":"7","method":7})", "7", -32600},
      {R"({"jsonrpc":"2.0","id":"7","method":"ping","params":"x"})", "7", -32600},
      {R"({"jsonrpc":"2.0","id":"7","method":"prompts/list"})", "7", -32601},
      {R"({"jsonrpc":"2.0","id":8,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})",
       8, -32600},
      {R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"nope"}})", 9, -32602},
      {R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{}})", 9, -32602},
      {R"({"jsonrpc":"2.0","id":9,"method":"tools/list","params":{"cursor":"2"}})", 9, -32602},
      {R"({"jsonrpc":"2.0","id":9,"method":"tools/call",
          "params":{"name":"run_cortex_analyst","arguments":[1]}})",
       9, -32602},
      // Nesting this deep would overflow the stack when the message is copied.
      {R"({"jsonrpc":"2.0","id":11,"method":"ping","params":{"x":)" + std::string(100000, '[') +
           std::string(100000, ']') + "}}",
       11, -32700},
      // Unreadable JSON whose top-level id can still be read answers with that id, wherever the
      // id stands (the TypeScript client sends it last).
      {"{\"method\":\"tools/call\",\"params\":{\"name\":\"run_cortex_analyst\",\"arguments\":"
       "{\"query\":\"a\xff\",\"candidate_urns\":[]}},\"jsonrpc\":\"2.0\",\"id\":14}",
       14, -32700},
      {R"({"jsonrpc":"2.0","id":"s","method":"ping","params":{"x":"\q"}})", "s", -32700},
      {R"({"jsonrpc":"2.0","id":15,"method":"ping","params":{"x":01}})", 15, -32700},
      {R"({"jsonrpc":"2.0","method":"ping","params":{"x":[1,]},"id":16})", 16, -32700},
      {R"({"jsonrpc":"2.0","\u0069d":17,"method":"ping","params":{"x":tru}})", 17, -32700},
      // ... and only then.
      {R"({"id":1,"jsonrpc":"2.0","method":"ping","params":{"x":tru},"id":2})", nullptr, -32700},
      {R"({"jsonrpc":"2.0","id":"a\qb","method":"ping"})", nullptr, -32700},
      {R"({"jsonrpc":"2.0","id":01,"method":"ping"})", nullptr, -32700},
      {R"({"jsonrpc":"2.0","id":1.5,"method":"ping","params":{"x":tru}})", nullptr, -32700},
      {R"({"jsonrpc":"2.0","id":null,"method":"ping","params":{"x":tru}})", nullptr, -32700},
      {R"({"jsonrpc":"2.0","id":[18],"method":"ping","params":{"x":tru}})", nullptr, -32700},
      {R"({"jsonrpc":"2.0","method":"ping","params":{"id":19,"x":tru}})", nullptr, -32700},
      {R"({"jsonrpc":"2.0","method":"ping","params":{"x":"\"id\":20 \q"}})", nullptr, -32700},
      {R"({"jsonrpc":"2.0","id":21,"method":"ping")", nullptr, -32700},
      {R"({"jsonrpc":"2.0","id":22 "method":"ping"})", nullptr, -32700},
      {R"({"jsonrpc":"2.0","id":23,"method":"ping"} x)", nullptr, -32700},
      {R"([{"jsonrpc":"2.0","id":24,"method":"ping","params":{"x":tru}}])", nullptr, -32700},
  };
  // All cases share one connection, so each must produce exactly one answer line and leave the
  // server serving.
  for (const auto& c : cases) {
    std::string line = c.line;
    // The multi-line raw strings would otherwise be split by the line framing into several
    // messages.
    std::erase(line, '\n');
    client.send(line);
    const json answer = client.read();
    EXPECT_EQ(answer["jsonrpc"], "2.0") << c.line;
    // An id that could not be read is left out, never written as null.
    if (c.id.is_null())
      EXPECT_FALSE(answer.contains("id")) << c.line;
    else
      EXPECT_EQ(answer["id"], c.id) << c.line;
    EXPECT_EQ(answer["error"]["code"], c.code) << c.line;
    EXPECT_FALSE(answer.contains("result")) << c.line;
  }
  // -32602 from an unknown tool comes with a message naming that tool.
  EXPECT_EQ(client.request(10, "tools/call", {{"name", "nope"}})["error"]["message"],
            "Unknown tool: nope");
  // A thousand '[' inside a string is text, not nesting, so it is answered normally.
  client.send(R"({"jsonrpc":"2.0","id":12,"method":"ping","params":{"x":")" +
              std::string(1000, '[') + R"("}})");
  EXPECT_EQ(client.read(), json::parse(R"({"jsonrpc":"2.0","id":12,"result":{}})"));
  // Nesting 500 deep is served, while the 100000-deep case above is refused as a parse error.
  client.send(R"({"jsonrpc":"2.0","id":13,"method":"ping","params":{"x":)" + std::string(500, '[') +
              std::string(500, ']') + "}}");
  EXPECT_EQ(client.read(), json::parse(R"({"jsonrpc":"2.0","id":13,"result":{}})"));
  EXPECT_EQ(client.finish(), nullptr);
}

// A lone high or low surrogate escape becomes U+FFFD, a proper pair becomes one four-byte
// character, and an escaped backslash before "u" stays literal text.
TEST(McpServer, UnpairedSurrogateEscapesAreReadAsReplacementCharacters) {
  // JavaScript clients send a string cut inside a surrogate pair as it is; the call runs.
  Server server("cortex_agent");
  server.add_tool(echo_tool());
  Running client(server);
  client.initialize();
  // The UTF-8 bytes of U+FFFD.
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string written;  // the query as it stands between the quotes of the message
    std::string read;
  } cases[] = {
      {R"(Revenue by tier \ud83d)", "Revenue by tier " + fffd},
      {R"(\udc00 low)", fffd + " low"},
      {R"(\ud83d\ude00 pair)", "\xF0\x9F\x98\x80 pair"},
      {R"(\uD83D\uDE00)", "\xF0\x9F\x98\x80"},
      {R"(\ud83d\ud83d\ude00)", fffd + "\xF0\x9F\x98\x80"},
      {R"(\ude00\ud83d)", fffd + fffd},
      {R"(\ud83d\n\ud83dx\ud83d\u0041)", fffd + "\n" + fffd + "x" + fffd + "A"},
      {R"(\\ud83d)", R"(\ud83d)"},
      {R"(\\\ud83d)", "\\" + fffd},
      {R"(\"\ud83d\")", "\"" + fffd + "\""},
  };
  // Ids run 1, 2, 3 and so on, one per case, so each answer can be matched to its query.
  int id = 0;
  for (const auto& c : cases) {
    // Built by hand rather than through json, which would escape the backslashes and so change
    // what the server reads.
    client.send(R"({"jsonrpc":"2.0","id":)" + std::to_string(++id) +
                R"(,"method":"tools/call","params":{"name":"run_cortex_analyst","arguments":)"
                R"({"query":")" +
                c.written + R"(","candidate_urns":[]}}})");
    const json answer = client.read();
    EXPECT_EQ(answer["id"], id) << c.written;
    EXPECT_EQ(answer["result"]["structuredContent"]["text"], c.read) << c.written;
  }
  EXPECT_EQ(client.finish(), nullptr);
}

// Notifications, client responses and blank or whitespace-only lines get no answer; had any been
// answered, request would read that line instead of the ping's answer.
TEST(McpServer, NeverAnswersNotificationsOrResponses) {
  Server server("cortex_agent");
  Running client(server);
  client.initialize();
  client.notify("notifications/unknown", {{"x", 1}});
  client.notify("notifications/cancelled", {{"requestId", 99}});
  client.notify("notifications/cancelled");
  client.send(R"({"jsonrpc":"2.0","id":5,"result":{}})");
  client.send("");
  client.send("   ");
  EXPECT_EQ(client.request("p", "ping"), json::parse(R"({"jsonrpc":"2.0","id":"p","result":{}})"));
  client.close_input();
  // Nothing beyond the ping's answer was ever written.
  EXPECT_EQ(client.read_rest(), "");
}

// A second tool with the same name is refused with InvalidArgument.
TEST(McpServer, ListsToolsWithTheirInputSchema) {
  Server server("cortex_agent");
  server.add_tool(echo_tool());
  EXPECT_THROW(server.add_tool(echo_tool()), qsa::InvalidArgument);
  Running client(server);
  client.initialize();
  // Keys in any order are accepted; the id comes last here.
  client.send(R"({"method":"tools/list","jsonrpc":"2.0","id":1})");
  // The raw line is compared, so key order, titles derived from parameter names and compact
  // spacing are all fixed.
  EXPECT_EQ(
      client.read_line(),
      R"({"jsonrpc":"2.0","id":1,"result":{"tools":[{"name":"run_cortex_analyst",)"
      R"("description":"Answers questions.","inputSchema":{"properties":{"query":{"title":"Query",)"
      R"("type":"string"},"candidate_urns":{"title":"Candidate Urns","items":{"type":"string"},)"
      R"("type":"array"}},"required":["query","candidate_urns"],)"
      R"("title":"run_cortex_analystArguments","type":"object"}}]}})");
}

// structuredContent is added only from 2025-06-18; the text block is present in every version.
TEST(McpServer, ToolResultsCarryJsonTextAndStructuredContentFromVersion20250618) {
  for (std::string version : {"2025-03-26", "2025-06-18", "2025-11-25"}) {
    Server server("cortex_agent");
    server.add_tool(echo_tool());
    Running client(server);
    client.initialize(version);
    json answer = client.request(
        "c", "tools/call",
        call("run_cortex_analyst", {{"query", "¿Qué?\n"}, {"candidate_urns", json::array()}}));
    json expected = json::parse(R"({"jsonrpc":"2.0","id":"c","result":{"content":[{"type":"text",
        "text":"{\"text\":\"¿Qué?\\n\",\"sql\":null,\"results\":null}"}],
        "isError":false}})");
    // The versions are dates of one length, so string order is date order: "2025-03-26" compares
    // below and gets no structuredContent.
    if (version >= "2025-06-18")
      expected["result"]["structuredContent"] =
          json::parse(R"({"text":"¿Qué?\n","sql":null,"results":null})");
    EXPECT_EQ(answer, expected) << version;
  }
}

// A thrown error becomes an isError result whose text is "Error executing tool <name>: " plus
// what() of a standard exception, or "unknown error" for anything else; argument errors list each
// field path, as candidate_urns.1 for the second element.
TEST(McpServer, ToolFailuresBecomeErrorResultsAndTheServerGoesOn) {
  Server server("cortex_agent");
  // Wraps a thrower into a tool function; the return only satisfies the declared return type.
  auto failing = [](std::function<void()> thrower) {
    return [thrower](const json&, Context&) -> ordered_json {
      thrower();
      return {};
    };
  };
  server.add_tool({"invalid", "", {}, failing([] {
                     throw qsa::InvalidArgument("Only dataset urns are supported");
                   })});
  server.add_tool({"assertion", "", {}, failing([] { throw qsa::AssertionFailure(); })});
  server.add_tool({"std", "", {}, failing([] { throw std::out_of_range("out"); })});
  server.add_tool({"other", "", {}, failing([] { throw 42; })});
  server.add_tool(echo_tool());
  Running client(server);
  client.initialize();
  struct Case {
    std::string tool;
    json arguments;
    std::string text;
  } cases[] = {
      {"invalid", json::object(), "Error executing tool invalid: Only dataset urns are supported"},
      {"assertion", json::object(), "Error executing tool assertion: "},
      {"std", json::object(), "Error executing tool std: out"},
      {"other", json::object(), "Error executing tool other: unknown error"},
      {"run_cortex_analyst", json::object(),
       "Error executing tool run_cortex_analyst: invalid arguments: query: field required; "
       "candidate_urns: field required"},
      {"run_cortex_analyst",
       {{"query", 1}, {"candidate_urns", {"a", 2}}},
       "Error executing tool run_cortex_analyst: invalid arguments: query: expected string, got "
       "integer; candidate_urns.1: expected string, got integer"},
      {"run_cortex_analyst",
       {{"query", "q"}, {"candidate_urns", "[\"a\"]"}},
       "Error executing tool run_cortex_analyst: invalid arguments: candidate_urns: expected "
       "array, got string"},
  };
  int id = 0;
  for (const auto& c : cases) {
    json answer = client.request(++id, "tools/call", call(c.tool, c.arguments));
    json expected = {{"content", {{{"type", "text"}, {"text", c.text}}}}, {"isError", true}};
    EXPECT_EQ(answer["result"], expected) << c.tool;
  }
  // An argument the schema does not name is ignored and the call succeeds.
  json ok = client.request(++id, "tools/call",
                           call("run_cortex_analyst",
                                {{"query", "q"}, {"candidate_urns", json::array()}, {"extra", 1}}));
  EXPECT_EQ(ok["result"]["isError"], false);
  EXPECT_EQ(client.finish(), nullptr);
}

// Logs "enter" when built and "exit" or "exit with failure" when left; value is what calls see as
// their lifespan_context.
class RecordingLifespan : public LifespanScope {
 public:
  explicit RecordingLifespan(std::vector<std::string>& log) : log_(log) { log_.push_back("enter"); }
  std::any value() const override { return std::string("lifespan value"); }
  // Logs before throwing, so a failing exit still appears once in the log.
  void exit(std::exception_ptr failure) override {
    log_.push_back(failure ? "exit with failure" : "exit");
    if (throw_on_exit) throw qsa::RuntimeError("cannot release");
  }
  bool throw_on_exit = false;

 private:
  std::vector<std::string>& log_;
};

// Both ways of ending are run with a fresh server, log and stall each time.
TEST(McpServer, TheEndOfTheRunCancelsEveryCallBeforeTheLifespanIsLeft) {
  // The run ends at the end of input or by stop(), here while two calls wait on a service that
  // never answers: both are cancelled, neither is answered, and the lifespan is left after both.
  for (const std::string end : {"end of input", "stop"}) {
    std::vector<std::string> log;
    Stall stall;
    // The factory receives the server itself and is called once, when the run starts.
    Server server("cortex_agent", [&](Server& app) {
      EXPECT_EQ(app.name(), "cortex_agent");
      return std::make_unique<RecordingLifespan>(log);
    });
    server.add_tool(stalled_tool(stall, &log));
    Running client(server);
    client.initialize();
    client.send(call_message("s", "stalled", json::object()));
    client.send(call_message(2, "stalled", json::object()));
    // Both calls are now inside the tool, so their "saw" lines are already in the log.
    stall.wait_for_waiters(2);
    // Other requests are still answered while the calls wait.
    EXPECT_EQ(client.request(3, "ping")["result"], json::object()) << end;
    if (end == "stop")
      server.stop();
    else
      client.close_input();
    // Neither cancelled call gets an answer.
    EXPECT_EQ(client.read_rest(), "") << end;
    EXPECT_EQ(client.finish(), nullptr) << end;
    // Six entries: enter, two "saw", two "cancelled", exit; the middle four are unordered because
    // the calls run concurrently, and exit last shows the lifespan was left after both calls
    // ended.
    ASSERT_EQ(log.size(), 6u) << end;
    EXPECT_EQ(log.front(), "enter") << end;
    EXPECT_THAT(std::vector<std::string>(log.begin() + 1, log.end() - 1),
                ::testing::UnorderedElementsAre("call \"s\" saw lifespan value",
                                                "call 2 saw lifespan value", "call \"s\" cancelled",
                                                "call 2 cancelled"))
        << end;
    EXPECT_EQ(log.back(), "exit") << end;
  }
}

// The factory's exception ends the run before anything is served and is what finish returns.
TEST(McpServer, ALifespanThatFailsToStartMeansNoServing) {
  Server server("cortex_agent", [](Server&) -> std::unique_ptr<LifespanScope> {
    throw qsa::LookupError("no context");
  });
  Running client(server);
  std::exception_ptr failure = client.finish();
  ASSERT_NE(failure, nullptr);
  EXPECT_THROW(std::rethrow_exception(failure), qsa::LookupError);
  // The server thread has closed its output, so read_rest returns at once with nothing.
  EXPECT_EQ(client.read_rest(), "");
}

// If no cancellation is installed, or the hour passes, the factory throws RuntimeError and finish
// would return it; a cancelled start ends the run with no failure.
TEST(McpServer, AStartThatWaitsIsAbandonedAtTheEndOfInputOrOnStop) {
  // The lifespan waits, as a login to a service that never answers does, until its start is
  // cancelled: the run then ends at once, serving nothing, not even the requests already sent.
  for (const std::string end : {"end of input", "stop"}) {
    Stall stall;
    Server server("cortex_agent", [&](Server&) -> std::unique_ptr<LifespanScope> {
      {
        std::lock_guard lock(stall.mutex);
        ++stall.waiting;
      }
      stall.changed.notify_all();
      const qsa::Cancellation* cancellation = qsa::current_cancellation();
      if (cancellation == nullptr) throw qsa::RuntimeError("the start cannot be cancelled");
      if (!cancellation->wait_for(std::chrono::hours(1))) throw qsa::Cancelled();
      throw qsa::RuntimeError("the start was never cancelled");
    });
    Running client(server);
    // Sent before the start completes; it is never answered.
    client.send(json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "ping"}});
    // Ensures the start is already waiting, so the end really interrupts it.
    stall.wait_for_waiters(1);
    if (end == "stop")
      server.stop();
    else
      client.close_input();
    EXPECT_EQ(client.read_rest(), "") << end;
    EXPECT_EQ(client.finish(), nullptr) << end;
  }
}

// The exit's RuntimeError becomes the run's failure even though serving went normally.
TEST(McpServer, AFailureLeavingTheLifespanEndsTheRun) {
  std::vector<std::string> log;
  Server server("cortex_agent", [&](Server&) {
    auto scope = std::make_unique<RecordingLifespan>(log);
    scope->throw_on_exit = true;
    return scope;
  });
  Running client(server);
  client.initialize();
  std::exception_ptr failure = client.finish();
  ASSERT_NE(failure, nullptr);
  EXPECT_THROW(std::rethrow_exception(failure), qsa::RuntimeError);
  EXPECT_EQ(log, (std::vector<std::string>{"enter", "exit"}));
}

// A second request reusing in-flight id 7 is refused with -32600, while the cancellation stops the
// first call and it is never answered.
TEST(McpServer, ACancelledCallStopsAndGetsNoAnswer) {
  Stall stall;
  Server server("cortex_agent");
  server.add_tool(stalled_tool(stall));
  server.add_tool(echo_tool());
  Running client(server);
  client.initialize();
  client.send(call_message(7, "stalled", json::object()));
  stall.wait_for_waiters(1);
  EXPECT_EQ(client.request(7, "tools/call", call("stalled", json::object()))["error"]["code"],
            -32600);
  // Another request's id ("7" is not 7) cancels nothing.
  client.notify("notifications/cancelled", {{"requestId", "7"}});
  client.notify("notifications/cancelled", {{"requestId", 7}, {"reason", "timeout"}});
  // Waits for the call to record how it ended before checking.
  stall.wait_for_ended(1);
  EXPECT_EQ(stall.ended, std::vector<std::string>{"7 cancelled"});
  // The server goes on serving.
  json next = client.request(
      8, "tools/call",
      call("run_cortex_analyst", {{"query", "q"}, {"candidate_urns", json::array()}}));
  EXPECT_EQ(next["result"]["isError"], false);
  client.close_input();
  // The only lines were the refusal and call 8's answer, both already read; the cancelled call 7
  // wrote nothing.
  EXPECT_EQ(client.read_rest(), "");
}

// wait_for_waiters(3) returns only if three calls are inside the tool together; running them one
// at a time would block forever at the gate.
TEST(McpServer, CallsRunConcurrently) {
  Gate gate;
  Server server("cortex_agent");
  server.add_tool(gated_tool(gate));
  Running client(server);
  client.initialize();
  for (int id : {1, 2, 3})
    client.send(json{{"jsonrpc", "2.0"},
                     {"id", id},
                     {"method", "tools/call"},
                     {"params", call("slow", json::object())}});
  gate.wait_for_waiters(3);
  gate.release();
  std::set<int> ids;
  // Answers come in any order once released, so the ids are compared as a set.
  for (int i = 0; i < 3; ++i) ids.insert(client.read()["id"].get<int>());
  EXPECT_EQ(ids, (std::set<int>{1, 2, 3}));
}

// Batches need version 2025-03-26; a notification adds no entry, so three messages give two
// answers, in the order sent.
TEST(McpServer, BatchesAreAnsweredTogetherWithoutHoldingUpTheReader) {
  Stall stall;
  Server server("cortex_agent");
  server.add_tool(echo_tool());
  server.add_tool(stalled_tool(stall));
  Running client(server);
  client.initialize("2025-03-26");
  client.send(
      R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","method":"notifications/x"},)"
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"run_cortex_analyst",)"
      R"("arguments":{"query":"q","candidate_urns":[]}}}])");
  json answers = client.read();
  ASSERT_TRUE(answers.is_array());
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0]["id"], 1);
  EXPECT_EQ(answers[1]["result"]["isError"], false);
  // A batch of notifications only gets no line at all, so the next line read is the ping's answer.
  client.send(R"([{"jsonrpc":"2.0","method":"notifications/x"}])");
  EXPECT_EQ(client.request(3, "ping")["id"], 3);

  // A batched call that waits leaves the reader free, and once cancelled it is left out of the
  // batch's answers.
  client.send(json::array({call_message("s", "stalled", json::object()),
                           {{"jsonrpc", "2.0"}, {"id", "p"}, {"method", "ping"}}}));
  // The stalled call is inside the tool; the batch's answer waits for it, yet ping 4 is answered
  // meanwhile.
  stall.wait_for_waiters(1);
  EXPECT_EQ(client.request(4, "ping")["id"], 4);
  // Once "s" is cancelled the batch is answered with the ping's entry alone.
  client.notify("notifications/cancelled", {{"requestId", "s"}});
  EXPECT_EQ(client.read(), json::parse(R"([{"jsonrpc":"2.0","id":"p","result":{}}])"));
  EXPECT_EQ(stall.ended, std::vector<std::string>{"\"s\" cancelled"});
}

TEST(McpServer, FramingCases) {
  // A refused batch is answered as one error with no id.
  const std::string batch_refused =
      R"({"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid Request: batches are )"
      R"(accepted only in protocol version 2025-03-26"}})";
  const std::string ping_batch = R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])";
  struct Case {
    std::string name;
    // Versions other than empty initialize first; the batch refusal cases show batches are refused
    // in every other version and before initialize.
    std::string version;  // empty: no initialize
    std::vector<std::string> sent;
    std::vector<std::string> answers;
  } cases[] = {
      {"an error whose request id is unknown has no id",
       "2025-11-25",
       {"{not json", R"({"jsonrpc":"2.0","id":{"a":1},"method":"ping"})", R"({"x":1})"},
       {R"({"jsonrpc":"2.0","error":{"code":-32700,"message":"Parse error"}})",
        R"({"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid Request: id must be a string or an integer"}})",
        R"({"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid Request: jsonrpc must be \"2.0\""}})"}},
      {"malformed notifications and the client's answers get no answer",
       "2025-11-25",
       {R"({"jsonrpc":"1.0","method":"notifications/initialized"})",
        R"({"jsonrpc":"2.0","method":7})",
        R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":"x"})",
        R"({"method":"notifications/cancelled","params":{"requestId":1}})",
        R"({"jsonrpc":"2.0","error":{"code":-32700,"message":"Parse error"}})"},
       {}},
      {"no batch before initialize", "", {ping_batch}, {batch_refused}},
      {"no batch in 2024-11-05", "2024-11-05", {ping_batch}, {batch_refused}},
      {"no batch in 2025-06-18", "2025-06-18", {ping_batch}, {batch_refused}},
      {"no batch in 2025-11-25", "2025-11-25", {ping_batch}, {batch_refused}},
      {"batches in 2025-03-26, never with initialize",
       "2025-03-26",
       {ping_batch,
        R"([{"jsonrpc":"2.0","id":"i","method":"initialize","params":{"protocolVersion":"2025-03-26"}},)"
        R"({"jsonrpc":"2.0","method":"initialize"},{"jsonrpc":"2.0","id":2,"method":"ping"}])",
        "[1]"},
       {R"([{"jsonrpc":"2.0","id":1,"result":{}}])",
        R"([{"jsonrpc":"2.0","id":"i","error":{"code":-32600,"message":"Invalid Request: initialize must not be part of a batch"}},)"
        R"({"jsonrpc":"2.0","id":2,"result":{}}])",
        R"([{"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid Request: not an object"}}])"}},
      {"the text block is compact JSON",
       "2025-03-26",
       {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"run_cortex_analyst","arguments":{"query":"a b","candidate_urns":[]}}})"},
       {R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"{\"text\":\"a b\",\"sql\":null,\"results\":null}"}],"isError":false}})"}},
      {"an error text keeps the whole input, its control characters escaped",
       "2025-03-26",
       {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"urn","arguments":{"query":"a\u0000b\u001b[2J\tc\n"}}})",
        R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"nope\u0000x"}})"},
       {R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"Error executing tool urn: invalid URN \"a\\x00b\\x1B[2J\tc\n\""}],"isError":true}})",
        R"({"jsonrpc":"2.0","id":2,"error":{"code":-32602,"message":"Unknown tool: nope\\x00x"}})"}},
      {"an error text masks secrets",
       "2025-03-26",
       {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"urn","arguments":{"query":"token=live-token-123"}}})"},
       {R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"Error executing tool urn: invalid URN \"token=****\""}],"isError":true}})"}},
  };
  // Registered so that error texts containing it show "****" instead, as the last case expects.
  qsa::secrets::add("live-token-123");
  for (const auto& c : cases) {
    Server server("cortex_agent");
    server.add_tool(echo_tool());
    // "urn" always throws InvalidArgument quoting its query, so escaping and masking of error
    // texts can be seen.
    server.add_tool({"urn",
                     "",
                     {{"query", {{"type", "string"}}}},
                     [](const json& arguments, Context&) -> ordered_json {
                       throw qsa::InvalidArgument("invalid URN \"" +
                                                  arguments["query"].get<std::string>() + "\"");
                     }});
    Running client(server);
    if (!c.version.empty()) client.initialize(c.version);
    for (const auto& line : c.sent) client.send(line);
    // Tool calls answer from their own threads, so their answers may come after the answer to
    // this last ping; everything else that the lines above caused comes before it.
    client.send(R"({"jsonrpc":"2.0","id":"end","method":"ping"})");
    const std::string end = R"({"jsonrpc":"2.0","id":"end","result":{}})";
    std::vector<std::string> answers;
    // Reads until the end ping is seen and the expected count is gathered; for the compact-text
    // case one tool answer may arrive after "end", and the loop keeps reading until it does. Too
    // few answers make read_line throw after its poll times out.
    for (bool ended = false; !ended || answers.size() < c.answers.size();) {
      std::string line = client.read_line();
      if (line == end)
        ended = true;
      else
        answers.push_back(line);
    }
    EXPECT_THAT(answers, ::testing::UnorderedElementsAreArray(c.answers)) << c.name;
  }
  // Undoes the registration made above.
  qsa::secrets::remove("live-token-123");
}

// A message of exactly kMaxMessageBytes is served; one byte more is refused with no id, and the
// next request is still answered.
TEST(McpServer, AMessageOverTheSizeLimitIsRefusedAndTheServerGoesOn) {
  Server server("cortex_agent");
  Running client(server);
  // A ping padded to `size` bytes.
  auto ping = [](const json& id, std::size_t size) {
    std::string head =
        R"({"jsonrpc":"2.0","id":)" + id.dump() + R"(,"method":"ping","params":{"pad":")";
    std::string tail = "\"}}";
    return head + std::string(size - head.size() - tail.size(), 'a') + tail;
  };
  client.send(ping(1, qsa::mcp::kMaxMessageBytes));
  EXPECT_EQ(client.read(), json::parse(R"({"jsonrpc":"2.0","id":1,"result":{}})"));
  client.send(ping(2, qsa::mcp::kMaxMessageBytes + 1));
  EXPECT_EQ(client.read_line(),
            R"({"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid Request: the message is )"
            R"(longer than 67108864 bytes"}})");
  EXPECT_EQ(client.request(3, "ping"), json::parse(R"({"jsonrpc":"2.0","id":3,"result":{}})"));
}

// A trailing carriage return is dropped before parsing, and a final line with no newline is still
// served when the input ends.
TEST(McpServer, ReadsCrLfLinesAndALastLineWithoutNewline) {
  Server server("cortex_agent");
  Running client(server);
  client.send("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\r");
  EXPECT_EQ(client.read()["id"], 1);
  std::string last = R"({"jsonrpc":"2.0","id":2,"method":"ping"})";
  client.send_raw(last);
  client.close_input();
  // The answer itself ends with a newline even though the request did not.
  EXPECT_EQ(client.read_rest(), "{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{}}\n");
}

// stop ends the run and leaves the lifespan with the client's input still open.
TEST(McpServer, StopEndsTheRunWhileInputIsOpen) {
  std::vector<std::string> log;
  Server server("cortex_agent", [&](Server&) { return std::make_unique<RecordingLifespan>(log); });
  Running client(server);
  client.initialize();
  server.stop();
  // read_rest returns because the server thread closes its output after run returns.
  EXPECT_EQ(client.read_rest(), "");
  EXPECT_EQ(log, (std::vector<std::string>{"enter", "exit"}));
}

}  // namespace
