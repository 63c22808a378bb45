#pragma once

// The warehouse stand-in with the three cloud store stand-ins beside it, and helpers to point its
// PUT answers at one stage kind and to read back what landed. Tests that include it link
// qsa_snowflake, qsa_stand_in_warehouse and qsa_stand_in_stores.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "snowflake/result.h"
#include "snowflake/transfer_crypto.h"
#include "stores/stores_stand_in.h"
#include "support/warehouse_fixture.h"
#include "warehouse/stage_answer.h"

namespace qsa::snowflake::test {

// 32 bytes, base64: the stage master key of the encrypted stages.
inline constexpr const char* kMasterKey = "MDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODlhYmNkZWY=";
inline constexpr const char* kAwsKeyId = "AKIAFAKESTAGEKEY0001";
inline constexpr const char* kAwsSecret = "aws-secret-never-logged-0123456789";
inline constexpr const char* kAwsToken = "aws-session-token-never-logged";
inline constexpr const char* kGcsToken = "gcs-access-token-never-logged";
inline constexpr const char* kAzureKey = "YXp1cmUtYWNjb3VudC1rZXktbmV2ZXItbG9nZ2Vk";

// One way a stage can be set up.
struct StageKind {
  std::string name;  // for messages: "S3", "GCS presigned", ...
  std::string kind;  // LOCAL_FS, S3, GCS, AZURE
  bool presigned = false;
  bool encrypted = true;
};

inline const std::vector<StageKind>& stage_kinds() {
  static const std::vector<StageKind> kinds = {{"LOCAL_FS", "LOCAL_FS", false, false},
                                               {"S3", "S3"},
                                               {"GCS token", "GCS"},
                                               {"GCS presigned", "GCS", true},
                                               {"AZURE", "AZURE"},
                                               {"S3 unencrypted", "S3", false, false}};
  return kinds;
}

class StageTest : public WarehouseTest {
 protected:
  void SetUp() override {
    WarehouseTest::SetUp();
    const TestFiles& files = test_files();
    s3_ = std::make_unique<qsa::testing::S3StandIn>(files.cert, files.key, "us-west-2", kAwsKeyId,
                                                    kAwsSecret, kAwsToken);
    gcs_ = std::make_unique<qsa::testing::GcsStandIn>(files.cert, files.key, kGcsToken,
                                                      "gcs-url-signing-key");
    azure_ =
        std::make_unique<qsa::testing::AzureStandIn>(files.cert, files.key, "stageacct", kAzureKey);
    s3_->start();
    gcs_->start();
    azure_->start();
    std::filesystem::create_directories(dir_ / "local-stage");
  }

  void TearDown() override {
    s3_->stop();
    gcs_->stop();
    azure_->stop();
    WarehouseTest::TearDown();
  }

  // Points the stand-in's PUT answers at `kind`.
  void use(const StageKind& kind) { warehouse_->set_stage(stage_for(kind)); }

  // The stand-in settings of a stage of `kind` on the store stand-ins.
  qsa::testing::StageSettings stage_for(const StageKind& kind) {
    qsa::testing::StageSettings stage;
    stage.kind = kind.kind;
    stage.master_key = kind.encrypted ? kMasterKey : "";
    if (kind.kind == "LOCAL_FS") {
      stage.root = (dir_ / "local-stage").string();
    } else if (kind.kind == "S3") {
      stage.root = "stage-bucket/acct";
      stage.region = "us-west-2";
      stage.end_point = s3_->host();
      stage.creds = {
          {"AWS_KEY_ID", kAwsKeyId}, {"AWS_SECRET_KEY", kAwsSecret}, {"AWS_TOKEN", kAwsToken}};
    } else if (kind.kind == "GCS") {
      stage.root = "stage-bucket/acct";
      stage.region = "us-central1";
      stage.end_point = gcs_->base_url();
      if (kind.presigned) {
        qsa::testing::GcsStandIn* gcs = gcs_.get();
        stage.presign = [gcs](const std::string& path) { return gcs->presign(path); };
      } else {
        stage.creds = {{"GCS_ACCESS_TOKEN", kGcsToken}};
      }
    } else {
      stage.root = "stage-container/acct";
      stage.region = "westeurope";
      stage.storage_account = azure_->account();
      stage.end_point = azure_->endpoint();
      stage.creds = {{"AZURE_SAS_TOKEN", azure_->sas_token()}};
    }
    root_ = stage.root;
    return stage;
  }

  qsa::testing::StoreStandIn* store_of(const StageKind& kind) {
    if (kind.kind == "S3") return s3_.get();
    if (kind.kind == "GCS") return gcs_.get();
    if (kind.kind == "AZURE") return azure_.get();
    return nullptr;
  }

  // What landed for `file_name` in the stage `stage` of `kind`: the stored bytes and metadata.
  std::optional<qsa::testing::StoredObject> landed(const StageKind& kind, const std::string& stage,
                                                   const std::string& file_name) {
    std::string path = qsa::testing::stage_location(root_, stage) + file_name;
    if (kind.kind == "LOCAL_FS") {
      if (!std::filesystem::exists(path)) return std::nullopt;
      return qsa::testing::StoredObject{qsa::testing::read_file(path), {}};
    }
    return store_of(kind)->object(path);
  }

  // The content of a stored object: decrypted with the master key (by the metadata of its
  // store's form) and gunzipped when it is gzip.
  static std::string plain_content(const StageKind& kind,
                                   const qsa::testing::StoredObject& object) {
    std::string data = object.body;
    if (kind.encrypted && kind.kind != "LOCAL_FS") {
      std::string key;
      std::string iv;
      if (kind.kind == "S3") {
        key = object.metadata.at("x-amz-key");
        iv = object.metadata.at("x-amz-iv");
      } else {
        nlohmann::json encryption = nlohmann::json::parse(object.metadata.at("encryptiondata"));
        key = encryption["WrappedContentKey"]["EncryptedKey"];
        iv = encryption["ContentEncryptionIV"];
      }
      data = decrypt_from_stage(data, key, iv, kMasterKey);
    }
    if (data.size() >= 2 && data.substr(0, 2) == "\x1f\x8b") data = gunzip(data);
    return data;
  }

  std::filesystem::path write_file(const std::string& name, const std::string& content) {
    std::filesystem::path path = dir_ / name;
    qsa::testing::write_file(path, content);
    return path;
  }

  std::unique_ptr<qsa::testing::S3StandIn> s3_;
  std::unique_ptr<qsa::testing::GcsStandIn> gcs_;
  std::unique_ptr<qsa::testing::AzureStandIn> azure_;
  qsa::testing::TempDir dir_{"qsa-stage-"};
  std::string root_;
};

}  // namespace qsa::snowflake::test
