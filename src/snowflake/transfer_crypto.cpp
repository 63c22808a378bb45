/*
 * Turns upload bytes into what a stage and its store expect: digests, HMAC, hex, base64, random
 * bytes, gzip, a compression sniff, the stage's envelope encryption and its inverse, and AWS
 * Signature Version 4. Encryption draws a random file key of the master key's size, runs AES-CBC
 * over the content with a random IV, then wraps the file key with AES-ECB under the master key;
 * decryption unwraps and reverses. For signing, canonical_headers lower-cases, trims and sorts the
 * headers once per call, and the canonical request, signed-header list, signature and
 * Authorization value are each built from that. No state is kept between calls.
 */
#include "snowflake/transfer_crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <nlohmann/json.hpp>

#include "common/base64.h"
#include "common/errors.h"
#include "common/text.h"

namespace qsa::snowflake {
namespace {

struct CipherDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// Picks AES-CBC by key length in bytes; any other length gives nullptr, which the callers treat as
// a bad key.
const EVP_CIPHER* cbc_cipher(std::size_t key_size) {
  switch (key_size) {
    case 16:
      return EVP_aes_128_cbc();
    case 24:
      return EVP_aes_192_cbc();
    case 32:
      return EVP_aes_256_cbc();
    default:
      return nullptr;
  }
}

// ECB counterpart of cbc_cipher, used only to wrap and unwrap the file key.
const EVP_CIPHER* ecb_cipher(std::size_t key_size) {
  switch (key_size) {
    case 16:
      return EVP_aes_128_ecb();
    case 24:
      return EVP_aes_192_ecb();
    case 32:
      return EVP_aes_256_ecb();
    default:
      return nullptr;
  }
}

// One pass of a cipher over `input`; returns false when OpenSSL refuses (bad padding).
bool run_cipher(const EVP_CIPHER* cipher, bool encrypt, std::string_view key, std::string_view iv,
                std::string_view input, std::string& output) {
  std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter> ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return false;
  const auto* key_bytes = reinterpret_cast<const unsigned char*>(key.data());
  // An empty IV becomes null, which lets the ECB key wrap, which takes no IV, go through the same
  // helper.
  const auto* iv_bytes = iv.empty() ? nullptr : reinterpret_cast<const unsigned char*>(iv.data());
  if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key_bytes, iv_bytes, encrypt ? 1 : 0) != 1)
    return false;
  // Padding adds at most one 16-byte block, so input + 32 is always room enough; the resize below
  // trims to what was written, e.g. 20 bytes in gives 32 out.
  output.assign(input.size() + 32, '\0');
  int written = 0;
  int final_written = 0;
  auto* out = reinterpret_cast<unsigned char*>(output.data());
  if (EVP_CipherUpdate(ctx.get(), out, &written,
                       reinterpret_cast<const unsigned char*>(input.data()),
                       static_cast<int>(input.size())) != 1)
    return false;
  // On decryption this checks the PKCS#7 padding, so a wrong key usually fails here rather than
  // yielding garbage.
  if (EVP_CipherFinal_ex(ctx.get(), out + written, &final_written) != 1) return false;
  output.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(final_written));
  return true;
}

