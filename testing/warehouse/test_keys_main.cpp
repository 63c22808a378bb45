// Writes the key material the tests share into one directory, so that it is made once per build
// and never checked in:
//   test-keys DIR KEY_PASSWORD
// DIR/cert.pem and DIR/key.pem: a self-signed certificate for 127.0.0.1 and its key;
// DIR/rsa_key.p8 and DIR/rsa_key.pub: an RSA key pair; DIR/rsa_key_encrypted.p8 and
// DIR/rsa_key_encrypted.pub: another, its private key encrypted with KEY_PASSWORD.

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "warehouse/test_keys.h"

namespace {

void write(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: test-keys DIR KEY_PASSWORD\n");
    return 2;
  }
  try {
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    // Valid long enough to outlive any build tree.
    qsa::testing::write_self_signed_certificate(
        (dir / "cert.pem").string(), (dir / "key.pem").string(), std::chrono::days(3650));
    qsa::testing::RsaKeyPair plain = qsa::testing::generate_rsa_key(2048);
    write(dir / "rsa_key.p8", plain.private_pem);
    write(dir / "rsa_key.pub", plain.public_pem);
    qsa::testing::RsaKeyPair encrypted = qsa::testing::generate_rsa_key(2048, argv[2]);
    write(dir / "rsa_key_encrypted.p8", encrypted.private_pem);
    write(dir / "rsa_key_encrypted.pub", encrypted.public_pem);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "test-keys: %s\n", e.what());
    return 1;
  }
  return 0;
}
