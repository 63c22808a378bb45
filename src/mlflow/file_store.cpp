/*
 * Keeps MLflow experiments and traces as plain files under one absolute root. Experiment lookup
 * and creation hold a process-local mutex, and creation also takes a flock on the root directory
 * so that separate processes agree on names. ensure_root runs before every experiment lookup or
 * creation and creates the root, .trash and experiment "0" on first use. log_trace writes the
 * trace's YAML info, its metadata and tag files, then the span JSON under the experiment's
 * artifact location.
 */
#include "mlflow/file_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <chrono>
#include <fstream>

#include "common/log.h"
#include "mlflow/ids.h"
#include "mlflow/trace_json.h"
#include "mlflow/tracking_uri.h"

namespace qsa::mlflow {
namespace fs = std::filesystem;
namespace {

// Directory under the root that holds deleted experiments; find searches it after the root, and
// create_experiment never reuses an id found there.
constexpr const char* kTrash = ".trash";

// Wall-clock milliseconds since the Unix epoch, used for the creation and update times in
// meta.yaml.
std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Replaces the file's whole content. A failed open also leaves the stream failed, so flush()
// reports it, and both cases throw RuntimeError.
void write_file(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out.flush()) throw RuntimeError("mlflow: cannot write " + path.string());
}

// An exclusive lock on a directory for the life of the object (across processes).
class DirectoryLock {
 public:
  // Opens the directory itself read-only and blocks in flock until the exclusive lock is granted.
  // On failure the descriptor is closed before throwing, because the destructor does not run for
  // an object whose constructor threw.
  explicit DirectoryLock(const fs::path& dir) : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY)) {
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) {
      if (fd_ >= 0) ::close(fd_);
      throw RuntimeError("mlflow: cannot lock " + dir.string());
    }
  }
  ~DirectoryLock() {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

 private:
  int fd_;
};

// Reads <dir>/meta.yaml into an Experiment, or nullopt when the file is missing, is not a map, or
// lacks name or experiment_id. Malformed YAML is logged and skipped rather than thrown, so one
// broken directory does not break lookups. A missing lifecycle_stage counts as active, and a
// missing artifact_location stays empty.
std::optional<Experiment> read_meta(const fs::path& dir) {
  fs::path meta = dir / "meta.yaml";
  std::error_code ec;
  if (!fs::is_regular_file(meta, ec)) return std::nullopt;
  try {
    YAML::Node node = YAML::LoadFile(meta.string());
    if (!node.IsMap() || !node["name"] || !node["experiment_id"]) return std::nullopt;
    Experiment experiment;
    experiment.experiment_id = node["experiment_id"].as<std::string>();
    experiment.name = node["name"].as<std::string>();
    if (node["artifact_location"])
      experiment.artifact_location = node["artifact_location"].as<std::string>();
    experiment.lifecycle_stage =
        node["lifecycle_stage"] ? node["lifecycle_stage"].as<std::string>() : "active";
    return experiment;
  } catch (const YAML::Exception& e) {
    log::warning("mlflow: skipping malformed {}: {}", meta.string(), e.what());
    return std::nullopt;
  }
}

}  // namespace

// Only absolute roots are accepted; nothing is created on disk until the first lookup or creation
// calls ensure_root.
FileStore::FileStore(fs::path root) : root_(std::move(root)) {
  if (!root_.is_absolute()) throw InvalidArgument("mlflow: file store root must be absolute");
}

std::string FileStore::describe() const { return "the file store " + root_.string(); }

// The .trash directory is created on every call, which is a no-op once it exists. The Default
// experiment 0 is written only when the root did not exist beforehand, and then only under the
// directory lock after rechecking its meta.yaml.
void FileStore::ensure_root() {
  bool fresh = !fs::exists(root_);
  fs::create_directories(root_ / kTrash);
  if (fresh) {
    DirectoryLock lock(root_);
    if (!fs::exists(root_ / "0" / "meta.yaml")) write_experiment("0", "Default");
  }
}

// Creates <root>/<id>/tags and writes meta.yaml with the directory's file URI as its artifact
// location and one timestamp for both creation and last update. Id and name are single-quoted so
// that an all-digit value reads back as a string.
void FileStore::write_experiment(const std::string& id, const std::string& name) {
  fs::path dir = root_ / id;
  fs::create_directories(dir / "tags");
  std::int64_t now = now_ms();
  YAML::Emitter out;
  out << YAML::BeginMap;
  out << YAML::Key << "artifact_location" << YAML::Value << file_uri_from_path(dir);
  out << YAML::Key << "creation_time" << YAML::Value << now;
  out << YAML::Key << "experiment_id" << YAML::Value << YAML::SingleQuoted << id;
  out << YAML::Key << "last_update_time" << YAML::Value << now;
  out << YAML::Key << "lifecycle_stage" << YAML::Value << "active";
  out << YAML::Key << "name" << YAML::Value << YAML::SingleQuoted << name;
  out << YAML::EndMap;
  write_file(dir / "meta.yaml", std::string(out.c_str()) + "\n");
}

