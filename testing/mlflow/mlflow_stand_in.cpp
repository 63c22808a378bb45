/*
 * Mimics the parts of an MLflow tracking server that trace logging uses: health, experiment lookup
 * and creation, trace start and end, and artifact upload, all served on loopback. Every route is
 * wrapped so that before() first records the request, sleeps for the set delay and may answer with
 * a scripted fault instead of the handler. Experiments, traces, artifacts, faults and the request
 * log are members guarded by mutex_, and helpers with the _locked suffix expect it to be held.
 * Request fields are checked in the server's style, with Python-formatted values and hint texts,
 * so tests can match its messages.
 */
#include "mlflow/mlflow_stand_in.h"

#include <charconv>
#include <cstdio>
#include <initializer_list>
#include <thread>
#include <vector>

namespace qsa::testing {
namespace {

void answer_json(httplib::Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

// Errors use the tracking server's body shape, {"error_code", "message"}.
void answer_error(httplib::Response& res, int status, const std::string& code,
                  const std::string& message) {
  answer_json(res, status, {{"error_code", code}, {"message", message}});
}

constexpr const char* kSeeDocs = " See the API docs for more information about request parameters.";

// A JSON value as Python prints it, as the tracking server's messages show request values.
std::string python_text(const nlohmann::json& value) {
  // Prints like Python's repr: {"a": [1, null, "it's"]} gives {'a': [1, None, 'it\'s']}. Numbers
  // fall through to the JSON dump.
  if (value.is_null()) return "None";
  if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
  if (value.is_string()) {
    std::string out = "'";
    for (char c : value.get<std::string>()) {
      if (c == '\'' || c == '\\') out += '\\';
      out += c;
    }
    return out + "'";
  }
  if (value.is_array()) {
    std::string out = "[";
    // out starts with one bracket, so a size above 1 means an item is already written; no item
    // prints as empty, since a string gives at least ''.
    for (const auto& item : value) out += (out.size() > 1 ? ", " : "") + python_text(item);
    return out + "]";
  }
  if (value.is_object()) {
    std::string out = "{";
    for (const auto& [k, v] : value.items()) {
      out += (out.size() > 1 ? ", " : "") + python_text(k) + ": " + python_text(v);
    }
    return out + "}";
  }
  return value.dump();
}

// Signed and unsigned integers are int and other numbers float; objects fall through to dict.
std::string python_type(const nlohmann::json& value) {
  if (value.is_null()) return "NoneType";
  if (value.is_boolean()) return "bool";
  if (value.is_number_integer()) return "int";
  if (value.is_number()) return "float";
  if (value.is_string()) return "str";
  if (value.is_array()) return "list";
  return "dict";
}

// Name "tags" with value "x" gives "Invalid value 'x' for parameter 'tags' supplied. Hint: Value
// was of type 'str'." followed by kSeeDocs.
std::string invalid_parameter(const std::string& name, const nlohmann::json& value) {
  return "Invalid value " + python_text(value) + " for parameter '" + name +
         "' supplied. Hint: Value was of type '" + python_type(value) + "'." + kSeeDocs;
}

// An int64 field: a JSON integer or a text of one, as protobuf's JSON reader takes it.
bool int_like(const nlohmann::json& value) {
  // "-3" and 42 pass. "", " 12", "1.0", "12a" and a text beyond the int64 range fail, since
  // from_chars must take the whole text without error.
  if (value.is_number_integer()) return true;
  if (!value.is_string()) return false;
  const std::string text = value.get<std::string>();
  std::int64_t parsed = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// A list of {"key", "value"} texts in which every item has a key.
bool key_value_items(const nlohmann::json& value) {
  // An empty list passes. A value may be missing but must be text when present, and a key must be
  // non-empty text.
  if (!value.is_array()) return false;
  for (const auto& item : value) {
    if (!item.is_object()) return false;
    auto key = item.find("key");
    if (key == item.end() || !key->is_string() || key->get<std::string>().empty()) return false;
    if (auto v = item.find("value"); v != item.end() && !v->is_string()) return false;
  }
  return true;
}

// posixpath.normpath.
std::string normalized_path(const std::string& path) {
  // Traced: "a/./b" gives "a/b", "a/" gives "a", "a/../.." gives "..", "/../a" gives "/a", and an
  // empty path gives ".".
  if (path.empty()) return ".";
  std::size_t slashes = 0;
  while (slashes < path.size() && path[slashes] == '/') ++slashes;
  // Exactly two leading slashes are kept as "//"; one, or three and more, collapse to "/".
  const std::string prefix = slashes == 2 ? "//" : (slashes > 0 ? "/" : "");
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Runs while start is at most size(), so the segment after the last slash is handled; end
  // becomes size() when no slash remains, and start then passes size() to stop.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") {
      // ".." is kept only in a relative path when nothing can be removed (an empty list, or a ".."
      // before it); on an absolute path a leading ".." is dropped.
      if (part != ".." || (prefix.empty() && parts.empty()) ||
          (!parts.empty() && parts.back() == "..")) {
        parts.push_back(part);
      } else if (!parts.empty()) {
        parts.pop_back();
      }
    }
    start = end + 1;
  }
  std::string out = prefix;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i > 0 ? "/" : "") + parts[i];
  // A relative path that cancels out, such as "a/..", becomes ".".
  return out.empty() ? "." : out;
}

// Tag keys may name files in a store, so a key must not resolve to another name as a path.
std::optional<std::string> tag_key_error(const std::string& key) {
  // A key passes only when normalizing leaves it unchanged and it is not "." and starts with
  // neither ".." nor "/". "a/b" passes; "a//b" (which becomes "a/b"), "../x" and "..x" fail.
  const std::string norm = normalized_path(key);
  if (norm == key && norm != "." && !norm.starts_with("..") && !norm.starts_with("/")) {
    return std::nullopt;
  }
  // Unlike invalid_parameter, this message shows the key as a double-quoted JSON text.
  return "Invalid value " + nlohmann::json(key).dump() +
         " for parameter 'key' supplied: Names may be treated as files in certain cases, and "
         "must not resolve to other names when treated as such. This name would resolve to '" +
         norm + "'";
}

enum class FieldKind : std::uint8_t { kString, kIntLike, kKeyValues, kArray };

struct FieldRule {
  const char* name;
  FieldKind kind;
};

// The first field of `body` that breaks its rule, as the INVALID_PARAMETER_VALUE message.
std::optional<std::string> field_error(const nlohmann::json& body,
                                       std::initializer_list<FieldRule> rules) {
  // Rules are checked in the given order and absent fields are skipped, so the first bad field
  // that is present is the one reported.
  for (const FieldRule& rule : rules) {
    auto it = body.find(rule.name);
    if (it == body.end()) continue;
    bool ok = false;
    switch (rule.kind) {
      case FieldKind::kString:
        ok = it->is_string();
        break;
      case FieldKind::kIntLike:
        ok = int_like(*it);
        break;
      case FieldKind::kKeyValues:
        ok = key_value_items(*it);
        break;
      case FieldKind::kArray:
        ok = it->is_array();
        break;
    }
    if (!ok) return invalid_parameter(rule.name, *it);
  }
  // Tag keys are checked only after every typed field passed, and only when tags is a key-value
  // list. key_value_items has then ensured each tag has a non-empty text key, which the get below
  // relies on.
  if (auto tags = body.find("tags"); tags != body.end() && key_value_items(*tags)) {
    for (const auto& tag : *tags) {
      if (auto error = tag_key_error(tag["key"].get<std::string>())) return error;
    }
  }
  return std::nullopt;
}

// Expects a field that field_error already accepted as int-like. A missing field gives 0, and a
// text is parsed with from_chars.
std::int64_t int_value(const nlohmann::json& body, const char* name) {
  auto it = body.find(name);
  if (it == body.end()) return 0;
  if (!it->is_string()) return it->get<std::int64_t>();
  const std::string text = it->get<std::string>();
  std::int64_t parsed = 0;
  std::from_chars(text.data(), text.data() + text.size(), parsed);
  return parsed;
}

// A later duplicate key overwrites an earlier one, a missing value becomes "", and items without a
// text key are skipped. The std::map orders the keys, so key_value_list writes them sorted.
std::map<std::string, std::string> key_values(const nlohmann::json& list) {
  std::map<std::string, std::string> out;
  if (!list.is_array()) return out;
  for (const auto& item : list) {
    if (item.is_object() && item.contains("key") && item["key"].is_string())
      out[item["key"].get<std::string>()] = item.value("value", "");
  }
  return out;
}

nlohmann::json key_value_list(const std::map<std::string, std::string>& values) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [k, v] : values) out.push_back({{"key", k}, {"value", v}});
  return out;
}

}  // namespace

