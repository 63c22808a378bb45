/*
 * Loads an RSA private key from PEM text or a file and uses it to build the signed login token for
 * key-pair authentication. PrivateKey wraps the OpenSSL key in a shared Impl, so its copies share
 * one key, which is freed when the last copy goes away. make_login_jwt builds the subject from the
 * account and user and the issuer from the key's public fingerprint. It then signs the base64url
 * header and claims with sign.
 */
#include "snowflake/jwt.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "common/base64.h"
#include "common/errors.h"
#include "common/text.h"

namespace qsa::snowflake {

// Owns the parsed key; the destructor frees it when the last PrivateKey sharing this Impl is
// destroyed.
struct PrivateKey::Impl {
  EVP_PKEY* key = nullptr;
  ~Impl() { EVP_PKEY_free(key); }
};

namespace {

// OpenSSL's password callback: copies the password into OpenSSL's buffer, cut to `size` bytes, and
// returns the count copied. An empty password returns 0, so an encrypted key then fails to load
// rather than being tried with an empty password.
int password_callback(char* buffer, int size, int, void* user) {
  const auto* password = static_cast<const std::string*>(user);
  if (password->empty()) return 0;
  int n = std::min<int>(size, static_cast<int>(password->size()));
  std::copy_n(password->data(), n, buffer);
  return n;
}

}  // namespace

PrivateKey PrivateKey::from_pem(const std::string& pem, const std::string& password) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (bio == nullptr) throw RuntimeError("snowflake: out of memory reading the private key");
  EVP_PKEY* key =
      PEM_read_bio_PrivateKey(bio, nullptr, password_callback, const_cast<std::string*>(&password));
  BIO_free(bio);
  if (key == nullptr) {
    throw InvalidArgument(
        "snowflake: the private key cannot be read (not PEM, or a wrong or missing key "
        "password)");
  }
  // The key is handed to Impl before the RSA check so that the throw below still frees it.
  auto impl = std::make_shared<Impl>();
  impl->key = key;
  if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
    throw InvalidArgument("snowflake: the private key is not an RSA key");
  }
  return PrivateKey(std::move(impl));
}

PrivateKey PrivateKey::from_file(const std::string& path, const std::string& password) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InvalidArgument("snowflake: cannot open the private key file " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return from_pem(text.str(), password);
}

std::string PrivateKey::public_key_fingerprint() const {
  // Given a null pointer, i2d_PUBKEY allocates the DER buffer itself; it is released with
  // OPENSSL_free once hashed.
  unsigned char* der = nullptr;
  int length = i2d_PUBKEY(impl_->key, &der);
  if (length <= 0) throw RuntimeError("snowflake: cannot encode the public key");
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_length = 0;
  int ok =
      EVP_Digest(der, static_cast<size_t>(length), digest, &digest_length, EVP_sha256(), nullptr);
  OPENSSL_free(der);
  if (ok != 1) throw RuntimeError("snowflake: cannot hash the public key");
  return "SHA256:" + qsa::base64::encode(
                         std::string_view(reinterpret_cast<const char*>(digest), digest_length));
}

std::string PrivateKey::sign(std::string_view data) const {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  size_t length = 0;
  // The first EVP_DigestSign call, with no output buffer, only reports the largest signature
  // length; the second call signs into a buffer of that size.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, impl_->key) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &length,
                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
    throw RuntimeError("snowflake: cannot sign the login token");
  }
  std::string signature(length, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
    throw RuntimeError("snowflake: cannot sign the login token");
  }
  // The second call may write fewer bytes than the reported maximum, so the string is trimmed to
  // what was written.
  signature.resize(length);
  return signature;
}

std::string base64(std::string_view bytes) { return qsa::base64::encode(bytes); }

std::string base64url(std::string_view bytes) { return qsa::base64::encode_url(bytes); }

std::string jwt_account_name(std::string_view account_id) {
  std::string account(account_id);
  // A ".global" account keeps its locator before the first "-"; otherwise drop the region
  // and cloud after the first ".".
  if (account.find(".global") != std::string::npos) {
    // For example "myacct-abc.global" becomes "MYACCT", while the other branch turns
    // "xy12345.us-east-1" into "XY12345".
    account = account.substr(0, account.find('-'));
  } else {
    account = account.substr(0, account.find('.'));
  }
  return ascii_upper(account);
}

std::string make_login_jwt(const PrivateKey& key, std::string_view account_id,
                           std::string_view user, std::chrono::system_clock::time_point now,
                           std::chrono::seconds lifetime) {
  std::string subject = jwt_account_name(account_id) + "." + ascii_upper(user);
  auto iat = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // ordered_json keeps the claims in iss, sub, iat, exp order; with iat 1700000000 and the default
  // 60-second lifetime, exp is 1700000060.
  nlohmann::ordered_json claims = {{"iss", subject + "." + key.public_key_fingerprint()},
                                   {"sub", subject},
                                   {"iat", iat},
                                   {"exp", iat + lifetime.count()}};
  // The header is fixed text. The signature covers "header.claims" in base64url, and the token is
  // that input followed by "." and the base64url signature.
  std::string signing_input = qsa::base64::encode_url(R"({"alg":"RS256","typ":"JWT"})") + "." +
                              qsa::base64::encode_url(claims.dump());
  return signing_input + "." + qsa::base64::encode_url(key.sign(signing_input));
}

}  // namespace qsa::snowflake
