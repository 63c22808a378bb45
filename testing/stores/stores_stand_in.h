#pragma once

// Loopback stand-ins for the three cloud stores behind Snowflake stages: S3, Google Cloud Storage
// and Azure Blob Storage. Each checks what the real store checks (S3: the SigV4 signature, the
// session token and the content SHA-256; GCS: the access token or the signed URL; Azure: the SAS
// signature, its time frame and permissions, and the blob type), keeps objects with their
// metadata, and answers failures with the real store's error shapes.

#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "support/loopback_server.h"

namespace qsa::testing {

struct StoredObject {
  std::string body;
  // User metadata, names in lower case without the store's prefix (e.g. "sfc-digest").
  std::map<std::string, std::string> metadata;
};

class StoreStandIn {
 public:
  StoreStandIn(const std::string& cert_file, const std::string& key_file);
  virtual ~StoreStandIn();
  StoreStandIn(const StoreStandIn&) = delete;
  StoreStandIn& operator=(const StoreStandIn&) = delete;

  void start(int port = 0);
  void stop();
  std::string base_url() const { return server_.base_url(); }
  // "127.0.0.1:<port>".
  std::string host() const;

  // Objects by "bucket/key" ("container/blob" for Azure).
  std::map<std::string, StoredObject> objects() const;
  std::optional<StoredObject> object(const std::string& path) const;
  void put_object(const std::string& path, StoredObject object);
  // Upload requests answered with success.
  int uploads() const;
  // From now on the credentials handed out count as expired.
  void expire_credentials(bool expired = true);
  // Also writes every stored object under `dir` (for checks from other programs): the body as
  // <encoded path>.bin and {"path","metadata"} as <encoded path>.json.
  void set_dump_dir(const std::string& dir);

 protected:
  void store(const std::string& path, StoredObject object);
  bool expired() const;
  httplib::Server& server() { return server_.server(); }
  mutable std::mutex mutex_;

 private:
  qsa::testing::LoopbackServer server_;
  std::map<std::string, StoredObject> objects_;
  std::string dump_dir_;
  int uploads_ = 0;
  bool expired_ = false;
};

// S3 with path-style addressing (what clients use for an IP endpoint).
class S3StandIn : public StoreStandIn {
 public:
  S3StandIn(const std::string& cert_file, const std::string& key_file, std::string region,
            std::string key_id, std::string secret, std::string session_token);

 private:
  void handle(const httplib::Request& req, httplib::Response& res);
  std::string region_;
  std::string key_id_;
  std::string secret_;
  std::string token_;
};

// The GCS XML API at "/<bucket>/<object>", with a bearer token or a signed URL.
class GcsStandIn : public StoreStandIn {
 public:
  GcsStandIn(const std::string& cert_file, const std::string& key_file, std::string access_token,
             std::string signing_key);
  // A URL that allows one PUT of "bucket/path" for `lifetime`.
  std::string presign(const std::string& path,
                      std::chrono::seconds lifetime = std::chrono::seconds(3600)) const;

 private:
  void handle(const httplib::Request& req, httplib::Response& res);
  std::string token_;
  std::string signing_key_;
};

// Azure Blob Storage at "/<account>/<container>/<blob>" (the emulator layout), with an account
// SAS.
class AzureStandIn : public StoreStandIn {
 public:
  AzureStandIn(const std::string& cert_file, const std::string& key_file, std::string account,
               std::string account_key_base64);
  // "?sv=...&sig=..." allowing `permissions` for `lifetime`.
  std::string sas_token(const std::string& permissions = "rwc",
                        std::chrono::seconds lifetime = std::chrono::seconds(3600)) const;
  // The base URL a client is given as endPoint: "<base_url>/<account>".
  std::string endpoint() const;
  const std::string& account() const { return account_; }

 private:
  void handle(const httplib::Request& req, httplib::Response& res);
  std::string account_;
  std::string key_;
  std::map<std::string, std::map<std::string, std::string>> blocks_;  // blob path -> id -> data
};

}  // namespace qsa::testing