// A header value as SigV4 canonicalises it: trimmed, inner runs of blanks made one.
std::string canonical_value(std::string_view value) {
  // A blank only arms `blank` once text exists, and a space is emitted only before a following
  // character, so "  a \t b  " becomes "a b".
  std::string out;
  bool blank = false;
  for (char c : value) {
    if (c == ' ' || c == '\t') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> canonical_headers(const SigV4Request& request) {
  std::vector<std::pair<std::string, std::string>> headers;
  for (const auto& [name, value] : request.headers)
    headers.emplace_back(qsa::ascii_lower(name), canonical_value(value));
  // Stable, so headers repeated under the same lower-cased name keep their given order.
  std::stable_sort(headers.begin(), headers.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return headers;
}

}  // namespace

std::string sha256(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    throw RuntimeError("snowflake: SHA-256 failed");
  return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string hmac_sha256(std::string_view key, std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest,
           &length) == nullptr)
    throw RuntimeError("snowflake: HMAC-SHA256 failed");
  return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string hex_lower(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string base64_decode(std::string_view text) {
  // The lenient decoder's failure is reported as InvalidArgument; callers may re-throw with their
  // own message.
  auto bytes = qsa::base64::decode_lenient(text);
  if (!bytes) throw InvalidArgument("not base64 text");
  return std::move(*bytes);
}

std::string random_bytes(std::size_t size) {
  std::string out(size, '\0');
  // A zero size skips the generator and returns an empty string.
  if (size > 0 &&
      RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(size)) != 1)
    throw RuntimeError("snowflake: the random generator failed");
  return out;
}

std::string gzip_compress(std::string_view data) {
  z_stream stream{};
  // Window bits 15 + 16 make zlib write a gzip header and trailer instead of a zlib wrapper.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK)
    throw RuntimeError("snowflake: gzip could not start");
  std::string out;
  char buffer[65536];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  int status = Z_OK;
  std::size_t offset = 0;
  // Fed in pieces: avail_in is 32 bits wide.
  while (status != Z_STREAM_END) {
    if (stream.avail_in == 0 && offset < data.size()) {
      // Pieces of at most 2^30 bytes keep each handover within avail_in's 32-bit range.
      std::size_t piece = std::min<std::size_t>(data.size() - offset, 1u << 30);
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + offset));
      stream.avail_in = static_cast<uInt>(piece);
      offset += piece;
    }
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    // Z_FINISH is asked for only after the last piece is handed over; the loop runs until
    // Z_STREAM_END, draining up to 64 KiB per pass. Empty input goes straight to Z_FINISH and
    // still yields a complete gzip member.
    status = deflate(&stream, offset < data.size() ? Z_NO_FLUSH : Z_FINISH);
    if (status == Z_STREAM_ERROR) {
      deflateEnd(&stream);
      throw RuntimeError("snowflake: gzip failed");
    }
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  deflateEnd(&stream);
  return out;
}

std::string detect_compression(std::string_view head) {
  // A head shorter than the magic yields a shorter substring and so no match; an empty head gives
  // an empty result.
  auto starts = [&](std::string_view magic) { return head.substr(0, magic.size()) == magic; };
  if (starts("\x1f\x8b")) return "GZIP";
  if (starts("BZh")) return "BZIP2";
  if (starts("\x28\xb5\x2f\xfd")) return "ZSTD";
  if (starts("PAR1")) return "PARQUET";
  if (starts("ORC")) return "ORC";
  return {};
}

EncryptedFile encrypt_for_stage(std::string_view content, const EncryptionMaterial& material) {
  std::string master;
  try {
    // Re-thrown so the message names the master key rather than generic base64 text.
    master = base64_decode(material.query_stage_master_key);
  } catch (const InvalidArgument&) {
    throw InvalidArgument("snowflake: the stage master key is not base64");
  }
  const EVP_CIPHER* cbc = cbc_cipher(master.size());
  if (cbc == nullptr) {
    throw InvalidArgument("snowflake: the stage master key has " + std::to_string(master.size()) +
                          " bytes; AES needs 16, 24 or 32");
  }
  // The file key has the master key's size, so a 32-byte master key means AES-256 for both the
  // content and the wrap.
  std::string file_key = random_bytes(master.size());
  std::string iv = random_bytes(16);
  EncryptedFile out;
  std::string wrapped;
  if (!run_cipher(cbc, true, file_key, iv, content, out.data) ||
      !run_cipher(ecb_cipher(master.size()), true, master, {}, file_key, wrapped)) {
    throw RuntimeError("snowflake: encrypting the file failed");
  }
  out.key = qsa::base64::encode(wrapped);
  out.iv = qsa::base64::encode(iv);
  // Key order and string values as the drivers write them.
  nlohmann::ordered_json description = {{"smkId", material.smk_id},
                                        {"queryId", material.query_id},
                                        {"keySize", std::to_string(master.size() * 8)}};
  out.description = description.dump();
  return out;
}

std::string decrypt_from_stage(std::string_view data, std::string_view key_base64,
                               std::string_view iv_base64, std::string_view master_key_base64) {
  // Undecodable base64 in any of the three inputs throws InvalidArgument from base64_decode
  // itself.
  std::string master = base64_decode(master_key_base64);
  std::string wrapped = base64_decode(key_base64);
  std::string iv = base64_decode(iv_base64);
  const EVP_CIPHER* ecb = ecb_cipher(master.size());
  std::string file_key;
  std::string out;
  // Checked in order: master key size, a 16-byte IV, the unwrap, a usable file key size, then the
  // content. Each failure throws the same error, so a wrong master key and damaged data look
  // alike.
  if (ecb == nullptr || iv.size() != 16 || !run_cipher(ecb, false, master, {}, wrapped, file_key) ||
      cbc_cipher(file_key.size()) == nullptr ||
      !run_cipher(cbc_cipher(file_key.size()), false, file_key, iv, data, out)) {
    throw InvalidArgument("snowflake: the staged file does not decrypt with this key");
  }
  return out;
}

std::string aws_uri_encode(std::string_view text, bool keep_slash) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // Taken as unsigned char so isalnum never sees a negative value and bytes from 0x80 up are
  // escaped; "a b/c" without keep_slash gives "a%20b%2Fc".
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' ||
        (keep_slash && c == '/')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

std::string sigv4_signed_headers(const SigV4Request& request) {
  std::string out;
  for (const auto& [name, value] : canonical_headers(request)) {
    if (!out.empty()) out += ';';
    out += name;
  }
  return out;
}

std::string sigv4_canonical_request(const SigV4Request& request) {
  std::string text = request.method;
  text.append("\n").append(request.canonical_uri).append("\n");
  text.append(request.canonical_query).append("\n");
  for (const auto& [name, value] : canonical_headers(request))
    text.append(name).append(":").append(value).append("\n");
  // The header lines already end in "\n", so this adds the blank line between the header block and
  // the signed-header list; the text has no final newline after the payload hash.
  text += "\n" + sigv4_signed_headers(request) + "\n" + request.payload_hash;
  return text;
}

std::string sigv4_signature(const SigV4Request& request, const SigV4Credentials& credentials,
                            std::string_view amz_date, std::string_view region,
                            std::string_view service) {
  // The YYYYMMDD part of amz_date; the same date must appear in the scope and in the first HMAC
  // step.
  std::string date(amz_date.substr(0, 8));
  std::string scope =
      date + "/" + std::string(region) + "/" + std::string(service) + "/aws4_request";
  std::string string_to_sign = "AWS4-HMAC-SHA256\n" + std::string(amz_date) + "\n" + scope + "\n" +
                               hex_lower(sha256(sigv4_canonical_request(request)));
  // Key derivation chains HMAC through date, region, service and "aws4_request", each step keyed
  // by the previous result.
  std::string key = hmac_sha256("AWS4" + credentials.secret, date);
  key = hmac_sha256(key, region);
  key = hmac_sha256(key, service);
  key = hmac_sha256(key, "aws4_request");
  return hex_lower(hmac_sha256(key, string_to_sign));
}

std::string sigv4_authorization(const SigV4Request& request, const SigV4Credentials& credentials,
                                std::string_view amz_date, std::string_view region,
                                std::string_view service) {
  std::string date(amz_date.substr(0, 8));
  // The credential scope here must match the one sigv4_signature hashed, so both take the date
  // from the same amz_date.
  return "AWS4-HMAC-SHA256 Credential=" + credentials.key_id + "/" + date + "/" +
         std::string(region) + "/" + std::string(service) +
         "/aws4_request, SignedHeaders=" + sigv4_signed_headers(request) +
         ", Signature=" + sigv4_signature(request, credentials, amz_date, region, service);
}

}  // namespace qsa::snowflake
