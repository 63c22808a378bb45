#pragma once

// Key material made on the fly for tests and demos, so no private key is ever checked in.

#include <chrono>
#include <string>

namespace qsa::testing {

// Writes a self-signed certificate (valid for 127.0.0.1 and localhost, usable as its own CA,
// from an hour ago for `validity`) and its private key as PEM files. Throws std::runtime_error on
// failure.
void write_self_signed_certificate(const std::string& cert_file, const std::string& key_file,
                                   std::chrono::seconds validity = std::chrono::days(7));

struct RsaKeyPair {
  std::string private_pem;  // PKCS#8; encrypted (AES-256) when a password was given
  std::string public_pem;   // SubjectPublicKeyInfo
};

// A fresh RSA key pair. Throws std::runtime_error on failure.
RsaKeyPair generate_rsa_key(int bits = 2048, const std::string& password = "");

}  // namespace qsa::testing
