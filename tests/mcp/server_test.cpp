#include "mcp/server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "common/errors.h"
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
  return {{"query", {{"type", "string"}}},
          {"candidate_urns", {{"items", {{"type", "string"}}}, {"type", "array"}}}};
}

// A server running on its own thread over pipes, with a client on the other ends.
class Running : public qsa::mcp::test::LineClient {
 public:
  explicit Running(Server& server) : server_(server) {
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
    to_server_ = in[1];
    from_server_ = out[0];
    thread_ = std::thread([this, in_fd = in[0], out_fd = out[1]] {
      try {
        server_.run(in_fd, out_fd);
      } catch (...) {
        failure_ = std::current_exception();
      }
      ::close(in_fd);
      ::close(out_fd);
    });
  }
  ~Running() {
    close_input();
    if (thread_.joinable()) thread_.join();
  }
  // Ends the input and waits for the run; returns how it ended.
  std::exception_ptr finish() {
    close_input();
    if (thread_.joinable()) thread_.join();
    return failure_;
  }

 private:
  Server& server_;
  std::thread thread_;
  std::exception_ptr failure_;
};

// A gate that a tool waits at until the test opens it.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  int waiting = 0;
  void wait() {
    std::unique_lock lock(mutex);
    ++waiting;
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
  }
  void wait_for_waiters(int n) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return waiting >= n; });
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

// A tool "slow" that waits at `gate`, then answers an empty object.
Tool gated_tool(Gate& gate) {
  return {"slow", "", {}, [&gate](const json&, Context&) {
            gate.wait();
            return ordered_json::object();
          }};
}

Tool echo_tool() {
  return {"run_cortex_analyst", "Answers questions.", question_parameters(),
          [](const json& arguments, Context&) {
            ordered_json out;
            out["text"] = arguments["query"];
            out["sql"] = nullptr;
            out["results"] = nullptr;
            return out;
          }};
}

json call(const std::string& tool, const json& arguments) {
  return {{"name", tool}, {"arguments", arguments}};
}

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
    EXPECT_EQ(answer, json::parse(R"({"jsonrpc":"2.0","id":0,"result":{
        "protocolVersion":")" + c.answered +
                                  R"(","capabilities":{"tools":{"listChanged":false}},
        "serverInfo":{"name":"cortex_agent","version":"1.0.0"}}})"))
        << c.asked;
    EXPECT_EQ(client.finish(), nullptr);
  }
}

TEST(McpServer, AnswersProtocolErrorsWithTheirCodes) {
  Server server("cortex_agent");
  server.add_tool(echo_tool());
  Running client(server);
  // Before initialize only ping is served.
  EXPECT_EQ(client.request(1, "ping"), json::parse(R"({"jsonrpc":"2.0","id":1,"result":{}})"));
  EXPECT_EQ(client.request(2, "tools/list")["error"]["code"], -32600);
  EXPECT_EQ(client.request("d", "server/discover")["error"]["code"], -32601);
  client.initialize();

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
       nullptr, -32700},
  };
  for (const auto& c : cases) {
    std::string line = c.line;
    std::erase(line, '\n');
    client.send(line);
    json answer = client.read();
    EXPECT_EQ(answer["jsonrpc"], "2.0") << c.line;
    EXPECT_EQ(answer["id"], c.id) << c.line;
    EXPECT_EQ(answer["error"]["code"], c.code) << c.line;
    EXPECT_FALSE(answer.contains("result")) << c.line;
  }
  EXPECT_EQ(client.request(10, "tools/call", {{"name", "nope"}})["error"]["message"],
            "Unknown tool: nope");
  client.send(R"({"jsonrpc":"2.0","id":12,"method":"ping","params":{"x":")" +
              std::string(1000, '[') + R"("}})");
  EXPECT_EQ(client.read(), json::parse(R"({"jsonrpc":"2.0","id":12,"result":{}})"));
  client.send(R"({"jsonrpc":"2.0","id":13,"method":"ping","params":{"x":)" + std::string(500, '[') +
              std::string(500, ']') + "}}");
  EXPECT_EQ(client.read(), json::parse(R"({"jsonrpc":"2.0","id":13,"result":{}})"));
  EXPECT_EQ(client.finish(), nullptr);
}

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
  EXPECT_EQ(client.read_rest(), "");
}

TEST(McpServer, ListsToolsWithTheirInputSchema) {
  Server server("cortex_agent");
  server.add_tool(echo_tool());
  EXPECT_THROW(server.add_tool(echo_tool()), qsa::InvalidArgument);
  Running client(server);
  client.initialize();
  client.send(R"({"method":"tools/list","jsonrpc":"2.0","id":1})");
  EXPECT_EQ(
      client.read_line(),
      R"({"jsonrpc":"2.0","id":1,"result":{"tools":[{"name":"run_cortex_analyst",)"
      R"("description":"Answers questions.","inputSchema":{"properties":{"query":{"title":"Query",)"
      R"("type":"string"},"candidate_urns":{"title":"Candidate Urns","items":{"type":"string"},)"
      R"("type":"array"}},"required":["query","candidate_urns"],)"
      R"("title":"run_cortex_analystArguments","type":"object"}}]}})");
}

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
        "text":"{\n  \"text\": \"¿Qué?\\n\",\n  \"sql\": null,\n  \"results\": null\n}"}],
        "isError":false}})");
    if (version >= "2025-06-18")
      expected["result"]["structuredContent"] =
          json::parse(R"({"text":"¿Qué?\n","sql":null,"results":null})");
    EXPECT_EQ(answer, expected) << version;
  }
}

