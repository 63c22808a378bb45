#pragma once

// The byte-level work of a stage upload: digests, gzip, the stage's client-side encryption and
// the AWS Signature Version 4 that S3 requests carry.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qsa::snowflake {

// SHA-256 of `data` (32 raw bytes).
std::string sha256(std::string_view data);
// HMAC-SHA256 of `data` under `key` (32 raw bytes).
std::string hmac_sha256(std::string_view key, std::string_view data);
// Lower-case hex of bytes.
std::string hex_lower(std::string_view bytes);
// Decodes standard base64 (padding optional). Throws qsa::InvalidArgument on other characters.
std::string base64_decode(std::string_view text);
// `size` bytes from OpenSSL's random generator. Throws qsa::RuntimeError when it fails.
std::string random_bytes(std::size_t size);

// `data` as one gzip member (no file name, time stamp 0, so equal inputs give equal outputs).
// Throws qsa::RuntimeError when zlib fails.
std::string gzip_compress(std::string_view data);

// The compression a file's first bytes show, by the names the drivers use ("GZIP", "BZIP2",
// "ZSTD", "PARQUET", "ORC"), or empty when none is recognised.
std::string detect_compression(std::string_view head);

// The stage's per-statement key material, as a PUT answer's `encryptionMaterial` gives it.
struct EncryptionMaterial {
  std::string query_stage_master_key;  // base64 of a 16-, 24- or 32-byte AES key
  std::string query_id;
  std::string smk_id;
};

struct EncryptedFile {
  std::string data;         // AES-CBC (PKCS#7 padding) of the content under the file key
  std::string key;          // base64 of the file key wrapped with AES-ECB under the master key
  std::string iv;           // base64 of the 16-byte IV
  std::string description;  // the material description JSON: {"smkId","queryId","keySize"}
};

// Encrypts `content` the way every Snowflake driver does for a stage: a random file key of the
// master key's size, AES-CBC with a random IV, the key wrapped with AES-ECB. Throws
// qsa::InvalidArgument for a master key that is not base64 of 16, 24 or 32 bytes, and
// qsa::RuntimeError when OpenSSL fails.
EncryptedFile encrypt_for_stage(std::string_view content, const EncryptionMaterial& material);

// The inverse of encrypt_for_stage, from the stored key and IV (base64) and the master key
// (base64). Throws qsa::InvalidArgument when the data does not decrypt.
std::string decrypt_from_stage(std::string_view data, std::string_view key_base64,
                               std::string_view iv_base64, std::string_view master_key_base64);

// RFC 3986 encoding as AWS canonical requests want it: every byte but A-Z a-z 0-9 - _ . ~ as %XX
// (upper-case hex); '/' kept when `keep_slash`.
std::string aws_uri_encode(std::string_view text, bool keep_slash);

// One request to be signed with AWS Signature Version 4.
struct SigV4Request {
  std::string method;
  std::string canonical_uri;    // already encoded, e.g. "/bucket/my%20file.gz"
  std::string canonical_query;  // already encoded and sorted, or empty
  // Headers to sign (host included); names in any case, values as sent.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string payload_hash;  // hex SHA-256 of the body, or e.g. "UNSIGNED-PAYLOAD"
};

struct SigV4Credentials {
  std::string key_id;
  std::string secret;
};

// The canonical request text (method, URI, query, sorted lower-case headers, signed headers,
// payload hash) as AWS defines it.
std::string sigv4_canonical_request(const SigV4Request& request);
// "host;x-amz-date;..." of a request.
std::string sigv4_signed_headers(const SigV4Request& request);
// The hex signature of `request` at `amz_date` ("YYYYMMDDTHHMMSSZ").
std::string sigv4_signature(const SigV4Request& request, const SigV4Credentials& credentials,
                            std::string_view amz_date, std::string_view region,
                            std::string_view service);
// The Authorization header value "AWS4-HMAC-SHA256 Credential=..., SignedHeaders=...,
// Signature=...".
std::string sigv4_authorization(const SigV4Request& request, const SigV4Credentials& credentials,
                                std::string_view amz_date, std::string_view region,
                                std::string_view service);

}  // namespace qsa::snowflake
