#pragma once

// Tracing: spans opened by scopes on a thread form one trace per outermost scope, exported to
// the selected MLflow experiment when that scope ends.

#include <chrono>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "mlflow/store.h"

namespace qsa::mlflow {

inline constexpr const char* kSpanTypeLlm = "LLM";
inline constexpr const char* kSpanTypeUnknown = "UNKNOWN";

// Sends finished traces to one experiment of one store.
class Tracer {
 public:
  Tracer(std::shared_ptr<Store> store, Experiment experiment,
         std::chrono::milliseconds export_time_limit = std::chrono::seconds(10));

  const Experiment& experiment() const { return experiment_; }

  // Records `trace` in the store within the export time limit. Never throws: a failure is logged
  // at warning level and the trace is dropped.
  void export_trace(const TraceData& trace) noexcept;

 private:
  std::shared_ptr<Store> store_;
  Experiment experiment_;
  std::chrono::milliseconds export_time_limit_;
};

// The process-wide tracer that new traces use; null (the default) records nothing.
void set_tracer(std::shared_ptr<Tracer> tracer);
std::shared_ptr<Tracer> current_tracer();

// Selects the experiment `name` in the store that MLFLOW_TRACKING_URI names (creating it when
// missing) and makes it the destination of every later trace of the process. Throws
// InvalidArgument for an unsupported tracking URI or a deleted experiment, ServiceError or
// RuntimeError when the store cannot be reached, read or written.
Experiment set_experiment(const std::string& name);

// One span on the calling thread, ended when the scope ends. The outermost scope of a thread
// opens a new trace (its root span) and exports it when it ends; inner scopes are its children.
// Not movable: a span belongs to the thread and scope that opened it.
class SpanScope {
 public:
  // Uses the process-wide tracer; records nothing when there is none.
  explicit SpanScope(std::string name, std::string span_type = kSpanTypeUnknown);
  // Uses `tracer` when this scope opens a new trace (null: records nothing).
  SpanScope(std::shared_ptr<Tracer> tracer, std::string name,
            std::string span_type = kSpanTypeUnknown);
  ~SpanScope();
  SpanScope(const SpanScope&) = delete;
  SpanScope& operator=(const SpanScope&) = delete;

  // Whether this span is recorded.
  bool recording() const { return recording_; }
  void set_inputs(const nlohmann::json& inputs);
  void set_outputs(const nlohmann::json& outputs);
  void set_attribute(const std::string& key, const nlohmann::json& value);
  // Marks the span failed (status ERROR) with an "exception" event describing `error`.
  void record_exception(const std::exception& error);

 private:
  bool recording_ = false;
  std::size_t index_ = 0;
  int uncaught_at_start_ = 0;
};

}  // namespace qsa::mlflow