// Scans the root, then .trash, for a directory whose meta.yaml carries this name. An active match
// in the root returns at once. A root match in another stage, or any .trash match (forced to
// deleted), is kept, and the last one seen is returned when no active one exists.
std::optional<Experiment> FileStore::find(const std::string& name) {
  std::optional<Experiment> deleted;
  for (const fs::path& parent : {root_, root_ / kTrash}) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(parent, ec)) {
      // The trash directory sits inside the root, so it is skipped while the root itself is
      // scanned.
      if (!entry.is_directory() || entry.path().filename() == kTrash) continue;
      auto experiment = read_meta(entry.path());
      if (!experiment || experiment->name != name) continue;
      if (parent == root_ && experiment->lifecycle_stage == "active") return experiment;
      if (parent != root_) experiment->lifecycle_stage = "deleted";
      deleted = experiment;
    }
  }
  return deleted;
}

std::optional<Experiment> FileStore::get_experiment_by_name(const std::string& name) {
  std::lock_guard guard(mutex_);
  ensure_root();
  return find(name);
}

// The mutex orders threads of this process and the directory lock orders other processes. find
// runs under both, so the existence check and the write cannot interleave with another creator.
std::string FileStore::create_experiment(const std::string& name) {
  std::lock_guard guard(mutex_);
  ensure_root();
  DirectoryLock lock(root_);
  if (auto existing = find(name)) {
    throw ExperimentExists("mlflow: experiment \"" + name + "\" already exists" +
                           (existing->lifecycle_stage == "active" ? "" : " in deleted state"));
  }
  // MLflow's file store uses random 18-digit ids.
  for (;;) {
    // random_id() % 900000000000000000 lies in [0, 899999999999999999]. Adding 100000000000000000
    // gives [100000000000000000, 999999999999999999], always exactly 18 digits. An id already
    // present in the root or in .trash is drawn again.
    std::string id = std::to_string(100000000000000000ULL + random_id() % 900000000000000000ULL);
    if (fs::exists(root_ / id) || fs::exists(root_ / kTrash / id)) continue;
    write_experiment(id, name);
    log::info("mlflow: created experiment \"{}\" (id {}) in {}", name, id, root_.string());
    return id;
  }
}

// The deadline is unused because every write is local. Each call gets a fresh random request id.
void FileStore::log_trace(const Experiment& experiment, const TraceData& trace, Deadline) {
  std::string request_id = random_hex32();
  TraceSummary summary = summarize(trace);
  fs::path dir = root_ / experiment.experiment_id / "traces" / request_id;
  fs::create_directories(dir / "request_metadata");
  fs::create_directories(dir / "tags");

  YAML::Emitter info;
  info << YAML::BeginMap;
  // Quoted like experiment_id: an id of decimal digits alone would read back as a number, which
  // MLflow's reader refuses.
  info << YAML::Key << "request_id" << YAML::Value << YAML::SingleQuoted << request_id;
  info << YAML::Key << "experiment_id" << YAML::Value << YAML::SingleQuoted
       << experiment.experiment_id;
  info << YAML::Key << "timestamp_ms" << YAML::Value << summary.start_ms;
  // Duration from the summary's start and end: start 1000 and end 1250 give 250.
  info << YAML::Key << "execution_time_ms" << YAML::Value << summary.end_ms - summary.start_ms;
  info << YAML::Key << "status" << YAML::Value << summary.status;
  info << YAML::EndMap;
  write_file(dir / "trace_info.yaml", std::string(info.c_str()) + "\n");

  for (const auto& [key, value] : summary.request_metadata)
    write_file(dir / "request_metadata" / key, value);

  // An experiment without an artifact_location falls back to the file URI of its own directory,
  // the same value write_experiment records.
  std::string location = experiment.artifact_location.empty()
                             ? file_uri_from_path(root_ / experiment.experiment_id)
                             : experiment.artifact_location;
  std::string artifact_uri = location + "/traces/" + request_id + "/artifacts";
  // Storing the artifact URI as the mlflow.artifactLocation tag lets a reader find the spans from
  // the tags alone.
  summary.tags.emplace_back("mlflow.artifactLocation", artifact_uri);
  for (const auto& [key, value] : summary.tags) write_file(dir / "tags" / key, value);

  // This check runs after the info, metadata and tag files are written. A non-local location
  // therefore leaves the trace recorded without its spans, and the call throws.
  if (!location.starts_with("file:") && !fs::path(location).is_absolute()) {
    throw RuntimeError("mlflow: spans of trace " + request_id + " not saved: artifact location " +
                       "of experiment " + experiment.experiment_id + " is not local");
  }
  fs::path artifacts = path_from_file_uri(artifact_uri);
  fs::create_directories(artifacts);
  write_file(artifacts / "traces.json", json_text(trace_data_json(trace, request_id)));
  log::debug("mlflow: saved trace {} ({} spans) in {}", request_id, trace.spans.size(),
             dir.string());
}

}  // namespace qsa::mlflow