// Experiment "0", named Default, exists from the start.
MlflowStandIn::MlflowStandIn() {
  experiments_.push_back({"0", "Default", "active", "mlflow-artifacts:/0"});
  auto& s = server_.server();

  // Every route records its request and may answer with a fault instead.
  auto route = [this](auto handler) {
    // The wrapped handler runs only when before() did not answer with a fault. before() takes and
    // releases mutex_ itself, so handlers lock again as they need.
    return [this, handler](const httplib::Request& req, httplib::Response& res) {
      if (!before(req, res)) handler(req, res);
    };
  };

  s.Get("/health", route([](const httplib::Request&, httplib::Response& res) {
          res.set_content("OK", "text/plain");
        }));

  s.Get("/api/2.0/mlflow/experiments/get-by-name",
        route([this](const httplib::Request& req, httplib::Response& res) {
          std::lock_guard lock(mutex_);
          auto name = req.get_param_value("experiment_name");
          // When no active experiment has that name, a deleted one is returned with its
          // lifecycle_stage, still with status 200.
          auto experiment = find_locked(name);
          if (!experiment) {
            return answer_error(res, 404, "RESOURCE_DOES_NOT_EXIST",
                                "Could not find experiment with name '" + name + "'");
          }
          answer_json(res, 200,
                      {{"experiment",
                        {{"experiment_id", experiment->id},
                         {"name", experiment->name},
                         {"artifact_location", experiment->artifact_location},
                         {"lifecycle_stage", experiment->lifecycle_stage},
                         {"creation_time", 0},
                         {"last_update_time", 0},
                         {"tags", nlohmann::json::array()}}}});
        }));

  s.Post("/api/2.0/mlflow/experiments/create",
         route([this](const httplib::Request& req, httplib::Response& res) {
           auto body = nlohmann::json::parse(req.body, nullptr, false);
           // A missing name is reported before any type check, with the server's
           // required-parameter text.
           if (!body.is_object() || !body.contains("name")) {
             return answer_error(
                 res, 400, "INVALID_PARAMETER_VALUE",
                 std::string("Missing value for required parameter 'name'.") + kSeeDocs);
           }
           // Here tags only needs to be a list; its keys are checked only if it is also a
           // key-value list.
           if (auto error = field_error(body, {{"name", FieldKind::kString},
                                               {"artifact_location", FieldKind::kString},
                                               {"tags", FieldKind::kArray}})) {
             return answer_error(res, 400, "INVALID_PARAMETER_VALUE", *error);
           }
           std::string name = body["name"].get<std::string>();
           std::lock_guard lock(mutex_);
           // With the race on, a missing name is created first, so the check below answers
           // RESOURCE_ALREADY_EXISTS while the experiment now exists, as when another client
           // creates it between lookup and create.
           if (create_race_ && !find_locked(name)) add_locked(name, "active");
           // A deleted experiment with the same name also blocks creation.
           if (auto existing = find_locked(name)) {
             return answer_error(res, 400, "RESOURCE_ALREADY_EXISTS",
                                 "Experiment '" + name + "' already exists.");
           }
           answer_json(res, 200, {{"experiment_id", add_locked(name, "active")}});
         }));

  s.Post("/api/2.0/mlflow/traces",
         route([this](const httplib::Request& req, httplib::Response& res) {
           auto body = nlohmann::json::parse(req.body, nullptr, false);
           if (!body.is_object() || !body.contains("experiment_id")) {
             return answer_error(res, 400, "INVALID_PARAMETER_VALUE", "Missing experiment_id");
           }
           if (auto error = field_error(body, {{"experiment_id", FieldKind::kString},
                                               {"timestamp_ms", FieldKind::kIntLike},
                                               {"request_metadata", FieldKind::kKeyValues},
                                               {"tags", FieldKind::kKeyValues}})) {
             return answer_error(res, 400, "INVALID_PARAMETER_VALUE", *error);
           }
           std::lock_guard lock(mutex_);
           std::string experiment_id = body["experiment_id"].get<std::string>();
           const Experiment* experiment = nullptr;
           // The experiment is looked up by id, not by name; it must exist and be active, or the
           // trace is refused.
           for (const auto& e : experiments_) {
             if (e.id == experiment_id) experiment = &e;
           }
           if (experiment == nullptr || experiment->lifecycle_stage != "active") {
             return answer_error(res, 400, "INVALID_PARAMETER_VALUE",
                                 "The experiment " + experiment_id + " must be active");
           }
           Trace trace;
           char id[33];
           // An id is the trace count plus one, written as 32 zero-padded hex digits, so the first
           // trace gets 31 zeros followed by 1.
           std::snprintf(id, sizeof id, "%032x", static_cast<unsigned>(traces_.size() + 1));
           trace.request_id = id;
           trace.experiment_id = experiment_id;
           trace.timestamp_ms = int_value(body, "timestamp_ms");
           trace.request_metadata = key_values(body.value("request_metadata", nlohmann::json()));
           trace.tags = key_values(body.value("tags", nlohmann::json()));
           // A location set by set_trace_artifact_location replaces the experiment's; with
           // experiment "0" the tag becomes mlflow-artifacts:/0/traces/<id>/artifacts.
           std::string location = trace_artifact_location_.empty() ? experiment->artifact_location
                                                                   : trace_artifact_location_;
           // Written after the client's tags, so it overrides a client tag with the same key.
           trace.tags["mlflow.artifactLocation"] =
               location + "/traces/" + trace.request_id + "/artifacts";
           traces_.push_back(trace);
           answer_json(res, 200, {{"trace_info", trace_info_json(trace)}});
         }));

  s.Patch(
      R"(/api/2.0/mlflow/traces/([0-9a-zA-Z-]+))",
      route([this](const httplib::Request& req, httplib::Response& res) {
        auto body = nlohmann::json::parse(req.body, nullptr, false);
        std::lock_guard lock(mutex_);
        for (auto& trace : traces_) {
          // The trace is found before the body is checked, so an unknown id gets 404 even when the
          // body is bad.
          if (trace.request_id != req.matches[1]) continue;
          if (!body.is_object()) {
            return answer_error(res, 400, "BAD_REQUEST", "Body is not JSON");
          }
          if (auto error = field_error(body, {{"timestamp_ms", FieldKind::kIntLike},
                                              {"status", FieldKind::kString},
                                              {"request_metadata", FieldKind::kKeyValues},
                                              {"tags", FieldKind::kKeyValues}})) {
            return answer_error(res, 400, "INVALID_PARAMETER_VALUE", *error);
          }
          // Execution time is the end timestamp minus the start; int_value gives 0 when
          // timestamp_ms is missing.
          trace.execution_time_ms = int_value(body, "timestamp_ms") - trace.timestamp_ms;
          // Status falls back to TRACE_STATUS_UNSPECIFIED when absent. The metadata and tags below
          // are merged into the stored ones, and new values win.
          trace.status = body.value("status", "TRACE_STATUS_UNSPECIFIED");
          for (const auto& [k, v] : key_values(body.value("request_metadata", nlohmann::json())))
            trace.request_metadata[k] = v;
          for (const auto& [k, v] : key_values(body.value("tags", nlohmann::json())))
            trace.tags[k] = v;
          return answer_json(res, 200, {{"trace_info", trace_info_json(trace)}});
        }
        answer_error(res, 404, "RESOURCE_DOES_NOT_EXIST", "Trace not found");
      }));

  s.Put(R"(/api/2.0/mlflow-artifacts/artifacts/(.+))",
        route([this](const httplib::Request& req, httplib::Response& res) {
          std::lock_guard lock(mutex_);
          // The path after the artifacts prefix is the key; a repeated upload replaces the stored
          // body.
          artifacts_[req.matches[1]] = req.body;
          answer_json(res, 200, nlohmann::json::object());
        }));
}

