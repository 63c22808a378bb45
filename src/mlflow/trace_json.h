#pragma once

// The JSON that every MLflow release since tracing began reads: spans in the "v2" shape
// ("0x"-prefixed hex ids, attribute values as JSON texts) and the trace's summary fields.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "mlflow/store.h"

namespace qsa::mlflow {

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// What a trace info record holds besides its id and experiment.
struct TraceSummary {
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  std::string status;  // "OK" or "ERROR"
  KeyValues request_metadata;
  KeyValues tags;
};

// JSON text of a value, invalid UTF-8 replaced, non-ASCII kept.
std::string json_text(const nlohmann::json& value);

// "0x" and the id in lowercase hex, 16 digits (span ids) or as given (trace ids).
std::string hex_id(std::uint64_t id);

// One span; `request_id` goes into its "mlflow.traceRequestId" attribute.
nlohmann::json span_to_json(const SpanData& span, const std::string& trace_id,
                            const std::string& request_id);

// The content of traces.json: {"spans": [...]}, plus "request"/"response" from the root span.
nlohmann::json trace_data_json(const TraceData& trace, const std::string& request_id);

// Times, status, metadata (schema version, input and output previews) and tags (trace name).
TraceSummary summarize(const TraceData& trace);

// [{"key": k, "value": v}, ...]
nlohmann::json key_value_list(const KeyValues& values);

}  // namespace qsa::mlflow
