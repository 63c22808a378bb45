/*
 * Tests the Tracer and SpanScope path that records LLM calls as MLflow traces. Each test wraps a
 * completion function with traced_llm, opens a root SpanScope (sometimes nested scopes), and after
 * the root closes inspects what the store received. That means the trace info recorded by the
 * MlflowStandIn or written under a FileStore root, plus the traces.json span artifact. v2_spans
 * parses that artifact, checks every span against the fixed v2 key set and id formats, and decodes
 * the JSON-encoded attribute values so tests can compare structures. Other cases cover export
 * failures that must only warn, artifact-location schemes, concurrent threads and the process-wide
 * tracer.
 */
#include "mlflow/tracing.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <set>
#include <thread>

#include "common/errors.h"
#include "common/log.h"
#include "llm/llm_stand_in.h"
#include "llm/structured.h"
#include "mlflow/file_store.h"
#include "mlflow/mlflow_stand_in.h"
#include "mlflow/rest_store.h"
#include "quarrix_semantic_agent/traced_completion.h"
#include "support/test_support.h"

namespace qsa::mlflow {
namespace {

using quarrix_semantic_agent::traced_llm;

constexpr const char* kName = "semantic_model_generation";

using qsa::testing::read_file;
using qsa::testing::TempDir;

// "0x" (when `prefixed`) and exactly `digits` lowercase hex digits.
bool is_hex_id(const std::string& text, std::size_t digits, bool prefixed = true) {
  // A view avoids copying; removing the prefix only narrows the view.
  std::string_view rest = text;
  if (prefixed) {
    if (!rest.starts_with("0x")) return false;
    rest.remove_prefix(2);
  }
  // Only lowercase digits pass, so an id written in uppercase hex is rejected.
  return rest.size() == digits && rest.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The spans of a traces.json text, checked against the v2 span shape; attribute values decoded.
std::vector<nlohmann::json> v2_spans(const std::string& traces_json,
                                     const std::string& request_id) {
  auto doc = nlohmann::json::parse(traces_json);
  std::vector<nlohmann::json> spans;
  // Each span is taken by value so its attributes can be decoded in the copy that is returned.
  for (auto span : doc.at("spans")) {
    std::set<std::string> keys;
    for (const auto& [key, value] : span.items()) keys.insert(key);
    // The key set must match exactly: a missing or an extra key both fail.
    EXPECT_EQ(keys,
              (std::set<std::string>{"name", "context", "parent_id", "start_time", "end_time",
                                     "status_code", "status_message", "attributes", "events"}));
    EXPECT_TRUE(is_hex_id(span["context"]["span_id"].get<std::string>(), 16));
    EXPECT_TRUE(is_hex_id(span["context"]["trace_id"].get<std::string>(), 32));
    // Only a root span may have a null parent; any other parent must be a 16-digit hex span id.
    EXPECT_TRUE(span["parent_id"].is_null() || is_hex_id(span["parent_id"].get<std::string>(), 16));
    EXPECT_LE(span["start_time"].get<std::int64_t>(), span["end_time"].get<std::int64_t>());
    // Every attribute is stored as a JSON-encoded string and is replaced by its parsed value, so
    // later checks compare numbers and objects, not text.
    for (auto& [key, value] : span["attributes"].items()) {
      EXPECT_TRUE(value.is_string()) << key;
      value = nlohmann::json::parse(value.get<std::string>());
    }
    // Every span, not only the root, must carry the trace's request id.
    EXPECT_EQ(span["attributes"]["mlflow.traceRequestId"], request_id);
    spans.push_back(span);
  }
  return spans;
}

llm::CompletionResponse answer(std::string content) {
  llm::CompletionResponse response;
  response.id = "c";
  response.model = "gpt-4o-mini";
  response.content = std::move(content);
  response.finish_reason = "stop";
  // The third count is the total, which tests read back as total_tokens 15.
  response.usage = llm::Usage{10, 5, 15};
  return response;
}

llm::CompletionRequest request(std::string prompt) {
  // A system message then the user prompt, so messages.back() and messages[1] are the prompt.
  return {"gpt-4o-mini", {{"system", "sys"}, {"user", std::move(prompt)}}, nullptr};
}

class RestTracing : public ::testing::Test {
 protected:
  void SetUp() override {
    stand_in_.start();
    experiment_id_ = stand_in_.add_experiment(kName);
    tracer_ = make_tracer(stand_in_.base_url());
  }

  // The limit is the export time budget the Tracer gets. Retries never sleep, and the fixed bearer
  // header lets a test check that every request carries it.
  std::shared_ptr<Tracer> make_tracer(const std::string& base,
                                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    RestOptions options;
    options.base_url = base;
    options.auth_headers = {{"Authorization", "Bearer tracking-token"}};
    options.sleep = [](std::chrono::milliseconds) {};
    auto store = std::make_shared<RestStore>(options);
    return std::make_shared<Tracer>(store, select_experiment(*store, kName), limit);
  }

  // The span artifact lives at experiment/traces/request_id/artifacts/traces.json in the
  // MlflowStandIn's artifact store. A missing artifact gives an empty string, which v2_spans then
  // fails to parse.
  std::string spans_of(const qsa::testing::MlflowStandIn::Trace& trace) {
    return stand_in_
        .artifact(trace.experiment_id + "/traces/" + trace.request_id + "/artifacts/traces.json")
        .value_or("");
  }

  qsa::testing::MlflowStandIn stand_in_;
  std::string experiment_id_;
  std::shared_ptr<Tracer> tracer_;
};

TEST_F(RestTracing, TraceWithNestedLlmSpansIsExportedThroughV2ApiAndArtifact) {
  int calls = 0;
  llm::CompletionFn traced = traced_llm([&](const llm::CompletionRequest& r) {
    ++calls;
    return answer("answer to " + r.messages.back().content);
  });
  {
    SpanScope build(tracer_, "build");
    EXPECT_EQ(traced(request("first")).content.value_or(""), "answer to first");
    EXPECT_EQ(traced(request("second")).content.value_or(""), "answer to second");
    build.set_outputs({{"tables", 2}});
    // Nothing reaches the server while the root is open; the whole trace is exported when the root
    // scope ends.
    EXPECT_TRUE(stand_in_.traces().empty()) << "exported before the root span ended";
  }
  EXPECT_EQ(calls, 2);

  auto traces = stand_in_.traces();
  ASSERT_EQ(traces.size(), 1u);
  const auto& trace = traces[0];
  EXPECT_EQ(trace.experiment_id, experiment_id_);
  EXPECT_EQ(trace.status, "OK");
  EXPECT_GE(trace.execution_time_ms, 0);
  EXPECT_EQ(trace.tags.at("mlflow.traceName"), "build");
  EXPECT_EQ(trace.request_metadata.at("mlflow.trace_schema.version"), "2");
  // Outputs set on the root scope are kept as JSON text in the trace's request metadata.
  EXPECT_EQ(trace.request_metadata.at("mlflow.traceOutputs"), R"({"tables":2})");

  // Every request, including the artifact upload, must carry the configured authorization header.
  for (const auto& r : stand_in_.requests()) {
    EXPECT_EQ(r.authorization, "Bearer tracking-token") << r.method << " " << r.path;
  }

  auto spans = v2_spans(spans_of(trace), trace.request_id);
  // The root comes first, then the two LLM spans in call order, both children of the root in the
  // same trace.
  ASSERT_EQ(spans.size(), 3u);
  const auto& root = spans[0];
  EXPECT_EQ(root["name"], "build");
  EXPECT_TRUE(root["parent_id"].is_null());
  EXPECT_EQ(root["attributes"]["mlflow.spanType"], "UNKNOWN");
  EXPECT_EQ(root["status_code"], "OK");
  for (int i : {1, 2}) {
    const auto& llm_span = spans[i];
    EXPECT_EQ(llm_span["name"], "completion");
    EXPECT_EQ(llm_span["parent_id"], root["context"]["span_id"]);
    EXPECT_EQ(llm_span["context"]["trace_id"], root["context"]["trace_id"]);
    EXPECT_EQ(llm_span["attributes"]["mlflow.spanType"], "LLM");
    EXPECT_EQ(llm_span["status_code"], "OK");
    // Span inputs are the request exactly as llm::to_json renders it.
    EXPECT_EQ(llm_span["attributes"]["mlflow.spanInputs"],
              llm::to_json(request(i == 1 ? "first" : "second")));
    EXPECT_EQ(llm_span["attributes"]["mlflow.spanOutputs"]["choices"][0]["message"]["content"],
              i == 1 ? "answer to first" : "answer to second");
    EXPECT_EQ(llm_span["attributes"]["mlflow.chat.tokenUsage"]["total_tokens"], 15);
  }
  EXPECT_NE(spans[1]["context"]["span_id"], spans[2]["context"]["span_id"]);
}

// Here the completion really goes over HTTP to an LlmStandIn through the OPENAI_ environment
// variables. The API key must not leak into the span artifact, and the structured request's schema
// name appears in the recorded inputs.
TEST_F(RestTracing, StructuredRequestsOverTracedCompletionAreLlmSpans) {
  qsa::testing::LlmStandIn llm_stand_in;
  llm_stand_in.start();
  setenv("OPENAI_BASE_URL", llm_stand_in.base_url().c_str(), 1);
  setenv("OPENAI_API_KEY", "sk-secret-key", 1);
  qsa::testing::LlmStandIn::Answer keys;
  keys.content = R"({"answer":["ID"]})";
  llm_stand_in.push(keys);
  llm::CompletionFn completion = traced_llm(llm::make_completion());
  nlohmann::json columns;
  {
    SpanScope build(tracer_, "build");
    columns = llm::StructuredClient(completion)
                  .create("gpt-4o-mini", {{"system", "s"}, {"user", "u"}},
                          llm::primary_key_answer_schema());
  }
  EXPECT_EQ(columns, nlohmann::json::parse(R"(["ID"])"));
  auto traces = stand_in_.traces();
  ASSERT_EQ(traces.size(), 1u);
  std::string text = spans_of(traces[0]);
  EXPECT_EQ(text.find("sk-secret-key"), std::string::npos);
  auto spans = v2_spans(text, traces[0].request_id);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[1]["attributes"]["mlflow.spanInputs"]["response_format"]["json_schema"]["name"],
            "primary_key_columns");
  unsetenv("OPENAI_BASE_URL");
  unsetenv("OPENAI_API_KEY");
}

TEST_F(RestTracing, FailingCallIsAnErrorSpanAndTheFailurePassesThrough) {
  llm::CompletionFn traced =
      traced_llm([](const llm::CompletionRequest&) -> llm::CompletionResponse {
        // Thrown inside the traced call so the test sees how the LLM span and the root record a
        // failure.
        throw ServiceError("llm", 503, "llm: chat completion failed: HTTP 503");
      });
  // The block opens the root, so the exception passes through both scopes; the test expects it
  // unchanged, with its status and message.
  if (auto failure = THROWN(
          {
            SpanScope build(tracer_, "build");
            traced(request("x"));
          },
          ServiceError)) {
    EXPECT_EQ(failure->status(), 503);
    EXPECT_STREQ(failure->what(), "llm: chat completion failed: HTTP 503");
  }
  auto traces = stand_in_.traces();
  ASSERT_EQ(traces.size(), 1u);
  EXPECT_EQ(traces[0].status, "ERROR");
  auto spans = v2_spans(spans_of(traces[0]), traces[0].request_id);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0]["status_code"], "ERROR");
  const auto& llm_span = spans[1];
  EXPECT_EQ(llm_span["status_code"], "ERROR");
  // The status message joins the exception type and its message; the details repeat in a single
  // exception event.
  EXPECT_EQ(llm_span["status_message"], "ServiceError: llm: chat completion failed: HTTP 503");
  ASSERT_EQ(llm_span["events"].size(), 1u);
  EXPECT_EQ(llm_span["events"][0]["name"], "exception");
  EXPECT_EQ(llm_span["events"][0]["attributes"]["exception.type"], "ServiceError");
  EXPECT_EQ(llm_span["events"][0]["attributes"]["exception.message"],
            "llm: chat completion failed: HTTP 503");
  // A failed call records no outputs.
  EXPECT_FALSE(llm_span["attributes"].contains("mlflow.spanOutputs"));
}

