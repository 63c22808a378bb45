/*
 * Keeps the process-wide tracer behind a mutex and, per thread, one trace in progress. SpanScope
 * constructors append spans to it and push their indices on a stack of open spans; destructors pop
 * them. The destructor that empties the stack moves the trace out and exports it through the
 * tracer captured when the trace began. set_experiment builds the store from the environment,
 * selects the experiment and installs a new tracer.
 */
#include "mlflow/tracing.h"

#include <cxxabi.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <typeinfo>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/log.h"
#include "common/secrets.h"
#include "mlflow/ids.h"
#include "mlflow/tracking_uri.h"

namespace qsa::mlflow {
namespace {

// Guards process_tracer; readers get a copy of the pointer, so a tracer in use outlives a later
// set_tracer.
std::mutex tracer_mutex;
std::shared_ptr<Tracer> process_tracer;

struct ActiveTrace {
  std::shared_ptr<Tracer> tracer;
  TraceData data;
  std::vector<std::size_t> open;  // indices into data.spans, innermost last
};

// Empty while the thread has no trace in progress; being per thread, it needs no lock.
thread_local std::optional<ActiveTrace> active;

// Wall-clock epoch nanoseconds, the span timestamp unit.
std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Spans are reached by index, not held by reference, because push_back on data.spans may
// reallocate.
SpanData& span_at(std::size_t index) { return active->data.spans[index]; }

// The exception's class name, e.g. "std::filesystem::__cxx11::filesystem_error".
std::string type_name(const std::exception& error) {
  int status = 0;
  // __cxa_demangle allocates with malloc, hence std::free; on failure it returns null with a
  // nonzero status and the mangled name is kept.
  char* demangled = abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled != nullptr ? demangled : typeid(error).name();
  std::free(demangled);
  return name;
}

}  // namespace

Tracer::Tracer(std::shared_ptr<Store> store, Experiment experiment,
               std::chrono::milliseconds export_time_limit)
    : store_(std::move(store)),
      experiment_(std::move(experiment)),
      export_time_limit_(export_time_limit) {}

void Tracer::export_trace(const TraceData& trace) noexcept {
  try {
    // The deadline is counted from the moment of export, not from the trace's start.
    store_->log_trace(experiment_, trace, std::chrono::steady_clock::now() + export_time_limit_);
  } catch (const std::exception& e) {
    log::warning("mlflow: trace {} not exported: {}", trace.trace_id, e.what());
  } catch (...) {
    log::warning("mlflow: trace {} not exported: unknown failure", trace.trace_id);
  }
}

void set_tracer(std::shared_ptr<Tracer> tracer) {
  std::lock_guard lock(tracer_mutex);
  process_tracer = std::move(tracer);
}

std::shared_ptr<Tracer> current_tracer() {
  std::lock_guard lock(tracer_mutex);
  return process_tracer;
}

Experiment set_experiment(const std::string& name) {
  std::shared_ptr<Store> store = store_from_environment();
  Experiment experiment = select_experiment(*store, name);
  set_tracer(std::make_shared<Tracer>(std::move(store), experiment));
  return experiment;
}

SpanScope::SpanScope(std::string name, std::string span_type)
    : SpanScope(active ? nullptr : current_tracer(), std::move(name), std::move(span_type)) {}

SpanScope::SpanScope(std::shared_ptr<Tracer> tracer, std::string name, std::string span_type) {
  if (!active) {
    // No trace and no tracer: recording_ stays false, so the setters and the destructor do
    // nothing.
    if (!tracer) return;
    active.emplace();
    active->tracer = std::move(tracer);
    active->data.trace_id = random_hex32();
  }
  SpanData span;
  span.name = std::move(name);
  span.span_id = random_id();
  // The parent is the innermost open span.
  span.parent_id = active->open.empty() ? 0 : span_at(active->open.back()).span_id;
  span.start_ns = now_ns();
  span.attributes["mlflow.spanType"] = std::move(span_type);
  index_ = active->data.spans.size();
  active->data.spans.push_back(std::move(span));
  active->open.push_back(index_);
  recording_ = true;
  // Counting uncaught exceptions at opening lets the destructor tell unwinding by a new exception
  // from a normal exit, even for a scope opened during another unwinding.
  uncaught_at_start_ = std::uncaught_exceptions();
}

SpanScope::~SpanScope() {
  if (!recording_ || !active) return;
  SpanData& span = span_at(index_);
  span.end_ns = now_ns();
  // A status set by record_exception is kept.
  if (span.status_code == "UNSET") {
    if (std::uncaught_exceptions() > uncaught_at_start_) {
      span.status_code = "ERROR";
      span.status_message = "the call ended with an exception";
    } else {
      span.status_code = "OK";
    }
  }
  // Scopes end in reverse order of opening on their thread.
  if (!active->open.empty() && active->open.back() == index_) active->open.pop_back();
  // An inner scope ending leaves the trace open for its outer scopes.
  if (!active->open.empty()) return;
  // Moving the trace out and resetting active before export means any scope opened during export
  // starts a new trace.
  ActiveTrace finished = std::move(*active);
  active.reset();
  finished.tracer->export_trace(finished.data);
}

void SpanScope::set_inputs(const nlohmann::json& inputs) {
  set_attribute("mlflow.spanInputs", inputs);
}

void SpanScope::set_outputs(const nlohmann::json& outputs) {
  set_attribute("mlflow.spanOutputs", outputs);
}

void SpanScope::set_attribute(const std::string& key, const nlohmann::json& value) {
  if (!recording_ || !active) return;
  // Replaces any earlier value; the root's mlflow.spanInputs and mlflow.spanOutputs feed the trace
  // summary.
  span_at(index_).attributes[key] = value;
}

void SpanScope::record_exception(const std::exception& error) {
  if (!recording_ || !active) return;
  const auto* ours = dynamic_cast<const qsa::Error*>(&error);
  // The library's own errors report their kind(), others the demangled class name.
  std::string type = ours ? ours->kind() : type_name(error);
  // Registered secrets are masked before the message is stored in the span.
  std::string message = secrets::mask(error.what());
  SpanData& span = span_at(index_);
  span.status_code = "ERROR";
  span.status_message = type + ": " + message;
  SpanEvent event;
  event.name = "exception";
  event.time_ns = now_ns();
  event.attributes = {{"exception.type", type},
                      {"exception.message", message},
                      {"exception.stacktrace", span.status_message},
                      {"exception.escaped", "False"}};
  span.events.push_back(std::move(event));
}

}  // namespace qsa::mlflow