TEST(McpServer, ToolFailuresBecomeErrorResultsAndTheServerGoesOn) {
  Server server("cortex_agent");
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
  json ok = client.request(++id, "tools/call",
                           call("run_cortex_analyst",
                                {{"query", "q"}, {"candidate_urns", json::array()}, {"extra", 1}}));
  EXPECT_EQ(ok["result"]["isError"], false);
  EXPECT_EQ(client.finish(), nullptr);
}

class RecordingLifespan : public LifespanScope {
 public:
  explicit RecordingLifespan(std::vector<std::string>& log) : log_(log) { log_.push_back("enter"); }
  std::any value() const override { return std::string("lifespan value"); }
  void exit(std::exception_ptr failure) override {
    log_.push_back(failure ? "exit with failure" : "exit");
    if (throw_on_exit) throw qsa::RuntimeError("cannot release");
  }
  bool throw_on_exit = false;

 private:
  std::vector<std::string>& log_;
};

TEST(McpServer, TheLifespanValueReachesEveryCallAndIsLeftAfterTheLastOne) {
  std::vector<std::string> log;
  Gate gate;
  Server server("cortex_agent", [&](Server& app) {
    EXPECT_EQ(app.name(), "cortex_agent");
    return std::make_unique<RecordingLifespan>(log);
  });
  server.add_tool({"slow", "", {}, [&](const json&, Context& ctx) {
                     gate.wait();
                     log.push_back(
                         "call saw " +
                         std::any_cast<std::string>(ctx.request_context.lifespan_context) +
                         " for " + ctx.request_context.request_id.dump());
                     return ordered_json::object();
                   }});
  Running client(server);
  client.initialize();
  client.send(json{{"jsonrpc", "2.0"},
                   {"id", "s"},
                   {"method", "tools/call"},
                   {"params", call("slow", json::object())}});
  gate.wait_for_waiters(1);
  // The call is in flight: other requests are still answered, and the end of input waits for it.
  EXPECT_EQ(client.request(2, "ping")["result"], json::object());
  client.close_input();
  gate.release();
  json answer = client.read();
  EXPECT_EQ(answer["id"], "s");
  EXPECT_EQ(answer["result"]["isError"], false);
  EXPECT_EQ(client.finish(), nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"enter", "call saw lifespan value for \"s\"", "exit"}));
}

TEST(McpServer, ALifespanThatFailsToStartMeansNoServing) {
  Server server("cortex_agent", [](Server&) -> std::unique_ptr<LifespanScope> {
    throw qsa::LookupError("no context");
  });
  Running client(server);
  std::exception_ptr failure = client.finish();
  ASSERT_NE(failure, nullptr);
  EXPECT_THROW(std::rethrow_exception(failure), qsa::LookupError);
  EXPECT_EQ(client.read_rest(), "");
}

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

TEST(McpServer, ACancelledCallGetsNoAnswer) {
  Gate gate;
  Server server("cortex_agent");
  server.add_tool(gated_tool(gate));
  Running client(server);
  client.initialize();
  client.send(json{{"jsonrpc", "2.0"},
                   {"id", 7},
                   {"method", "tools/call"},
                   {"params", call("slow", json::object())}});
  gate.wait_for_waiters(1);
  EXPECT_EQ(client.request(7, "tools/call", call("slow", json::object()))["error"]["code"], -32600);
  client.notify("notifications/cancelled", {{"requestId", "7"}});
  client.notify("notifications/cancelled", {{"requestId", 7}, {"reason", "timeout"}});
  // Answered after the reader has taken in the cancellation.
  EXPECT_EQ(client.request(8, "ping")["id"], 8);
  gate.release();
  client.close_input();
  EXPECT_EQ(client.read_rest(), "");
}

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
  for (int i = 0; i < 3; ++i) ids.insert(client.read()["id"].get<int>());
  EXPECT_EQ(ids, (std::set<int>{1, 2, 3}));
}

TEST(McpServer, BatchesAreAnsweredTogether) {
  Server server("cortex_agent");
  server.add_tool(echo_tool());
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
  client.send("[]");
  EXPECT_EQ(client.read()["error"]["code"], -32600);
  client.send(R"([{"jsonrpc":"2.0","method":"notifications/x"}])");
  EXPECT_EQ(client.request(3, "ping")["id"], 3);
}

TEST(McpServer, ReadsCrLfLinesAndALastLineWithoutNewline) {
  Server server("cortex_agent");
  Running client(server);
  client.send("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\r");
  EXPECT_EQ(client.read()["id"], 1);
  std::string last = R"({"jsonrpc":"2.0","id":2,"method":"ping"})";
  client.send_raw(last);
  client.close_input();
  EXPECT_EQ(client.read_rest(), "{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{}}\n");
}

TEST(McpServer, StopEndsTheRunWhileInputIsOpen) {
  std::vector<std::string> log;
  Server server("cortex_agent", [&](Server&) { return std::make_unique<RecordingLifespan>(log); });
  Running client(server);
  client.initialize();
  server.stop();
  EXPECT_EQ(client.read_rest(), "");
  EXPECT_EQ(log, (std::vector<std::string>{"enter", "exit"}));
}

}  // namespace