MlflowStandIn::~MlflowStandIn() { stop(); }

void MlflowStandIn::start(int port) { server_.start(port); }
void MlflowStandIn::stop() { server_.stop(); }
std::string MlflowStandIn::base_url() const { return server_.base_url(); }

// Returns true when it has written a fault reply, which tells the route wrapper to skip the
// handler.
bool MlflowStandIn::before(const httplib::Request& req, httplib::Response& res) {
  std::chrono::milliseconds delay;
  std::optional<Fault> fault;
  {
    std::lock_guard lock(mutex_);
    std::string query;
    // Rebuilds the query from req.params in their stored order, with values unescaped, for the
    // request log.
    for (const auto& [k, v] : req.params) query += (query.empty() ? "" : "&") + k + "=" + v;
    // Every request is logged, including those that then get a fault.
    requests_.push_back(
        {req.method, req.path, query, req.get_header_value("Authorization"), req.body});
    // The delay is copied under the lock and slept after the lock is released, so a slow request
    // holds up neither other requests nor the setters.
    delay = delay_;
    std::string route = req.method + " " + req.path;
    // Faults match by prefix of "METHOD path", in registration order, and the first match wins. A
    // negative remaining never runs out and zero means spent; fail("POST /api/2.0/mlflow/traces",
    // 500, 2) fails the next two trace starts, then that fault is spent.
    for (auto& f : faults_) {
      if (f.remaining != 0 && route.starts_with(f.route)) {
        if (f.remaining > 0) --f.remaining;
        // Copied, so the reply below is built outside the lock.
        fault = f;
        break;
      }
    }
  }
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
  if (!fault) return false;
  res.status = fault->status;
  // An empty scripted body gives a generic INTERNAL_ERROR body.
  res.set_content(
      fault->body.empty()
          ? nlohmann::json{{"error_code", "INTERNAL_ERROR"}, {"message", "stand-in failure"}}.dump()
          : fault->body,
      "application/json");
  return true;
}

