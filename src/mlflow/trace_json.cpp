/*
 * Turns a finished TraceData into the JSON MLflow reads. Each span is re-encoded with "0x" hex ids
 * and its attribute values as JSON text. The traces.json body carries the root span's inputs and
 * outputs as request and response. A TraceSummary holds times, status, metadata and tags, with
 * texts cut for trace info records. root_of takes the first parentless span as the root and falls
 * back to the first span.
 */
#include "mlflow/trace_json.h"

#include <cstdio>

namespace qsa::mlflow {
namespace {

// Trace metadata values and tags stay within what every server version accepts.
constexpr std::size_t kPreviewLimit = 250;

std::string preview(const std::string& text) {
  // A 251-character text goes to excerpt with a limit of 247.
  if (text.size() <= kPreviewLimit) return text;
  return excerpt(text, kPreviewLimit - 3);
}

const SpanData* root_of(const TraceData& trace) {
  for (const auto& span : trace.spans) {
    if (span.parent_id == 0) return &span;
  }
  // Without a parentless span the first span is used, since TraceData keeps the root first; null
  // only for an empty trace.
  return trace.spans.empty() ? nullptr : &trace.spans.front();
}

}  // namespace

std::string json_text(const nlohmann::json& value) {
  // Indent -1 gives one-line text, false keeps non-ASCII unescaped, and replace substitutes
  // invalid UTF-8 instead of throwing.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string hex_id(std::uint64_t id) {
  char buffer[19];
  // 19 bytes: "0x", 16 digits and the terminator; id 255 gives "0x00000000000000ff".
  std::snprintf(buffer, sizeof buffer, "0x%016llx", static_cast<unsigned long long>(id));
  return buffer;
}

nlohmann::json span_to_json(const SpanData& span, const std::string& trace_id,
                            const std::string& request_id) {
  nlohmann::json attributes = nlohmann::json::object();
  // A string attribute abc becomes the text "abc" with its quotes, and the number 3 becomes "3".
  for (const auto& [key, value] : span.attributes.items()) attributes[key] = json_text(value);
  // Overwrites any attribute of this key already set on the span.
  attributes["mlflow.traceRequestId"] = json_text(request_id);
  nlohmann::json events = nlohmann::json::array();
  for (const auto& event : span.events) {
    events.push_back(
        {{"name", event.name}, {"timestamp", event.time_ns}, {"attributes", event.attributes}});
  }
  return {{"name", span.name},
          {"context", {{"span_id", hex_id(span.span_id)}, {"trace_id", "0x" + trace_id}}},
          {"parent_id",
           span.parent_id == 0 ? nlohmann::json() : nlohmann::json(hex_id(span.parent_id))},
          {"start_time", span.start_ns},
          {"end_time", span.end_ns},
          {"status_code", span.status_code},
          {"status_message", span.status_message},
          {"attributes", std::move(attributes)},
          {"events", std::move(events)}};
}

nlohmann::json trace_data_json(const TraceData& trace, const std::string& request_id) {
  nlohmann::json spans = nlohmann::json::array();
  for (const auto& span : trace.spans)
    spans.push_back(span_to_json(span, trace.trace_id, request_id));
  nlohmann::json out = {{"spans", std::move(spans)}};
  if (const SpanData* root = root_of(trace)) {
    if (root->attributes.contains("mlflow.spanInputs"))
      out["request"] = json_text(root->attributes["mlflow.spanInputs"]);
    if (root->attributes.contains("mlflow.spanOutputs"))
      out["response"] = json_text(root->attributes["mlflow.spanOutputs"]);
  }
  return out;
}

TraceSummary summarize(const TraceData& trace) {
  TraceSummary summary;
  summary.status = "OK";
  // Written even for an empty trace, which returns with times 0 and status OK.
  summary.request_metadata.emplace_back("mlflow.trace_schema.version", "2");
  const SpanData* root = root_of(trace);
  if (root == nullptr) return summary;
  // Integer division truncates: 1500999999 ns gives 1500 ms.
  summary.start_ms = root->start_ns / 1000000;
  summary.end_ms = root->end_ns / 1000000;
  // Only the root decides: an ERROR child leaves the trace OK.
  if (root->status_code == "ERROR") summary.status = "ERROR";
  if (root->attributes.contains("mlflow.spanInputs")) {
    summary.request_metadata.emplace_back(
        "mlflow.traceInputs", preview(json_text(root->attributes["mlflow.spanInputs"])));
  }
  if (root->attributes.contains("mlflow.spanOutputs")) {
    summary.request_metadata.emplace_back(
        "mlflow.traceOutputs", preview(json_text(root->attributes["mlflow.spanOutputs"])));
  }
  summary.tags.emplace_back("mlflow.traceName", preview(root->name));
  return summary;
}

nlohmann::json key_value_list(const KeyValues& values) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [key, value] : values) out.push_back({{"key", key}, {"value", value}});
  return out;
}

}  // namespace qsa::mlflow