TEST_F(RestTracing, ExportFailuresAreWarningsAndLeaveResultsUntouched) {
  struct Case {
    std::string route;
    int status;
  };
  // Each case fails one export step once: starting the trace, ending it, or uploading the
  // artifact. The traced result must be unchanged and a warning must name the HTTP status.
  const Case cases[] = {{"POST /api/2.0/mlflow/traces", 500},
                        {"PATCH /api/2.0/mlflow/traces/", 404},
                        {"PUT /api/2.0/mlflow-artifacts/", 403}};
  llm::CompletionFn traced =
      traced_llm([](const llm::CompletionRequest&) { return answer("kept"); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route);
    stand_in_.fail(c.route, c.status, 1);
    log::Capture capture;
    std::string content;
    {
      SpanScope build(tracer_, "build");
      content = traced(request("x")).content.value_or("");
    }
    EXPECT_EQ(content, "kept");
    EXPECT_NE(capture.text().find("warning quarrix_semantic_agent mlflow: trace "),
              std::string::npos)
        << capture.text();
    EXPECT_NE(capture.text().find("not exported: mlflow: "), std::string::npos);
    EXPECT_NE(capture.text().find("HTTP " + std::to_string(c.status)), std::string::npos);
  }

  // A server that is gone, or too slow for the export time limit, is one warning too.
  auto gone = make_tracer(stand_in_.base_url(), std::chrono::seconds(10));
  // Both tracers are built while the server still answers, since building one selects the
  // experiment. With a 400 ms server delay against a 50 ms budget, the slow one's export runs past
  // its deadline.
  auto slow = make_tracer(stand_in_.base_url(), std::chrono::milliseconds(50));
  stand_in_.set_delay(std::chrono::milliseconds(400));
  {
    log::Capture capture;
    {
      SpanScope build(slow, "build");
      EXPECT_EQ(traced(request("x")).content.value_or(""), "kept");
    }
    EXPECT_NE(capture.text().find("not exported"), std::string::npos) << capture.text();
  }
  // The delay is reset before stopping so the gone tracer fails only because nothing answers.
  stand_in_.set_delay(std::chrono::milliseconds(0));
  stand_in_.stop();
  {
    log::Capture capture;
    {
      SpanScope build(gone, "build");
      EXPECT_EQ(traced(request("x")).content.value_or(""), "kept");
    }
    EXPECT_NE(capture.text().find("not exported"), std::string::npos) << capture.text();
  }
}

