#pragma once

// A local MLflow file store (the directory `mlflow ui --backend-store-uri <root>` reads):
// <root>/<experiment id>/meta.yaml, deleted experiments under <root>/.trash, and each trace as
// <experiment>/traces/<request id>/{trace_info.yaml, request_metadata/, tags/, artifacts/}.

#include <filesystem>
#include <mutex>

#include "mlflow/store.h"

namespace qsa::mlflow {

class FileStore : public Store {
 public:
  // `root` must be absolute; it is created (with .trash and the "Default" experiment 0) on first
  // use when missing.
  explicit FileStore(std::filesystem::path root);

  const std::filesystem::path& root() const { return root_; }

  std::string describe() const override;
  std::optional<Experiment> get_experiment_by_name(const std::string& name) override;
  // Creation holds a lock on the root directory, so concurrent creators make one experiment.
  std::string create_experiment(const std::string& name) override;
  void log_trace(const Experiment& experiment, const TraceData& trace, Deadline deadline) override;

 private:
  void ensure_root();
  std::optional<Experiment> find(const std::string& name);
  void write_experiment(const std::string& id, const std::string& name);

  std::filesystem::path root_;
  std::mutex mutex_;
};

}  // namespace qsa::mlflow
