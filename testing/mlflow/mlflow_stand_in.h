#pragma once

// An MLflow tracking server on loopback with the routes tracing uses (experiments get-by-name,
// create and get; the v2 trace API; the artifact proxy's PUT), keeping everything in memory and
// recording every request. Like the real server it answers 400 INVALID_PARAMETER_VALUE to a
// request field of the wrong type (a numeric experiment_id, a timestamp that is no integer), a
// metadata or tag item without a key, and a tag key that resolves to another name as a path
// ("a/../b").

#include <chrono>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/loopback_server.h"

namespace qsa::testing {

class MlflowStandIn {
 public:
  struct Experiment {
    std::string id;
    std::string name;
    std::string lifecycle_stage = "active";
    std::string artifact_location;
  };
  struct Trace {
    std::string request_id;
    std::string experiment_id;
    std::int64_t timestamp_ms = 0;
    std::int64_t execution_time_ms = 0;
    std::string status = "IN_PROGRESS";
    std::map<std::string, std::string> request_metadata;
    std::map<std::string, std::string> tags;
  };
  struct Recorded {
    std::string method;
    std::string path;  // without the query
    std::string query;
    std::string authorization;
    std::string body;
  };

  // Starts with the experiment "Default" (id 0).
  MlflowStandIn();
  ~MlflowStandIn();

  void start(int port = 0);
  void stop();
  std::string base_url() const;

  // Adds an experiment as another client would; returns its id.
  std::string add_experiment(const std::string& name, const std::string& lifecycle = "active");
  std::optional<Experiment> experiment(const std::string& name) const;
  std::vector<Trace> traces() const;
  // An uploaded artifact by its path under the artifact root ("1/traces/<id>/artifacts/...").
  std::optional<std::string> artifact(const std::string& path) const;
  std::vector<Recorded> requests() const;

  // The next `count` requests (-1: all) whose "METHOD /path" starts with `route` get `status` with
  // `body` (default: an MLflow INTERNAL_ERROR body).
  void fail(const std::string& route, int status, int count = 1, std::string body = "");
  // Create answers RESOURCE_ALREADY_EXISTS after adding the experiment itself, as when another
  // client wins the race between get-by-name and create.
  void set_create_race(bool on);
  // Every request waits this long before it is answered.
  void set_delay(std::chrono::milliseconds delay);
  // Start-trace answers carry this artifact location instead of the experiment's.
  void set_trace_artifact_location(std::string location);

 private:
  struct Fault {
    std::string route;
    int status;
    int remaining;
    std::string body;
  };

  bool before(const httplib::Request& req, httplib::Response& res);
  std::optional<Experiment> find_locked(const std::string& name) const;
  std::string add_locked(const std::string& name, const std::string& lifecycle);
  nlohmann::json trace_info_json(const Trace& trace) const;

  LoopbackServer server_;
  mutable std::mutex mutex_;
  std::vector<Experiment> experiments_;
  std::vector<Trace> traces_;
  std::map<std::string, std::string> artifacts_;
  std::vector<Recorded> requests_;
  std::vector<Fault> faults_;
  bool create_race_ = false;
  std::chrono::milliseconds delay_{0};
  std::string trace_artifact_location_;
  int next_id_ = 1;
};

}  // namespace qsa::testing
