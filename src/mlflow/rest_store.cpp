/*
 * Talks to an MLflow tracking server over its REST API through the http helpers. call builds each
 * request from the base URL and the auth options, turns non-2xx answers into MlflowError, and
 * either retries (no deadline) or makes one attempt bounded by the time left (deadline).
 * Experiment lookup and creation map the server's error codes to nullopt and to ExperimentExists.
 * log_trace starts a trace, ends it with a PATCH, then hands the span JSON to upload_spans, which
 * chooses a PUT target or a local file from the artifact URI's scheme.
 */
#include "mlflow/rest_store.h"

#include <filesystem>
#include <fstream>

#include "common/log.h"
#include "mlflow/trace_json.h"

namespace qsa::mlflow {
namespace {

// Milliseconds left before the deadline, truncated. Anything under one whole millisecond counts as
// expired and throws, so a request never gets a zero or negative timeout.
std::chrono::milliseconds remaining(Deadline deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) throw RuntimeError("mlflow: the export time limit was reached");
  return left;
}

// Text before the first colon, or empty when there is none: "mlflow-artifacts:/1/x" gives
// "mlflow-artifacts".
std::string scheme_of(const std::string& uri) {
  auto colon = uri.find(':');
  return colon == std::string::npos ? "" : uri.substr(0, colon);
}

// URL-encodes each slash-separated segment while keeping the slashes: "a b/c" becomes the encoding
// of "a b" followed by "/c". An empty path gives the encoding of the empty string.
std::string encode_path(const std::string& path) {
  std::string out;
  std::size_t start = 0;
  for (;;) {
    auto slash = path.find('/', start);
    out += http::url_encode(
        path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) return out;
    out += '/';
    start = slash + 1;
  }
}

// Trims leading and trailing slashes so that joining with "/" adds no doubled or trailing
// separator.
std::string strip_slashes(std::string text) {
  while (!text.empty() && text.front() == '/') text.erase(0, 1);
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

RestStore::RestStore(RestOptions options) : options_(std::move(options)) {
  while (!options_.base_url.empty() && options_.base_url.back() == '/')
    options_.base_url.pop_back();
  std::string origin = http::origin_of(options_.base_url);
  auto scheme_end = options_.base_url.find("://");
  auto path_start =
      options_.base_url.find('/', scheme_end == std::string::npos ? 0 : scheme_end + 3);
  display_base_ =
      origin + (path_start == std::string::npos ? "" : options_.base_url.substr(path_start));
}

std::string RestStore::describe() const { return "the tracking server " + display_base_; }

nlohmann::json RestStore::call(const std::string& method, const std::string& path,
                               const std::string& query, const nlohmann::json& body,
                               std::optional<Deadline> deadline) {
  http::Request request;
  request.method = method;
  // Callers pass a path beginning with "/" and a query they have already encoded.
  request.url = options_.base_url + path + (query.empty() ? "" : "?" + query);
  request.headers = options_.auth_headers;
  request.extra_ca_file = options_.extra_ca_file;
  // Only requests other than GET carry the JSON body and a Content-Type header.
  if (method != "GET") {
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = json_text(body);
  }
  http::Response response;
  // With a deadline the request is made once, with the time left as its timeout. Without one it
  // uses the fixed timeout and retries on 429 and any 5xx, up to max_retries times.
  if (deadline) {
    request.timeout = remaining(*deadline);
    response = http::perform(request, "mlflow");
  } else {
    request.timeout = options_.request_timeout;
    http::RetryPolicy policy;
    policy.max_retries = options_.max_retries;
    policy.retry_status = [](int status) { return status == 429 || status >= 500; };
    policy.sleep = options_.sleep;
    response = http::perform_with_retries(request, "mlflow", policy);
  }
  // Parsed without exceptions, so a body that is not JSON becomes a discarded value. A 2xx answer
  // turns that into an empty object, which callers can still query with value().
  auto answer = nlohmann::json::parse(response.body, nullptr, false);
  if (response.status >= 200 && response.status < 300) {
    if (answer.is_discarded()) answer = nlohmann::json::object();
    return answer;
  }
  std::string code;
  std::string message;
  // The error text prefers MLflow's error_code and message fields. A 404 without them is reported
  // as ENDPOINT_NOT_FOUND, and any other answer carries its raw body, cut to 300 by excerpt.
  if (answer.is_object() && answer.contains("error_code") && answer["error_code"].is_string()) {
    code = answer["error_code"].get<std::string>();
    if (answer.contains("message") && answer["message"].is_string())
      message = answer["message"].get<std::string>();
  } else if (response.status == 404) {
    code = "ENDPOINT_NOT_FOUND";
  } else {
    message = response.body;
  }
  std::string text = "mlflow: " + method + " " + display_base_ + path + " failed: HTTP " +
                     std::to_string(response.status);
  if (!code.empty()) text += " " + code;
  if (!message.empty()) text += ": " + excerpt(message, 300);
  // The exception keeps the status, the code that callers branch on, and the whole body.
  throw MlflowError(response.status, code, text, response.body);
}

std::optional<Experiment> RestStore::get_experiment_by_name(const std::string& name) {
  nlohmann::json answer;
  try {
    answer = call("GET", "/api/2.0/mlflow/experiments/get-by-name",
                  "experiment_name=" + http::url_encode(name), nullptr, std::nullopt);
  } catch (const MlflowError& e) {
    // A missing experiment is an empty result rather than an error; every other failure
    // propagates.
    if (e.error_code() == "RESOURCE_DOES_NOT_EXIST") return std::nullopt;
    throw;
  }
  const auto& e = answer.value("experiment", nlohmann::json::object());
  if (!e.is_object() || !e.contains("experiment_id")) {
    throw RuntimeError("mlflow: get-by-name answer from " + display_base_ + " has no experiment");
  }
  Experiment experiment;
  const auto& id = e["experiment_id"];
  // An id sent as a JSON number is kept as its decimal text, so 12 becomes "12".
  experiment.experiment_id = id.is_string() ? id.get<std::string>() : id.dump();
  // Missing fields fall back to the requested name, an empty artifact location and the active
  // stage.
  experiment.name = e.value("name", name);
  experiment.artifact_location = e.value("artifact_location", "");
  experiment.lifecycle_stage = e.value("lifecycle_stage", "active");
  return experiment;
}

std::string RestStore::create_experiment(const std::string& name) {
  try {
    auto answer =
        call("POST", "/api/2.0/mlflow/experiments/create", "", {{"name", name}}, std::nullopt);
    const auto& id = answer.value("experiment_id", nlohmann::json());
    if (id.is_string()) return id.get<std::string>();
    if (id.is_number_integer()) return id.dump();
    throw RuntimeError("mlflow: create answer from " + display_base_ + " has no experiment_id");
  } catch (const MlflowError& e) {
    // A name that is already taken becomes ExperimentExists with the same text; other MlflowErrors
    // are rethrown unchanged.
    if (e.error_code() == "RESOURCE_ALREADY_EXISTS") throw ExperimentExists(e.what());
    throw;
  }
}

void RestStore::log_trace(const Experiment& experiment, const TraceData& trace, Deadline deadline) {
  TraceSummary summary = summarize(trace);
  // Starting and ending the trace both pass the deadline, so each is a single attempt bounded by
  // the time left, with no retries.
  nlohmann::json started = call("POST", "/api/2.0/mlflow/traces", "",
                                {{"experiment_id", experiment.experiment_id},
                                 {"timestamp_ms", summary.start_ms},
                                 {"request_metadata", key_value_list(summary.request_metadata)},
                                 {"tags", key_value_list(summary.tags)}},
                                deadline);
  const auto& info = started.value("trace_info", nlohmann::json::object());
  std::string request_id = info.is_object() ? info.value("request_id", "") : "";
  if (request_id.empty()) {
    throw RuntimeError("mlflow: start-trace answer from " + display_base_ + " has no request_id");
  }
  std::string artifact_uri;
  // The server's mlflow.artifactLocation tag wins, and the last such tag counts. Without one, the
  // location is derived from the experiment, so "mlflow-artifacts:/1" gives
  // "mlflow-artifacts:/1/traces/<id>/artifacts".
  if (info.contains("tags") && info["tags"].is_array()) {
    for (const auto& tag : info["tags"]) {
      if (tag.is_object() && tag.value("key", "") == "mlflow.artifactLocation")
        artifact_uri = tag.value("value", "");
    }
  }
  if (artifact_uri.empty() && !experiment.artifact_location.empty()) {
    artifact_uri = experiment.artifact_location + "/traces/" + request_id + "/artifacts";
  }

  // The trace is ended before the artifact URI is checked, so it is closed on the server even when
  // its spans cannot be saved.
  call("PATCH", "/api/2.0/mlflow/traces/" + http::url_encode(request_id), "",
       {{"timestamp_ms", summary.end_ms},
        {"status", summary.status},
        {"request_metadata", key_value_list(summary.request_metadata)},
        {"tags", key_value_list(summary.tags)}},
       deadline);

  if (artifact_uri.empty()) {
    throw RuntimeError("mlflow: trace " + excerpt(request_id, 100) +
                       " has no artifact location; spans not saved");
  }
  upload_spans(artifact_uri, json_text(trace_data_json(trace, request_id)), deadline);
  log::debug("mlflow: exported trace {} ({} spans)", request_id, trace.spans.size());
}

void RestStore::upload_spans(const std::string& artifact_uri, const std::string& content,
                             Deadline deadline) {
  std::string scheme = scheme_of(artifact_uri);
  std::string url;
  if (scheme == "mlflow-artifacts") {
    std::string rest = artifact_uri.substr(scheme.size() + 1);
    std::string base = options_.base_url;
    if (rest.starts_with("//")) {
      auto host_end = rest.find('/', 2);
      std::string host =
          rest.substr(2, host_end == std::string::npos ? std::string::npos : host_end - 2);
      rest = host_end == std::string::npos ? "" : rest.substr(host_end);
      if (!host.empty()) base = scheme_of(options_.base_url) + "://" + host;
    }
    url = base + "/api/2.0/mlflow-artifacts/artifacts/" + encode_path(strip_slashes(rest)) +
          "/traces.json";
  } else if (scheme == "http" || scheme == "https") {
    // An http or https artifact URI is written to directly, with the file name appended.
    url = artifact_uri + "/traces.json";
  } else if (scheme == "file" || scheme.empty()) {
    std::filesystem::path dir =
        scheme == "file" ? artifact_uri.substr(artifact_uri.starts_with("file://") ? 7 : 5)
                         : artifact_uri;
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / "traces.json", std::ios::binary | std::ios::trunc);
    out << content;
    if (!out.flush()) throw RuntimeError("mlflow: cannot write " + (dir / "traces.json").string());
    return;
  } else {
    throw RuntimeError("mlflow: spans not saved: artifact location scheme \"" +
                       excerpt(scheme, 100) + "\" is not supported");
  }
  http::Request request;
  request.method = "PUT";
  request.url = url;
  request.headers = options_.auth_headers;
  request.headers.emplace_back("Content-Type", "application/json");
  request.extra_ca_file = options_.extra_ca_file;
  request.body = content;
  // The upload is a single attempt with the time left, and its error message names only the URL's
  // origin.
  request.timeout = remaining(deadline);
  http::Response response = http::perform(request, "mlflow");
  if (response.status < 200 || response.status >= 300) {
    throw MlflowError(response.status, "",
                      "mlflow: PUT " + http::origin_of(url) + " (traces.json) failed: HTTP " +
                          std::to_string(response.status),
                      response.body);
  }
}

}  // namespace qsa::mlflow
