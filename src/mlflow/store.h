#pragma once

// What tracing needs of an MLflow tracking store: find or create an experiment, and record one
// finished trace. Two stores: the REST API of a tracking server and a local file store.

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.h"

namespace qsa::mlflow {

struct Experiment {
  std::string experiment_id;
  std::string name;
  std::string artifact_location;
  std::string lifecycle_stage;  // "active" or "deleted"
};

struct SpanEvent {
  std::string name;
  std::int64_t time_ns = 0;
  // Plain attribute values (not JSON-encoded).
  nlohmann::json attributes = nlohmann::json::object();
};

struct SpanData {
  std::string name;
  std::uint64_t span_id = 0;
  std::uint64_t parent_id = 0;  // 0 for the root span
  std::int64_t start_ns = 0;
  std::int64_t end_ns = 0;
  std::string status_code = "UNSET";  // "OK", "ERROR" or "UNSET"
  std::string status_message;
  // Attribute values as JSON values; each is written as its JSON text on export.
  nlohmann::json attributes = nlohmann::json::object();
  std::vector<SpanEvent> events;
};

// One finished trace: its spans, the root first.
struct TraceData {
  std::string trace_id;  // 32 lowercase hex digits
  std::vector<SpanData> spans;
};

// A store's answer that the experiment's name is taken (also by a deleted experiment).
class ExperimentExists : public RuntimeError {
 public:
  using RuntimeError::RuntimeError;
};

using Deadline = std::chrono::steady_clock::time_point;

class Store {
 public:
  virtual ~Store() = default;
  // Where the store is, for log lines (never credentials).
  virtual std::string describe() const = 0;
  // The experiment of that name, the active one when an active and a deleted one share it.
  // Throws when the store cannot be read.
  virtual std::optional<Experiment> get_experiment_by_name(const std::string& name) = 0;
  // Creates an active experiment and returns its id. Throws ExperimentExists when the name is
  // taken, other errors when the store cannot be written.
  virtual std::string create_experiment(const std::string& name) = 0;
  // Records a finished trace in `experiment`, giving up at `deadline`. Throws on failure.
  virtual void log_trace(const Experiment& experiment, const TraceData& trace,
                         Deadline deadline) = 0;
};

// Gets the experiment `name`, creating it when missing (and reading it again when a concurrent
// creator won). Throws InvalidArgument when it is deleted, the store's errors otherwise.
Experiment select_experiment(Store& store, const std::string& name);

}  // namespace qsa::mlflow