TEST_F(RestTracing, SpansGoWhereTheArtifactLocationSays) {
  TempDir dir;
  llm::CompletionFn traced = traced_llm([](const llm::CompletionRequest&) { return answer("a"); });

  stand_in_.set_trace_artifact_location("file://" + dir.path().string());
  {
    SpanScope build(tracer_, "build");
    traced(request("x"));
  }
  std::string local_id = stand_in_.traces().back().request_id;
  auto local = dir.path() / "traces" / local_id / "artifacts" / "traces.json";
  EXPECT_EQ(v2_spans(read_file(local), local_id).size(), 2u);

  // An unsupported scheme loses only the spans: the trace info is already recorded, and a warning
  // names the scheme.
  stand_in_.set_trace_artifact_location("s3://bucket/path");
  log::Capture capture;
  {
    SpanScope build(tracer_, "build");
    traced(request("x"));
  }
  EXPECT_EQ(stand_in_.traces().back().status, "OK") << "the trace info is still recorded";
  EXPECT_NE(capture.text().find("artifact location scheme \"s3\" is not supported"),
            std::string::npos)
      << capture.text();
}

TEST_F(RestTracing, AnArtifactLocationQuotedInAnErrorKeepsItOnOneLine) {
  // The newline must appear escaped in the message so the error stays one line.
  stand_in_.set_trace_artifact_location("odd\nscheme://x");
  RestOptions options;
  options.base_url = stand_in_.base_url();
  RestStore store(options);
  TraceData trace;
  // A minimal trace: a 32-character trace id and one root span are enough to reach the artifact
  // step, where the scheme is rejected.
  trace.trace_id = std::string(32, 'a');
  SpanData root;
  root.name = "build";
  root.span_id = 1;
  root.status_code = "OK";
  trace.spans.push_back(root);
  Experiment experiment = select_experiment(store, kName);
  EXPECT_THROW_MSG(
      store.log_trace(experiment, trace,
                      std::chrono::steady_clock::now() + std::chrono::seconds(10)),
      RuntimeError,
      "mlflow: spans not saved: artifact location scheme \"odd\\nscheme\" is not supported");
}

