#pragma once

// A warehouse stand-in on loopback HTTPS with a certificate made for the test run, and settings
// that reach it. Tests that include it link qsa_snowflake and qsa_stand_in_warehouse.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "snowflake/config.h"
#include "warehouse/test_keys.h"
#include "warehouse/warehouse_stand_in.h"

namespace qsa::snowflake::test {

inline constexpr const char* kAccount = "acme-xy12";
inline constexpr const char* kUser = "jsmith";
inline constexpr const char* kPassword = "Pa55-w0rd-never-logged";
inline constexpr const char* kKeyPassword = "key-pass-never-logged";

struct TestFiles {
  std::filesystem::path dir;
  std::string cert;
  std::string key;
  qsa::testing::RsaKeyPair rsa;            // unencrypted
  qsa::testing::RsaKeyPair rsa_encrypted;  // encrypted with kKeyPassword
  std::string rsa_encrypted_path;
};

// Made once per test program.
inline const TestFiles& test_files() {
  static const TestFiles files = [] {
    TestFiles f;
    std::string pattern =
        (std::filesystem::temp_directory_path() / "qsa-warehouse-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    f.dir = pattern;
    f.cert = (f.dir / "cert.pem").string();
    f.key = (f.dir / "key.pem").string();
    qsa::testing::write_self_signed_certificate(f.cert, f.key);
    f.rsa = qsa::testing::generate_rsa_key(2048);
    f.rsa_encrypted = qsa::testing::generate_rsa_key(2048, kKeyPassword);
    f.rsa_encrypted_path = (f.dir / "rsa_key.p8").string();
    std::FILE* out = std::fopen(f.rsa_encrypted_path.c_str(), "wb");
    std::fwrite(f.rsa_encrypted.private_pem.data(), 1, f.rsa_encrypted.private_pem.size(), out);
    std::fclose(out);
    std::filesystem::create_directories(f.dir / "stage");
    return f;
  }();
  struct Remover {
    std::filesystem::path dir;
    ~Remover() {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
  };
  static const Remover remover{files.dir};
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
