#pragma once

// The settings from which a Snowflake connection is opened.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qsa::snowflake {

class NativeSnowflakeConnection;

struct SnowflakeConnectionConfig {
  // Account identifier: "orgname-account_name" or a locator such as "xy12345.us-east-2.aws".
  std::string account_id;
  std::string username;
  std::string password;
  // "snowflake" (password), "snowflake_jwt" (key pair) or "oauth"; any case.
  std::string authenticator = "snowflake";
  // PEM text of the private key, or the path of a PEM file; optionally encrypted.
  std::string private_key;
  std::string private_key_path;
  std::string private_key_password;
  // OAuth access token.
  std::string token;
  std::string role;
  std::string warehouse;
  std::string database;
  std::string schema;
  // "name[:port]" reached instead of "<account_id>.snowflakecomputing.com".
  std::string host;
  // A PEM file of CA certificates trusted in addition to the system store. When empty, the
  // SSL_CERT_FILE variable is used if set.
  std::string ca_file;
  // Time limits in seconds for the login and for each other request; 0 means none.
  int login_timeout = 60;
  int request_timeout = 300;

  // Names of every setting, as the settings loader matches them.
  static const std::vector<std::string>& setting_names();
  // Sets the setting `name` (one of setting_names()) from its text form; the password, the OAuth
  // token, the private key and its password are registered as secrets (common/secrets.h). Throws
  // qsa::ValidationError naming `variable` when the text does not parse (a secret's value is never
  // echoed) and qsa::KeyError when `name` is not a setting.
  void set(std::string_view name, const std::string& text, std::string_view variable);

  // Checks that the authenticator is known and that the settings it needs are present. Messages
  // name each setting as `variable_prefix` + its upper-case name. Throws qsa::ValidationError.
  void validate(std::string_view variable_prefix = "") const;

  // The authenticator in lower case.
  std::string authenticator_kind() const;
  // "name[:port]" of the account's endpoints.
  std::string effective_host() const;
  // The extra CA file to trust: ca_file, else SSL_CERT_FILE, else empty.
  std::string effective_ca_file() const;

  // Validates the settings, logs in and returns the open connection. Throws qsa::ValidationError
  // for bad settings and SnowflakeError / qsa::ServiceError when the login fails.
  std::unique_ptr<NativeSnowflakeConnection> get_native_connection() const;
};

}  // namespace qsa::snowflake