TEST_F(RestTracing, ConcurrentBuildsOnTwoThreadsMakeSeparateTraces) {
  llm::CompletionFn traced =
      traced_llm([](const llm::CompletionRequest& r) { return answer(r.messages.back().content); });
  // Each thread opens its own root on the shared tracer and makes five calls. Yielding between
  // calls lets the threads interleave, so spans from one thread must never land in the other's
  // trace.
  auto run = [&](const std::string& name) {
    SpanScope build(tracer_, name);
    for (int i = 0; i < 5; ++i) {
      traced(request(name + "-" + std::to_string(i)));
      std::this_thread::yield();
    }
  };
  std::thread a(run, "build-a");
  std::thread b(run, "build-b");
  a.join();
  b.join();

  auto traces = stand_in_.traces();
  ASSERT_EQ(traces.size(), 2u);
  std::set<std::string> trace_ids;
  for (const auto& trace : traces) {
    std::string name = trace.tags.at("mlflow.traceName");
    auto spans = v2_spans(spans_of(trace), trace.request_id);
    // One root plus five LLM spans per trace, each child under that root with the thread's own
    // prompts.
    ASSERT_EQ(spans.size(), 6u);
    trace_ids.insert(spans[0]["context"]["trace_id"].get<std::string>());
    for (std::size_t i = 1; i < spans.size(); ++i) {
      EXPECT_EQ(spans[i]["parent_id"], spans[0]["context"]["span_id"]);
      EXPECT_EQ(spans[i]["context"]["trace_id"], spans[0]["context"]["trace_id"]);
      std::string prompt = spans[i]["attributes"]["mlflow.spanInputs"]["messages"][1]["content"];
      EXPECT_TRUE(prompt.starts_with(name + "-")) << prompt << " in " << name;
    }
  }
  EXPECT_EQ(trace_ids.size(), 2u);
}

