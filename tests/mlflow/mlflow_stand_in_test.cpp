// The MLflow stand-in refuses malformed requests as the tracking server does: 400 with
// INVALID_PARAMETER_VALUE, storing nothing.

#include "mlflow/mlflow_stand_in.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

namespace {

using nlohmann::json;

// Appended to every type-error message below; the path-name refusals further down are compared
// without it.
constexpr const char* kSeeDocs = " See the API docs for more information about request parameters.";

TEST(MlflowStandIn, RefusesMalformedFieldsWithInvalidParameterValue) {
  qsa::testing::MlflowStandIn stand_in;
  stand_in.start();
  httplib::Client http(stand_in.base_url());
  // Builds a valid trace start body; update replaces only the top-level keys given, so each case
  // differs from a good request by one field.
  auto start_trace = [](json changes) {
    json body = {{"experiment_id", "0"},
                 {"timestamp_ms", 1700000000000},
                 {"request_metadata", {{{"key", "mlflow.trace_schema.version"}, {"value", "2"}}}},
                 {"tags", {{{"key", "mlflow.traceName"}, {"value", "build"}}}}};
    body.update(changes);
    return body;
  };

  // A well-formed start, with the int64 timestamp given as a text as protobuf allows.
  auto started =
      http.Post("/api/2.0/mlflow/traces", start_trace({{"timestamp_ms", "1700000000000"}}).dump(),
                "application/json");
  ASSERT_TRUE(started);
  ASSERT_EQ(started->status, 200) << started->body;
  // The id of the one accepted trace is used to build the PATCH path for the end-of-trace cases.
  const std::string request_id = json::parse(started->body)["trace_info"]["request_id"];

  struct Case {
    std::string name;
    std::string method;
    std::string path;
    json body;
    std::string message;
  };
  const std::string traces = "/api/2.0/mlflow/traces";
  const std::string end = traces + "/" + request_id;
  // Each case breaks one field's type or shape, at start, at end, or on experiment creation. The
  // expected message quotes the value in the server's own notation and type names.
  const Case cases[] = {
      {"numeric experiment id", "POST", traces, start_trace({{"experiment_id", 0}}),
       "Invalid value 0 for parameter 'experiment_id' supplied. Hint: Value was of type 'int'."},
      {"metadata item without a key", "POST", traces,
       start_trace({{"request_metadata", {{{"value", "x"}}}}}),
       "Invalid value [{'value': 'x'}] for parameter 'request_metadata' supplied. Hint: Value was "
       "of type 'list'."},
      {"tag item with an empty key", "POST", traces,
       start_trace({{"tags", {{{"key", ""}, {"value", "x"}}}}}),
       "Invalid value [{'key': '', 'value': 'x'}] for parameter 'tags' supplied. Hint: Value was "
       "of type 'list'."},
      {"tag value not a text", "POST", traces,
       start_trace({{"tags", {{{"key", "k"}, {"value", 5}}}}}),
       "Invalid value [{'key': 'k', 'value': 5}] for parameter 'tags' supplied. Hint: Value was "
       "of type 'list'."},
      {"timestamp not an integer", "POST", traces, start_trace({{"timestamp_ms", "soon"}}),
       "Invalid value 'soon' for parameter 'timestamp_ms' supplied. Hint: Value was of type "
       "'str'."},
      {"end timestamp as a list", "PATCH", end, json{{"timestamp_ms", json::array()}},
       "Invalid value [] for parameter 'timestamp_ms' supplied. Hint: Value was of type 'list'."},
      {"end status as a number", "PATCH", end, json{{"timestamp_ms", 1}, {"status", 1}},
       "Invalid value 1 for parameter 'status' supplied. Hint: Value was of type 'int'."},
      {"end tags as a mapping", "PATCH", end, json{{"tags", {{"k", "v"}}}},
       "Invalid value {'k': 'v'} for parameter 'tags' supplied. Hint: Value was of type 'dict'."},
      {"create with a numeric name", "POST", "/api/2.0/mlflow/experiments/create",
       json{{"name", 7}},
       "Invalid value 7 for parameter 'name' supplied. Hint: Value was of type 'int'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases use only POST or PATCH, so anything not POST is sent as PATCH.
    auto res = c.method == "POST" ? http.Post(c.path, c.body.dump(), "application/json")
                                  : http.Patch(c.path, c.body.dump(), "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    // The whole body is compared, so the MlflowStandIn may add no fields beyond the error code and
    // message.
    EXPECT_EQ(json::parse(res->body),
              (json{{"error_code", "INVALID_PARAMETER_VALUE"}, {"message", c.message + kSeeDocs}}));
  }

  // Tag keys that resolve to another name as a path, at the start and at the end of a trace.
  struct PathCase {
    std::string key;
    std::string resolves_to;
  };
  // Each key's expected resolved form is listed. Keys that resolve to themselves, like ../x and
  // /abs, are refused as well, with the same message.
  for (const PathCase& c : {PathCase{"a/../b", "b"}, PathCase{"../x", "../x"},
                            PathCase{"a/./b", "a/b"}, PathCase{"/abs", "/abs"}}) {
    SCOPED_TRACE(c.key);
    const json tags = {{{"key", c.key}, {"value", "v"}}};
    // json(key).dump() gives the key quoted as a JSON string, which is how the message shows it.
    const std::string message =
        "Invalid value " + json(c.key).dump() +
        " for parameter 'key' supplied: Names may be treated as files in certain cases, and must "
        "not resolve to other names when treated as such. This name would resolve to '" +
        c.resolves_to + "'";
    auto res = http.Post(traces, start_trace({{"tags", tags}}).dump(), "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    EXPECT_EQ(json::parse(res->body),
              (json{{"error_code", "INVALID_PARAMETER_VALUE"}, {"message", message}}));
    // Ending the trace with the same tags is refused too; only the status is checked here.
    res = http.Patch(end, json{{"tags", tags}}.dump(), "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
  }

  // Only the one good start was stored. Its text timestamp became an integer, and it stays
  // IN_PROGRESS because every end request was refused. The numeric-name create left no experiment
  // named 7.
  ASSERT_EQ(stand_in.traces().size(), 1u);
  EXPECT_EQ(stand_in.traces()[0].timestamp_ms, 1700000000000);
  EXPECT_EQ(stand_in.traces()[0].status, "IN_PROGRESS");
  EXPECT_EQ(stand_in.traces()[0].tags.count("mlflow.traceName"), 1u);
  EXPECT_FALSE(stand_in.experiment("7").has_value());
}

}  // namespace