// The caller holds mutex_. An active match returns at once; otherwise the result is the last
// non-active experiment with that name, or nullopt.
std::optional<MlflowStandIn::Experiment> MlflowStandIn::find_locked(const std::string& name) const {
  std::optional<Experiment> deleted;
  for (const auto& e : experiments_) {
    if (e.name != name) continue;
    if (e.lifecycle_stage == "active") return e;
    deleted = e;
  }
  return deleted;
}

std::string MlflowStandIn::add_locked(const std::string& name, const std::string& lifecycle) {
  // Ids come from next_id_ in increasing order, and the artifact location follows the id.
  std::string id = std::to_string(next_id_++);
  experiments_.push_back({id, name, lifecycle, "mlflow-artifacts:/" + id});
  return id;
}

// Metadata and tags go out as key/value lists sorted by key.
nlohmann::json MlflowStandIn::trace_info_json(const Trace& trace) const {
  return {{"request_id", trace.request_id},
          {"experiment_id", trace.experiment_id},
          {"timestamp_ms", trace.timestamp_ms},
          {"execution_time_ms", trace.execution_time_ms},
          {"status", trace.status},
          {"request_metadata", key_value_list(trace.request_metadata)},
          {"tags", key_value_list(trace.tags)}};
}

// Any lifecycle text may be given. A non-active experiment is found by name only when no active
// one shares that name, and it refuses trace starts.
std::string MlflowStandIn::add_experiment(const std::string& name, const std::string& lifecycle) {
  std::lock_guard lock(mutex_);
  return add_locked(name, lifecycle);
}

std::optional<MlflowStandIn::Experiment> MlflowStandIn::experiment(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return find_locked(name);
}

std::vector<MlflowStandIn::Trace> MlflowStandIn::traces() const {
  std::lock_guard lock(mutex_);
  return traces_;
}

// Looked up by the exact path the PUT received.
std::optional<std::string> MlflowStandIn::artifact(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = artifacts_.find(path);
  if (it == artifacts_.end()) return std::nullopt;
  return it->second;
}

std::vector<MlflowStandIn::Recorded> MlflowStandIn::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// A count below zero makes the fault apply to every matching request, and a count of zero never
// fires.
void MlflowStandIn::fail(const std::string& route, int status, int count, std::string body) {
  std::lock_guard lock(mutex_);
  faults_.push_back({route, status, count, std::move(body)});
}

void MlflowStandIn::set_create_race(bool on) {
  std::lock_guard lock(mutex_);
  create_race_ = on;
}

void MlflowStandIn::set_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  delay_ = delay;
}

void MlflowStandIn::set_trace_artifact_location(std::string location) {
  std::lock_guard lock(mutex_);
  trace_artifact_location_ = std::move(location);
}

}  // namespace qsa::testing
