#pragma once

// The stores behind a stage, as a PUT answer's `stageInfo` names them: a local directory, S3,
// Google Cloud Storage or Azure Blob Storage. Each takes one object in one request and can tell
// whether an object is already there.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace qsa::snowflake {

// The `stageInfo` of a PUT answer.
struct StageInfo {
  std::string location_type;  // "LOCAL_FS", "S3", "GCS" or "AZURE"
  std::string location;       // "bucket/path/" (a directory for LOCAL_FS)
  std::string region;
  std::string end_point;
  std::string storage_account;
  std::string presigned_url;
  bool use_regional_url = false;
  bool use_virtual_url = false;  // GCS: the bucket is the host, not the first path segment
  std::map<std::string, std::string> creds;

  // Reads the fields above from the answer's object (absent or null fields stay empty).
  static StageInfo from_json(const nlohmann::json& stage_info);
};

// Where the requests of a transfer go and how long each may take.
struct TransferSettings {
  // A PEM file of extra CA certificates trusted for the stores (may be empty).
  std::string extra_ca_file;
  // Time limit of each store request; zero means none.
  std::chrono::milliseconds timeout{0};
  // When non-zero, the largest object one request may carry, in place of each store's own
  // single-request limit.
  std::uint64_t max_object_size = 0;
};

// One object to store, with the metadata the drivers attach to it.
struct StagedObject {
  std::string name;    // the file name within the stage location
  std::string body;    // the bytes to store (encrypted when `encrypted`)
  std::string digest;  // sfc-digest: base64 SHA-256 of the bytes before encryption
  bool encrypted = false;
  std::string key;          // base64 wrapped file key
  std::string iv;           // base64 IV
  std::string description;  // material description JSON
};

class StageStore {
 public:
  virtual ~StageStore() = default;
  // The sfc-digest of the object `name` when it exists (empty when it carries none), or nullopt
  // when it does not exist or the store cannot be asked. Throws qsa::ServiceError with the
  // store's status and message when the store refuses the question.
  virtual std::optional<std::string> existing_digest(const std::string& name) = 0;
  // Stores `object` in one request. Throws qsa::ServiceError with the store's status and message
  // when the store refuses, qsa::InvalidArgument when the object is larger than one request may
  // carry.
  virtual void put(const StagedObject& object) = 0;
  // The store's kind as the answer names it, for messages.
  virtual std::string kind() const = 0;
};

// The store of `stage`. Throws qsa::InvalidArgument for an unknown location type or a stage
// without the credentials its kind needs.
std::unique_ptr<StageStore> make_stage_store(const StageInfo& stage,
                                             const TransferSettings& settings);

// The message of a store's error answer: its code and message from an XML or JSON body (or
// the x-ms-error-code header), never the whole body.
std::string store_error_text(int status, const std::string& body,
                             const std::optional<std::string>& error_code_header);

}  // namespace qsa::snowflake
