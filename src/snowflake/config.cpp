/*
 * Holds the settings from which a Snowflake connection is opened. set() fills them one at a time
 * from text, registering secrets and parsing timeouts, and validate() checks them against the
 * lower-cased authenticator. The effective_* methods fill in default host and CA file when their
 * settings are empty. get_native_connection() validates first and then opens and logs in, so a bad
 * config fails before any network call.
 */
#include "snowflake/config.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "common/env.h"
#include "common/errors.h"
#include "common/secrets.h"
#include "common/text.h"
#include "snowflake/connection.h"

namespace qsa::snowflake {
namespace {

// Trims ASCII whitespace at both ends, then demands that the whole rest be a non-negative int. For
// example " 30 " gives 30, while "", "30s", "1.5" and "-5" all throw.
int parse_seconds(const std::string& text, std::string_view variable) {
  std::string_view trimmed = text;
  while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.front())))
    trimmed.remove_prefix(1);
  while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back())))
    trimmed.remove_suffix(1);
  int value = 0;
  auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  // The end check rejects trailing text that from_chars stops at. The error quotes the untrimmed
  // `text`, and `variable` names the setting for the user.
  if (trimmed.empty() || ec != std::errc() || end != trimmed.data() + trimmed.size() || value < 0) {
    throw ValidationError(std::string(variable) +
                          ": expected a whole number of seconds (0 or more), got \"" + text + "\"");
  }
  return value;
}

}  // namespace

// Built once on first call and returned by reference; its order matches the branches in set().
const std::vector<std::string>& SnowflakeConnectionConfig::setting_names() {
  static const std::vector<std::string> names = {"account_id",
                                                 "username",
                                                 "password",
                                                 "authenticator",
                                                 "private_key",
                                                 "private_key_path",
                                                 "private_key_password",
                                                 "token",
                                                 "role",
                                                 "warehouse",
                                                 "database",
                                                 "schema",
                                                 "host",
                                                 "ca_file",
                                                 "login_timeout",
                                                 "request_timeout"};
  return names;
}

void SnowflakeConnectionConfig::set(std::string_view name, const std::string& text,
                                    std::string_view variable) {
  // A configured secret is masked in every error text and log line of the process from the
  // moment it is read (a server that echoes a failed login must not show it).
  if (name == "password" || name == "token" || name == "private_key" ||
      name == "private_key_password") {
    // A secret is registered before it is stored in its field, so it is already masked by the time
    // anything else can see it.
    secrets::add(text);
  }
  // Text fields are stored exactly as given, with no trimming or case change; only the two
  // timeouts are parsed.
  if (name == "account_id")
    account_id = text;
  else if (name == "username")
    username = text;
  else if (name == "password")
    password = text;
  else if (name == "authenticator")
    authenticator = text;
  else if (name == "private_key")
    private_key = text;
  else if (name == "private_key_path")
    private_key_path = text;
  else if (name == "private_key_password")
    private_key_password = text;
  else if (name == "token")
    token = text;
  else if (name == "role")
    role = text;
  else if (name == "warehouse")
    warehouse = text;
  else if (name == "database")
    database = text;
  else if (name == "schema")
    schema = text;
  else if (name == "host")
    host = text;
  else if (name == "ca_file")
    ca_file = text;
  else if (name == "login_timeout")
    login_timeout = parse_seconds(text, variable);
  else if (name == "request_timeout")
    request_timeout = parse_seconds(text, variable);
  else
    throw KeyError(std::string(name));
}

// set() stores the authenticator in any case, so every comparison goes through this lower-cased
// copy.
std::string SnowflakeConnectionConfig::authenticator_kind() const {
  return ascii_lower(authenticator);
}

void SnowflakeConnectionConfig::validate(std::string_view variable_prefix) const {
  // Builds the name used in messages: with prefix "SNOWFLAKE_", "account_id" becomes
  // "SNOWFLAKE_ACCOUNT_ID"; with the default empty prefix it is just "ACCOUNT_ID".
  auto var = [&](std::string_view setting) {
    return std::string(variable_prefix) + ascii_upper(setting);
  };
  // Only emptiness is checked; a value of blanks counts as present.
  auto require = [&](const std::string& value, std::string_view setting, std::string_view why) {
    if (value.empty()) {
      throw ValidationError(var(setting) + ": required " + std::string(why) + " is missing");
    }
  };
  require(account_id, "account_id", "setting");
  std::string kind = authenticator_kind();
  if (kind == "snowflake") {
    require(username, "username", "for authenticator snowflake");
    require(password, "password", "for authenticator snowflake");
  } else if (kind == "snowflake_jwt") {
    require(username, "username", "for authenticator snowflake_jwt");
    // Key-pair login needs a key from one of two sources; either one alone passes.
    if (private_key.empty() && private_key_path.empty()) {
      throw ValidationError(var("private_key") + " or " + var("private_key_path") +
                            ": required for authenticator snowflake_jwt is missing");
    }
  } else if (kind == "oauth") {
    require(token, "token", "for authenticator oauth");
  } else {
    // The message quotes the authenticator as written, not lower-cased.
    throw ValidationError(var("authenticator") + ": unknown authenticator \"" + authenticator +
                          "\" (expected snowflake, snowflake_jwt or oauth)");
  }
  // The fields are public and can be assigned directly, bypassing set(), so negative timeouts are
  // checked again here.
  if (login_timeout < 0) throw ValidationError(var("login_timeout") + ": must be 0 or more");
  if (request_timeout < 0) throw ValidationError(var("request_timeout") + ": must be 0 or more");
  if (!host.empty() && host.find_first_of("/?#@ ") != std::string::npos) {
    throw ValidationError(var("host") + ": expected name[:port] without scheme or path, got \"" +
                          host + "\"");
  }
}

std::string SnowflakeConnectionConfig::effective_host() const {
  if (!host.empty()) return host;
  // With no host set, account "xy12345.us-east-2.aws" gives
  // "xy12345.us-east-2.aws.snowflakecomputing.com".
  return account_id + ".snowflakecomputing.com";
}

std::string SnowflakeConnectionConfig::effective_ca_file() const {
  if (!ca_file.empty()) return ca_file;
  // Read at each call, so a change to SSL_CERT_FILE takes effect for connections opened
  // afterwards.
  return env::get_or("SSL_CERT_FILE", "");
}

std::unique_ptr<NativeSnowflakeConnection> SnowflakeConnectionConfig::get_native_connection()
    const {
  // Uses the default empty prefix, so messages here name settings by their bare upper-case names.
  validate();
  return NativeSnowflakeConnection::open(*this);
}

}  // namespace qsa::snowflake
