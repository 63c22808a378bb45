#pragma once

// A warehouse stand-in on loopback HTTPS with the certificate and keys made at build time, and
// settings that reach it. Tests that include it link qsa_snowflake and qsa_stand_in_warehouse.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "snowflake/config.h"
#include "support/test_support.h"
#include "warehouse/test_keys.h"
#include "warehouse/warehouse_stand_in.h"

namespace qsa::snowflake::test {

inline constexpr const char* kAccount = "acme-xy12";
inline constexpr const char* kUser = "jsmith";
inline constexpr const char* kPassword = "Pa55-w0rd-never-logged";
// The password of the encrypted RSA key.
inline constexpr const char* kKeyPassword = QSA_TEST_KEY_PASSWORD;

struct TestFiles {
  std::filesystem::path dir;  // scratch directory of the test program
  std::string cert;
  std::string key;
  qsa::testing::RsaKeyPair rsa;            // unencrypted
  qsa::testing::RsaKeyPair rsa_encrypted;  // encrypted with kKeyPassword
  std::string rsa_encrypted_path;
};

// The certificate and keys made at build time (in QSA_TEST_KEYS_DIR), and a scratch directory
// with an empty "stage" folder, made once per test program.
inline const TestFiles& test_files() {
  static const qsa::testing::TempDir scratch("qsa-warehouse-");
  static const TestFiles files = [] {
    const std::filesystem::path keys = QSA_TEST_KEYS_DIR;
    TestFiles f;
    f.dir = scratch.path();
    f.cert = (keys / "cert.pem").string();
    f.key = (keys / "key.pem").string();
    f.rsa = {qsa::testing::read_file(keys / "rsa_key.p8"),
             qsa::testing::read_file(keys / "rsa_key.pub")};
    f.rsa_encrypted_path = (keys / "rsa_key_encrypted.p8").string();
    f.rsa_encrypted = {qsa::testing::read_file(f.rsa_encrypted_path),
                       qsa::testing::read_file(keys / "rsa_key_encrypted.pub")};
    std::filesystem::create_directories(f.dir / "stage");
    return f;
  }();
  return files;
}

class WarehouseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const TestFiles& files = test_files();
    qsa::testing::WarehouseOptions options;
    options.cert_file = files.cert;
    options.key_file = files.key;
    options.account = kAccount;
    options.stage_dir = (files.dir / "stage").string();
    configure(options);
    warehouse_ = std::make_unique<qsa::testing::WarehouseStandIn>(options);
    warehouse_->add_user({kUser, kPassword, files.rsa.public_pem});
    warehouse_->add_user({"keyuser", "", files.rsa_encrypted.public_pem});
    warehouse_->add_oauth_token("oauth-access-token-never-logged", kUser);
    warehouse_->start();
  }

  void TearDown() override { warehouse_->stop(); }

  // Changes the stand-in's options before it starts.
  virtual void configure(qsa::testing::WarehouseOptions&) {}

  SnowflakeConnectionConfig config() const {
    SnowflakeConnectionConfig c;
    c.account_id = kAccount;
    c.username = kUser;
    c.password = kPassword;
    c.host = warehouse_->host();
    c.ca_file = test_files().cert;
    return c;
  }

  std::unique_ptr<qsa::testing::WarehouseStandIn> warehouse_;
};

}  // namespace qsa::snowflake::test
