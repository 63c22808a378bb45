#pragma once

// The REST API of an MLflow tracking server: experiments under /api/2.0/mlflow/experiments,
// traces through the v2 trace API, spans uploaded as the traces.json artifact.

#include <chrono>
#include <string>

#include "http/http.h"
#include "mlflow/store.h"

namespace qsa::mlflow {

// A failed call of the tracking server, with MLflow's error code ("RESOURCE_DOES_NOT_EXIST",
// ..., "ENDPOINT_NOT_FOUND" for a 404 without an MLflow error body).
class MlflowError : public ServiceError {
 public:
  MlflowError(int status, std::string error_code, const std::string& message, std::string body)
      : ServiceError("mlflow", status, message, std::move(body)),
        error_code_(std::move(error_code)) {}
  const std::string& error_code() const noexcept { return error_code_; }

 private:
  std::string error_code_;
};

struct RestOptions {
  // "http(s)://host[:port][/prefix]", without a trailing slash.
  std::string base_url;
  // The Authorization header, when the server needs one.
  http::Headers auth_headers;
  // Extra trusted CA certificates (PEM).
  std::string extra_ca_file;
  // Time limit of each experiment call; trace export uses its own deadline.
  std::chrono::milliseconds request_timeout = std::chrono::seconds(60);
  // Experiment calls retry 429 and 5xx answers and connection failures this many times.
  int max_retries = 3;
  http::Sleeper sleep = http::real_sleeper();
};

class RestStore : public Store {
 public:
  explicit RestStore(RestOptions options);

  std::string describe() const override;
  std::optional<Experiment> get_experiment_by_name(const std::string& name) override;
  std::string create_experiment(const std::string& name) override;
  // POST /api/2.0/mlflow/traces, PATCH /api/2.0/mlflow/traces/<request_id>, then the spans to
  // the trace's artifact location (PUT to the server's artifact proxy, or a local file).
  void log_trace(const Experiment& experiment, const TraceData& trace, Deadline deadline) override;

 private:
  nlohmann::json call(const std::string& method, const std::string& path, const std::string& query,
                      const nlohmann::json& body, std::optional<Deadline> deadline);
  void upload_spans(const std::string& artifact_uri, const std::string& content, Deadline deadline);

  RestOptions options_;
  std::string display_base_;
};

}  // namespace qsa::mlflow