TEST(Tracing, WithoutTracerNothingIsRecordedAndCallsPassThrough) {
  // Clears any tracer left by another test so the scope below has none to record into.
  set_tracer(nullptr);
  int calls = 0;
  llm::CompletionFn traced = traced_llm([&](const llm::CompletionRequest&) {
    ++calls;
    return answer("plain");
  });
  // Without a tracer argument the scope uses the process tracer; with none set it records nothing
  // and calls pass straight through.
  SpanScope build("build");
  EXPECT_FALSE(build.recording());
  EXPECT_EQ(traced(request("x")).content.value_or(""), "plain");
  EXPECT_EQ(calls, 1);
}

TEST(Tracing, LlmCallOutsideAnyScopeIsATraceOfItsOwn) {
  qsa::testing::MlflowStandIn stand_in;
  stand_in.start();
  RestOptions options;
  options.base_url = stand_in.base_url();
  auto store = std::make_shared<RestStore>(options);
  set_tracer(std::make_shared<Tracer>(store, select_experiment(*store, kName)));
  // With no open scope, the LLM call becomes a one-span trace named after its span.
  traced_llm([](const llm::CompletionRequest&) { return answer("a"); })(request("x"));
  // Cleared right away so the process tracer, which points at a local MlflowStandIn, doesn't
  // outlive this test.
  set_tracer(nullptr);
  auto traces = stand_in.traces();
  ASSERT_EQ(traces.size(), 1u);
  EXPECT_EQ(traces[0].tags.at("mlflow.traceName"), "completion");
}

