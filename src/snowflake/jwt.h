#pragma once

// Key-pair authentication: the RS256 JWT that logs a user in with an RSA private key.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qsa::snowflake {

// An RSA private key loaded from PEM. The key material never leaves this object.
class PrivateKey {
 public:
  // Parses PEM text (PKCS#8 or traditional, encrypted when `password` is non-empty). Throws
  // qsa::InvalidArgument, without any part of the key or password, when it cannot be read or is
  // not RSA.
  static PrivateKey from_pem(const std::string& pem, const std::string& password);
  // Reads the PEM file at `path`; throws like from_pem, and when the file cannot be read.
  static PrivateKey from_file(const std::string& path, const std::string& password);

  // "SHA256:" + base64 of SHA-256 over the DER SubjectPublicKeyInfo of the public key.
  std::string public_key_fingerprint() const;
  // RS256 signature of `data`. Throws qsa::RuntimeError when signing fails.
  std::string sign(std::string_view data) const;

 private:
  struct Impl;
  explicit PrivateKey(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<Impl> impl_;
};

// The account part used in key-pair claims: upper case, without region or cloud suffix.
std::string jwt_account_name(std::string_view account_id);

// A signed JWT for `account_id`/`user`: iss = ACCOUNT.USER.SHA256:<fp>, sub = ACCOUNT.USER,
// iat = `now`, exp = `now` + `lifetime`, in seconds since the epoch.
std::string make_login_jwt(const PrivateKey& key, std::string_view account_id,
                           std::string_view user, std::chrono::system_clock::time_point now,
                           std::chrono::seconds lifetime = std::chrono::seconds(60));

// Base64 (standard alphabet, padded) and base64url (no padding) of bytes: qsa::base64::encode and
// qsa::base64::encode_url.
std::string base64(std::string_view bytes);
std::string base64url(std::string_view bytes);

}  // namespace qsa::snowflake
