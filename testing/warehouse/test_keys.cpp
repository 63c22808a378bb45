/*
 * Generates throwaway key material with OpenSSL: a self-signed P-256 certificate written as PEM
 * files, and RSA key pairs returned as PEM text. Keys and certificates are built in memory and
 * serialized into memory BIOs, and only then copied to strings or files. unique_ptr deleters free
 * the OpenSSL objects on every path, including when an exception is thrown.
 */
#include "warehouse/test_keys.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>

namespace qsa::testing {
namespace {

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;

// Copies the bytes written so far into the memory BIO. The data is not NUL-terminated, so the
// length is passed explicitly.
std::string bio_text(BIO* bio) {
  char* data = nullptr;
  long length = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(length));
}

void add_extension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The certificate is both issuer and subject here, which lets the "hash" subject key identifier
  // be computed from its own public key.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  // A value the config parser rejects throws, rather than leaving the certificate without that
  // extension.
  if (ext == nullptr) throw std::runtime_error("test keys: bad certificate extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

void write_file(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("test keys: cannot write " + path);
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

}  // namespace

void write_self_signed_certificate(const std::string& cert_file, const std::string& key_file,
                                   std::chrono::seconds validity) {
  PkeyPtr key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  if (!key) throw std::runtime_error("test keys: cannot generate an EC key");
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  // Version value 2 means X.509 v3, which the extensions added below require.
  X509_set_version(cert.get(), 2);
  // The serial is the current Unix time, so certificates made at least a second apart differ.
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), static_cast<long>(std::time(nullptr)));
  // The certificate is valid from an hour before now, so a client whose clock is up to an hour
  // behind still accepts it.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(validity.count()));
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("warehouse emulator"), -1, -1,
                             0);
  // Issuer equals subject, which makes the certificate self-signed.
  X509_set_issuer_name(cert.get(), name);
  add_extension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  add_extension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
  add_extension(cert.get(), NID_subject_key_identifier, "hash");
  add_extension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  // Signing comes after every field and extension is set, because the signature covers them. Any
  // change after this point would invalidate the certificate.
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0)
    throw std::runtime_error("test keys: cannot sign the certificate");

  BioPtr cert_bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_X509(cert_bio.get(), cert.get());
  BioPtr key_bio(BIO_new(BIO_s_mem()), BIO_free);
  // The private key is written without a cipher, so it can be loaded without a pass phrase.
  PEM_write_bio_PrivateKey(key_bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  write_file(cert_file, bio_text(cert_bio.get()));
  write_file(key_file, bio_text(key_bio.get()));
}

RsaKeyPair generate_rsa_key(int bits, const std::string& password) {
  PkeyPtr key(EVP_RSA_gen(static_cast<unsigned>(bits)), EVP_PKEY_free);
  if (!key) throw std::runtime_error("test keys: cannot generate an RSA key");
  BioPtr private_bio(BIO_new(BIO_s_mem()), BIO_free);
  // An empty password writes plain PKCS#8. Otherwise the key is encrypted with AES-256-CBC under
  // the password.
  int ok = password.empty() ? PEM_write_bio_PKCS8PrivateKey(private_bio.get(), key.get(), nullptr,
                                                            nullptr, 0, nullptr, nullptr)
                            : PEM_write_bio_PKCS8PrivateKey(
                                  private_bio.get(), key.get(), EVP_aes_256_cbc(), password.data(),
                                  static_cast<int>(password.size()), nullptr, nullptr);
  BioPtr public_bio(BIO_new(BIO_s_mem()), BIO_free);
  // Throws if either PEM write fails. Because of short-circuiting, the public key is written only
  // after the private key write succeeds.
  if (ok != 1 || PEM_write_bio_PUBKEY(public_bio.get(), key.get()) != 1)
    throw std::runtime_error("test keys: cannot write the RSA key");
  return {bio_text(private_bio.get()), bio_text(public_bio.get())};
}

}  // namespace qsa::testing