TEST(FileTracing, TraceIsWrittenInTheFileStoreLayout) {
  TempDir dir;
  std::filesystem::path root = dir.path() / "mlruns";
  auto store = std::make_shared<FileStore>(root);
  Experiment experiment = select_experiment(*store, kName);
  auto tracer = std::make_shared<Tracer>(store, experiment);
  llm::CompletionFn traced = traced_llm([](const llm::CompletionRequest&) { return answer("a"); });
  {
    SpanScope build(tracer, "build");
    traced(request("p1"));
    {
      SpanScope inner(tracer, "step");
      traced(request("p2"));
    }
  }

  // Traces sit under the experiment directory, one directory per trace named by the request id.
  std::filesystem::path traces_dir = root / experiment.experiment_id / "traces";
  std::vector<std::filesystem::path> trace_dirs;
  for (const auto& entry : std::filesystem::directory_iterator(traces_dir))
    trace_dirs.push_back(entry.path());
  ASSERT_EQ(trace_dirs.size(), 1u);
  const auto& trace_dir = trace_dirs[0];
  std::string request_id = trace_dir.filename().string();
  // In the file layout the request id is 32 lowercase hex digits without the 0x prefix.
  EXPECT_TRUE(is_hex_id(request_id, 32, false));

  YAML::Node info = YAML::LoadFile((trace_dir / "trace_info.yaml").string());
  std::set<std::string> keys;
  for (const auto& item : info) keys.insert(item.first.as<std::string>());
  EXPECT_EQ(keys, (std::set<std::string>{"request_id", "experiment_id", "timestamp_ms",
                                         "execution_time_ms", "status"}));
  EXPECT_EQ(info["request_id"].as<std::string>(), request_id);
  EXPECT_EQ(info["experiment_id"].as<std::string>(), experiment.experiment_id);
  // Both ids quoted: an id of decimal digits alone must read back as a text.
  EXPECT_NE(read_file(trace_dir / "trace_info.yaml")
                .find("experiment_id: '" + experiment.experiment_id + "'"),
            std::string::npos);
  EXPECT_NE(read_file(trace_dir / "trace_info.yaml").find("request_id: '" + request_id + "'"),
            std::string::npos);
  EXPECT_EQ(info["status"].as<std::string>(), "OK");
  EXPECT_GE(info["execution_time_ms"].as<std::int64_t>(), 0);

  // Request metadata and tags are one file per key, named after the key and holding the bare
  // value.
  EXPECT_EQ(read_file(trace_dir / "request_metadata" / "mlflow.trace_schema.version"), "2");
  EXPECT_EQ(read_file(trace_dir / "tags" / "mlflow.traceName"), "build");
  std::string artifact_uri = "file://" + trace_dir.string() + "/artifacts";
  EXPECT_EQ(read_file(trace_dir / "tags" / "mlflow.artifactLocation"), artifact_uri);

  auto spans = v2_spans(read_file(trace_dir / "artifacts" / "traces.json"), request_id);
  // Spans follow start order: build, the first call, step, then the call made inside step, whose
  // parent is step rather than the root.
  ASSERT_EQ(spans.size(), 4u);
  EXPECT_EQ(spans[0]["name"], "build");
  EXPECT_EQ(spans[2]["name"], "step");
  EXPECT_EQ(spans[1]["parent_id"], spans[0]["context"]["span_id"]);
  EXPECT_EQ(spans[2]["parent_id"], spans[0]["context"]["span_id"]);
  EXPECT_EQ(spans[3]["parent_id"], spans[2]["context"]["span_id"]);
  EXPECT_EQ(spans[3]["attributes"]["mlflow.spanType"], "LLM");
}

}  // namespace
}  // namespace qsa::mlflow
