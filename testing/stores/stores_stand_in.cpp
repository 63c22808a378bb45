#include "stores/stores_stand_in.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "common/text.h"
#include "http/http.h"
#include "snowflake/jwt.h"
#include "snowflake/transfer_crypto.h"

namespace qsa::testing {
namespace {

using qsa::snowflake::aws_uri_encode;
using qsa::snowflake::hex_lower;
using qsa::snowflake::hmac_sha256;
using qsa::snowflake::sha256;

// The decoded path and the decoded query pairs of a raw request target.
struct Target {
  std::string path;
  std::vector<std::pair<std::string, std::string>> query;
  // Returns the first pair with this key, or an empty string when there is none, so a missing key
  // and an empty value look alike; has() tells them apart.
  std::string param(const std::string& name) const {
    for (const auto& [key, value] : query)
      if (key == name) return value;
    return {};
  }
  bool has(const std::string& name) const {
    return std::any_of(query.begin(), query.end(), [&](const auto& p) { return p.first == name; });
  }
};

// Splits at the first '?' and URL-decodes the path and each key and value on its own. Empty parts
// such as the one in "a=1&&b" are skipped, and a part with no '=' like "acl" gets an empty value.
Target parse_target(const std::string& raw) {
  Target target;
  auto question = raw.find('?');
  target.path = http::url_decode(raw.substr(0, question));
  if (question == std::string::npos) return target;
  std::stringstream query(raw.substr(question + 1));
  std::string part;
  while (std::getline(query, part, '&')) {
    if (part.empty()) continue;
    auto equals = part.find('=');
    target.query.emplace_back(
        http::url_decode(part.substr(0, equals)),
        equals == std::string::npos ? "" : http::url_decode(part.substr(equals + 1)));
  }
  return target;
}

// Formats the current UTC time, shifted by `offset` seconds, in the compact "YYYYMMDDTHHMMSSZ"
// form that x-amz-date and X-Goog-Date carry.
std::string amz_now(std::time_t offset = 0) {
  std::time_t now = std::time(nullptr) + offset;
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%SZ", &tm);
  return buffer;
}

std::time_t parse_amz(const std::string& text) {
  std::tm tm{};
  // Only the exact 16-character compact form parses; anything else returns 0, which the S3 skew
  // check and the GCS expiry check both treat as far in the past.
  if (text.size() != 16 || strptime(text.c_str(), "%Y%m%dT%H%M%SZ", &tm) == nullptr) return 0;
  return timegm(&tm);
}

// The extended "YYYY-MM-DDTHH:MM:SSZ" UTC form used by SAS st and se fields and by Azure error
// messages.
std::string iso_time(std::time_t when) {
  std::tm tm{};
  gmtime_r(&when, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buffer;
}

std::time_t parse_iso(const std::string& text) {
  std::tm tm{};
  // Returns 0 when the text does not match, so a missing se expires at once and a missing st
  // imposes no start bound.
  if (strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm) == nullptr) return 0;
  return timegm(&tm);
}

void xml_error(httplib::Response& res, int status, const std::string& code,
               const std::string& message, const std::string& extra = "") {
  // The optional `extra` elements go between Message and the fixed RequestId, as in the
  // HeadersNotSigned detail for S3 and the Details element for GCS.
  res.status = status;
  res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + code +
                      "</Code><Message>" + message + "</Message>" + extra +
                      "<RequestId>4442587FB7D0A2F9</RequestId></Error>",
                  "application/xml");
}

// The metadata headers of a request, by name without `prefix`.
std::map<std::string, std::string> metadata_of(const httplib::Request& req,
                                               const std::string& prefix) {
  std::map<std::string, std::string> metadata;
  for (const auto& [name, value] : req.headers) {
    // Header names are lowercased before the prefix test, so "X-Amz-Meta-Foo: 1" is stored as
    // "foo" => "1", whatever case the client sent.
    std::string key = qsa::ascii_lower(name);
    if (key.starts_with(prefix)) metadata[key.substr(prefix.size())] = value;
  }
  return metadata;
}

// The body of an aws-chunked upload ("<hex size>[;chunk-signature=...]\r\n<data>\r\n"...,
// then "name:value" trailers). Returns false when it is malformed.
bool decode_aws_chunked(const std::string& body, std::string& out,
                        std::map<std::string, std::string>& trailers) {
  // Each chunk header is "<hex size>[;extension]\r\n". The data and its own trailing CRLF follow,
  // and a size-0 chunk starts the trailers. For example,
  // "5;chunk-signature=..\r\nhello\r\n0\r\nx-amz-checksum-crc32:abc\r\n\r\n" yields "hello" and
  // the trailer {"x-amz-checksum-crc32": "abc"}.
  std::size_t pos = 0;
  while (pos < body.size()) {
    auto line_end = body.find("\r\n", pos);
    if (line_end == std::string::npos) return false;
    std::string header = body.substr(pos, line_end - pos);
    std::size_t size = 0;
    try {
      // Only the text before ';' is the size; a header that is not hex makes stoul throw, and that
      // is reported as malformed.
      size = std::stoul(header.substr(0, header.find(';')), nullptr, 16);
    } catch (const std::exception&) {
      return false;
    }
    pos = line_end + 2;
    if (size == 0) {
      // Trailer lines are read until an empty line or the end of the body. Keys are lowercased and
      // values keep everything after the first colon.
      while ((line_end = body.find("\r\n", pos)) != std::string::npos && line_end > pos) {
        std::string line = body.substr(pos, line_end - pos);
        auto colon = line.find(':');
        if (colon != std::string::npos)
          trailers[qsa::ascii_lower(line.substr(0, colon))] = line.substr(colon + 1);
        pos = line_end + 2;
      }
      return true;
    }
    // The declared size plus its CRLF must fit in what remains; a truncated body fails here rather
    // than appending short data.
    if (pos + size + 2 > body.size()) return false;
    out.append(body, pos, size);
    pos += size + 2;
  }
  // Running out of body before a size-0 chunk counts as malformed.
  return false;
}

// Base64 of the big-endian CRC-32 of `data`, as x-amz-checksum-crc32 carries it.
std::string crc32_base64(const std::string& data) {
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  // zlib's crc32 returns the value in a uLong, so the four bytes are taken most significant first
  // before base64 encoding.
  std::string bytes = {static_cast<char>((crc >> 24) & 0xFF), static_cast<char>((crc >> 16) & 0xFF),
                       static_cast<char>((crc >> 8) & 0xFF), static_cast<char>(crc & 0xFF)};
  return qsa::snowflake::base64(bytes);
}

}  // namespace

StoreStandIn::StoreStandIn(const std::string& cert_file, const std::string& key_file)
    : server_(cert_file, key_file) {}

// Stopping in the destructor ends the server while the derived handlers' members are still alive
// only if those classes stop earlier; here the base stops it last.
StoreStandIn::~StoreStandIn() { stop(); }

void StoreStandIn::start(int port) { server_.start(port); }
void StoreStandIn::stop() { server_.stop(); }
std::string StoreStandIn::host() const { return "127.0.0.1:" + std::to_string(server_.port()); }

std::map<std::string, StoredObject> StoreStandIn::objects() const {
  std::lock_guard lock(mutex_);
  // Returns a copy taken under the lock, so tests can inspect it while handlers keep writing.
  return objects_;
}

std::optional<StoredObject> StoreStandIn::object(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto found = objects_.find(path);
  if (found == objects_.end()) return std::nullopt;
  return found->second;
}

void StoreStandIn::put_object(const std::string& path, StoredObject object) {
  std::lock_guard lock(mutex_);
  // Seeds an object directly: unlike store(), it neither counts as an upload nor writes to the
  // dump directory.
  objects_[path] = std::move(object);
}

int StoreStandIn::uploads() const {
  std::lock_guard lock(mutex_);
  return uploads_;
}

void StoreStandIn::expire_credentials(bool expired) {
  std::lock_guard lock(mutex_);
  // While set, every handler refuses otherwise valid credentials with its service's expired or
  // authentication error.
  expired_ = expired;
}

bool StoreStandIn::expired() const {
  std::lock_guard lock(mutex_);
  return expired_;
}

void StoreStandIn::set_dump_dir(const std::string& dir) {
  std::lock_guard lock(mutex_);
  dump_dir_ = dir;
  // The directory is created at once, so later store() calls can write into it without checking.
  std::filesystem::create_directories(dir);
}

void StoreStandIn::store(const std::string& path, StoredObject object) {
  std::lock_guard lock(mutex_);
  // Every store counts, including an overwrite of an existing path, so uploads() can exceed
  // objects().size().
  ++uploads_;
  if (!dump_dir_.empty()) {
    // Each upload leaves two files sharing a stem built from the encoded path: the raw body in
    // .bin and a JSON record of the path and metadata in .json.
    std::string stem = dump_dir_ + "/" + aws_uri_encode(path, false);
    std::ofstream(stem + ".bin", std::ios::binary) << object.body;
    nlohmann::json meta = {{"path", path}, {"metadata", object.metadata}};
    std::ofstream(stem + ".json") << meta.dump();
  }
  objects_[path] = std::move(object);
}

S3StandIn::S3StandIn(const std::string& cert_file, const std::string& key_file, std::string region,
                     std::string key_id, std::string secret, std::string session_token)
    : StoreStandIn(cert_file, key_file),
      region_(std::move(region)),
      key_id_(std::move(key_id)),
      secret_(std::move(secret)),
      token_(std::move(session_token)) {
  // One handler serves every path for both PUT and GET; the route and operation are worked out
  // inside handle().
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
  server().Put(".*", handler);
  server().Get(".*", handler);
}

void S3StandIn::handle(const httplib::Request& req, httplib::Response& res) {
  // Checks run in a fixed order, and each one picks the error code a client sees. The order is:
  // scheme, credential scope, key id, session token, expiry switch, payload hash header, clock
  // skew, unsigned headers, then the signature itself.
  Target target = parse_target(req.target);
  std::string authorization = req.get_header_value("Authorization");
  const std::string scheme = "AWS4-HMAC-SHA256 ";
  if (!authorization.starts_with(scheme)) {
    xml_error(res, 403, "AccessDenied", "Access Denied");
    return;
  }
  std::map<std::string, std::string> fields;
  std::stringstream parts(authorization.substr(scheme.size()));
  std::string part;
  // The header after the scheme is "Credential=..., SignedHeaders=..., Signature=..."; pieces are
  // split on commas, leading spaces trimmed, and split at the first '='.
  while (std::getline(parts, part, ',')) {
    part.erase(0, part.find_first_not_of(' '));
    auto equals = part.find('=');
    if (equals != std::string::npos) fields[part.substr(0, equals)] = part.substr(equals + 1);
  }
  std::vector<std::string> scope;
  std::stringstream credential(fields["Credential"]);
  while (std::getline(credential, part, '/')) scope.push_back(part);
  // The credential must be "<key id>/<yyyymmdd>/<region>/s3/aws4_request", five parts; the date
  // part is compared with x-amz-date only after the signature is computed.
  if (scope.size() != 5 || scope[2] != region_ || scope[3] != "s3" || scope[4] != "aws4_request") {
    xml_error(res, 400, "AuthorizationHeaderMalformed",
              "The authorization header is malformed; the region '" +
                  (scope.size() > 2 ? scope[2] : std::string()) + "' is wrong; expecting '" +
                  region_ + "'");
    return;
  }
  if (scope[0] != key_id_) {
    xml_error(res, 403, "InvalidAccessKeyId",
              "The AWS Access Key Id you provided does not exist in our records.");
    return;
  }
  std::string token = req.get_header_value("x-amz-security-token");
  if (token != token_) {
    xml_error(res, 400, "InvalidToken", "The provided token is malformed or otherwise invalid.");
    return;
  }
  if (expired()) {
    xml_error(res, 400, "ExpiredToken", "The provided token has expired.");
    return;
  }
  std::string payload_hash = req.get_header_value("x-amz-content-sha256");
  if (payload_hash.empty()) {
    xml_error(res, 400, "InvalidRequest",
              "Missing required header for this request: x-amz-content-sha256");
    return;
  }
  std::string amz_date = req.get_header_value("x-amz-date");
  std::time_t when = parse_amz(amz_date);
  // A date that fails to parse gives 0 and is rejected along with any time more than 15 minutes,
  // 900 seconds, from the server clock in either direction.
  if (when == 0 || std::abs(std::difftime(std::time(nullptr), when)) > 15 * 60) {
    xml_error(res, 403, "RequestTimeTooSkewed",
              "The difference between the request time and the current time is too large.");
    return;
  }

  std::vector<std::string> signed_names;
  std::stringstream names(fields["SignedHeaders"]);
  while (std::getline(names, part, ';')) signed_names.push_back(part);
  // Every x-amz-* header of the request must be signed, and so must the host.
  for (const auto& [name, value] : req.headers) {
    std::string key = qsa::ascii_lower(name);
    // Unsigned x-amz-* and host headers are rejected before the signature is checked, and the
    // first such header is named in HeadersNotSigned.
    if ((key == "host" || key.starts_with("x-amz-")) &&
        std::find(signed_names.begin(), signed_names.end(), key) == signed_names.end()) {
      xml_error(res, 403, "AccessDenied",
                "There were headers present in the request which were not signed",
                "<HeadersNotSigned>" + key + "</HeadersNotSigned>");
      return;
    }
  }
  qsa::snowflake::SigV4Request to_check;
  to_check.method = req.method;
  // The canonical request is rebuilt from the decoded target: the path is re-encoded, and the
  // query pairs are encoded and then sorted by key and then value, so the client's own ordering
  // and encoding do not matter.
  to_check.canonical_uri = aws_uri_encode(target.path, true);
  std::vector<std::pair<std::string, std::string>> query;
  for (const auto& [key, value] : target.query)
    query.emplace_back(aws_uri_encode(key, false), aws_uri_encode(value, false));
  std::sort(query.begin(), query.end());
  for (const auto& [key, value] : query) {
    if (!to_check.canonical_query.empty()) to_check.canonical_query += '&';
    to_check.canonical_query += key + "=" + value;
  }
  for (const auto& name : signed_names)
    to_check.headers.emplace_back(name, req.get_header_value(name));
  to_check.payload_hash = payload_hash;
  std::string expected =
      qsa::snowflake::sigv4_signature(to_check, {key_id_, secret_}, amz_date, region_, "s3");
  // Both the scope date and the computed signature must match; a credential dated a different day
  // fails here even when the signature would match.
  if (scope[1] != amz_date.substr(0, 8) || expected != fields["Signature"]) {
    xml_error(res, 403, "SignatureDoesNotMatch",
              "The request signature we calculated does not match the signature you provided. "
              "Check your key and signing method.");
    return;
  }

  // "/bucket/key" (path style).
  std::string path = target.path.substr(1);
  // A GET with an "accelerate" query gets an empty AccelerateConfiguration, meaning no
  // acceleration is set for the bucket.
  if (req.method == "GET" && target.has("accelerate")) {
    // Transfer acceleration was never configured on the bucket.
    res.set_content(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AccelerateConfiguration "
        "xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"/>",
        "application/xml");
    return;
  }
  if (req.method == "GET" || req.method == "HEAD") {
    auto found = object(path);
    if (!found) {
      // HEAD misses carry only the 404 status with no XML body, while GET misses carry NoSuchKey.
      if (req.method == "HEAD") {
        res.status = 404;
      } else {
        xml_error(res, 404, "NoSuchKey", "The specified key does not exist.");
      }
      return;
    }
    // Stored metadata goes back out as x-amz-meta-* headers, under the names metadata_of stripped
    // them to.
    for (const auto& [name, value] : found->metadata) res.set_header("x-amz-meta-" + name, value);
    res.set_content(found->body, "application/octet-stream");
    return;
  }

  std::string body = req.body;
  // Any "STREAMING-" payload hash selects aws-chunked decoding. The CRC-32 trailer is checked only
  // when it was sent, and the per-chunk signatures are not checked.
  if (payload_hash.starts_with("STREAMING-")) {
    body.clear();
    std::map<std::string, std::string> trailers;
    if (!decode_aws_chunked(req.body, body, trailers)) {
      xml_error(res, 400, "IncompleteBody", "The request body terminated unexpectedly");
      return;
    }
    auto crc = trailers.find("x-amz-checksum-crc32");
    if (crc != trailers.end() && crc->second != crc32_base64(body)) {
      xml_error(res, 400, "BadDigest",
                "The CRC32 you specified did not match the calculated checksum.");
      return;
    }
  } else if (payload_hash != "UNSIGNED-PAYLOAD" && payload_hash != hex_lower(sha256(body))) {
    xml_error(res, 400, "XAmzContentSHA256Mismatch",
              "The provided 'x-amz-content-sha256' header does not match what was computed.");
    return;
  }
  // The path must name a key inside a bucket: "bucket" alone and "bucket/dir/" are both rejected,
  // while "bucket/dir/file" is stored under that whole string.
  if (path.find('/') == std::string::npos || path.back() == '/') {
    xml_error(res, 400, "InvalidRequest", "A key is required.");
    return;
  }
  store(path, {body, metadata_of(req, "x-amz-meta-")});
  // The ETag is the first 32 hex digits of the body's SHA-256, wrapped in quotes.
  res.set_header("ETag", "\"" + hex_lower(sha256(body)).substr(0, 32) + "\"");
  res.status = 200;
}

GcsStandIn::GcsStandIn(const std::string& cert_file, const std::string& key_file,
                       std::string access_token, std::string signing_key)
    : StoreStandIn(cert_file, key_file),
      token_(std::move(access_token)),
      signing_key_(std::move(signing_key)) {
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
  server().Put(".*", handler);
  server().Get(".*", handler);
}

namespace {

// Five fields joined by newlines, with the path encoded the same way on both sides. presign passes
// "/" plus the object path, and handle passes the decoded request path with its leading slash, so
// both sign the same text.
std::string gcs_string_to_sign(const std::string& method, const std::string& path,
                               const std::string& date, const std::string& expires,
                               const std::string& credential) {
  return method + "\n" + aws_uri_encode(path, true) + "\n" + date + "\n" + expires + "\n" +
         credential;
}

}  // namespace

std::string GcsStandIn::presign(const std::string& path, std::chrono::seconds lifetime) const {
  // The credential's date is the first eight characters of X-Goog-Date, and expiry counts from
  // that date, so a URL is valid for `lifetime` seconds after it was made.
  std::string date = amz_now();
  std::string expires = std::to_string(lifetime.count());
  std::string credential = "stage-signer@fake/" + date.substr(0, 8) + "/auto/storage/goog4_request";
  // The signature is lowercase hex of HMAC-SHA256 keyed with signing_key_. It is always computed
  // for PUT, so a presigned URL only passes handle() when it is used for PUT.
  std::string signature = hex_lower(
      hmac_sha256(signing_key_, gcs_string_to_sign("PUT", "/" + path, date, expires, credential)));
  return base_url() + "/" + aws_uri_encode(path, true) +
         "?X-Goog-Algorithm=GOOG4-HMAC-SHA256&X-Goog-Credential=" +
         aws_uri_encode(credential, false) + "&X-Goog-Date=" + date + "&X-Goog-Expires=" + expires +
         "&X-Goog-SignedHeaders=host&X-Goog-Signature=" + signature;
}

void GcsStandIn::handle(const httplib::Request& req, httplib::Response& res) {
  Target target = parse_target(req.target);
  // A request carrying X-Goog-Signature is taken as presigned and checked only by its query; any
  // other request needs the bearer token.
  if (target.has("X-Goog-Signature")) {
    std::string date = target.param("X-Goog-Date");
    std::string expires = target.param("X-Goog-Expires");
    std::string expected = hex_lower(
        hmac_sha256(signing_key_, gcs_string_to_sign(req.method, target.path, date, expires,
                                                     target.param("X-Goog-Credential"))));
    // The check uses the request's own method, date, expiry and credential, so changing any of
    // them, or the path, makes the signature fail.
    if (expected != target.param("X-Goog-Signature")) {
      xml_error(res, 403, "SignatureDoesNotMatch",
                "The request signature we calculated does not match the signature you provided. "
                "Check your Google secret key and signing method.");
      return;
    }
    std::time_t start = parse_amz(date);
    // The URL is expired once now passes the signed date plus X-Goog-Expires seconds; for example,
    // 300 seconds after a date of 12:00:00 runs out after 12:05:00.
    if (expired() || std::time(nullptr) > start + std::atol(expires.c_str())) {
      xml_error(res, 400, "ExpiredToken", "Invalid argument.",
                "<Details>Request has expired</Details>");
      return;
    }
  } else {
    std::string authorization = req.get_header_value("Authorization");
    // A missing Authorization header and a wrong or expired token both give 401, but with
    // different messages.
    if (authorization.empty()) {
      xml_error(res, 401, "AuthenticationRequired", "Authentication required.");
      return;
    }
    if (authorization != "Bearer " + token_ || expired()) {
      xml_error(res, 401, "AuthenticationRequired", "Invalid Credentials");
      return;
    }
  }
  std::string path = target.path.substr(1);
  if (req.method == "GET" || req.method == "HEAD") {
    auto found = object(path);
    if (!found) {
      xml_error(res, 404, "NoSuchKey", "The specified key does not exist.");
      return;
    }
    for (const auto& [name, value] : found->metadata) res.set_header("x-goog-meta-" + name, value);
    res.set_content(found->body, "application/octet-stream");
    return;
  }
  // Only a slash is required, so "bucket/key" is stored under that whole string and "bucket" alone
  // is refused.
  if (path.find('/') == std::string::npos) {
    xml_error(res, 400, "InvalidArgument", "Invalid argument.");
    return;
  }
  store(path, {req.body, metadata_of(req, "x-goog-meta-")});
  res.status = 200;
}

AzureStandIn::AzureStandIn(const std::string& cert_file, const std::string& key_file,
                           std::string account, std::string account_key_base64)
    : StoreStandIn(cert_file, key_file),
      account_(std::move(account)),
      key_(qsa::snowflake::base64_decode(account_key_base64)) {
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
  server().Put(".*", handler);
  server().Get(".*", handler);
}

// Blob URLs are path style: the account is the first path segment, which handle() strips off.
std::string AzureStandIn::endpoint() const { return base_url() + "/" + account_; }

namespace {

// The account name, then the eight fields in this fixed order, each on its own line; an absent
// field such as sip contributes an empty line, and a final newline ends the text.
std::string azure_string_to_sign(const std::string& account, const Target& sas) {
  std::string text = account;
  for (const char* field : {"sp", "ss", "srt", "st", "se", "sip", "spr", "sv"})
    text += "\n" + sas.param(field);
  return text + "\n";
}

void azure_error(httplib::Response& res, int status, const std::string& code,
                 const std::string& message) {
  res.status = status;
  res.set_header("x-ms-error-code", code);
  res.set_content("<?xml version=\"1.0\" encoding=\"utf-8\"?><Error><Code>" + code +
                      "</Code><Message>" + message +
                      "\nRequestId:5d3c7d54-701e-0042-2f8a-8ae4c4000000\nTime:" +
                      iso_time(std::time(nullptr)) + "</Message></Error>",
                  "application/xml");
}

}  // namespace

std::string AzureStandIn::sas_token(const std::string& permissions,
                                    std::chrono::seconds lifetime) const {
  std::time_t now = std::time(nullptr);
  Target sas;
  // The start time is set five minutes before issue, so the token is already valid when it is
  // issued.
  sas.query = {{"sv", "2019-12-12"},
               {"ss", "b"},
               {"srt", "co"},
               {"sp", permissions},
               {"st", iso_time(now - 300)},
               {"se", iso_time(now + lifetime.count())},
               {"spr", "https"}};
  std::string signature =
      qsa::snowflake::base64(hmac_sha256(key_, azure_string_to_sign(account_, sas)));
  // The token starts with '?' so it can be appended straight to a blob URL, and sig comes last
  // after the encoded fields.
  std::string token = "?";
  for (const auto& [key, value] : sas.query)
    token += key + "=" + aws_uri_encode(value, false) + "&";
  return token + "sig=" + aws_uri_encode(signature, false);
}

void AzureStandIn::handle(const httplib::Request& req, httplib::Response& res) {
  Target target = parse_target(req.target);
  // Requests with no sig parameter are refused with 404, as if the resource did not exist.
  if (!target.has("sig")) {
    azure_error(res, 404, "ResourceNotFound", "The specified resource does not exist.");
    return;
  }
  std::string expected =
      qsa::snowflake::base64(hmac_sha256(key_, azure_string_to_sign(account_, target)));
  // The signature is recomputed from the request's own SAS fields, so altering any signed field
  // fails; the services field must also include 'b', meaning blob.
  if (expected != target.param("sig") || target.param("ss").find('b') == std::string::npos) {
    azure_error(res, 403, "AuthenticationFailed",
                "Server failed to authenticate the request. Make sure the value of Authorization "
                "header is formed correctly including the signature.");
    return;
  }
  std::time_t now = std::time(nullptr);
  // The start time is optional and bounds nothing when absent, but the expiry is always enforced,
  // because a missing or unparsable se parses to 0.
  std::time_t start = target.has("st") ? parse_iso(target.param("st")) : 0;
  std::time_t expiry = parse_iso(target.param("se"));
  if (expired() || now < start || now > expiry) {
    azure_error(res, 403, "AuthenticationFailed",
                "Signature not valid in the specified time frame: Start [" + target.param("st") +
                    "] - Expiry [" + target.param("se") + "] - Current [" + iso_time(now) + "]");
    return;
  }
  // "/<account>/<container>/<blob>"
  std::string prefix = "/" + account_ + "/";
  if (!target.path.starts_with(prefix)) {
    azure_error(res, 400, "InvalidUri",
                "The requested URI does not represent any resource on the server.");
    return;
  }
  std::string path = target.path.substr(prefix.size());
  const std::string& permissions = target.param("sp");
  bool reading = req.method == "GET" || req.method == "HEAD";
  // Reads need 'r' and every other method needs 'w' in the signed permissions, for example "rw"
  // allows both.
  if (permissions.find(reading ? 'r' : 'w') == std::string::npos) {
    azure_error(res, 403, "AuthorizationPermissionMismatch",
                "This request is not authorized to perform this operation using this permission.");
    return;
  }
  if (reading) {
    auto found = object(path);
    if (!found) {
      azure_error(res, 404, "BlobNotFound", "The specified blob does not exist.");
      return;
    }
    for (const auto& [name, value] : found->metadata) res.set_header("x-ms-meta-" + name, value);
    res.set_header("x-ms-blob-type", "BlockBlob");
    res.set_content(found->body, "application/octet-stream");
    return;
  }
  std::string comp = target.param("comp");
  if (comp == "block") {
    // A staged block is kept under its blob path and block id until a block list commits it;
    // staging the same id again replaces it.
    std::lock_guard lock(mutex_);
    blocks_[path][target.param("blockid")] = req.body;
    res.status = 201;
    return;
  }
  if (comp == "blocklist") {
    std::string body;
    {
      std::lock_guard lock(mutex_);
      auto& staged = blocks_[path];
      std::size_t pos = 0;
      // Scans for each "<Latest" element and takes the text between its '>' and the next '<' as a
      // block id. Once no "<Latest" remains, find returns npos and so does the '>' search, which
      // ends the loop. For example, "<Latest>AA==</Latest><Latest>AQ==</Latest>" concatenates
      // block AA== then AQ==.
      while ((pos = req.body.find('>', req.body.find("<Latest", pos))) != std::string::npos) {
        auto end = req.body.find('<', pos);
        std::string id = req.body.substr(pos + 1, end - pos - 1);
        auto block = staged.find(id);
        if (block == staged.end()) {
          // On an unknown block id the request fails and the blob's staged blocks are left in
          // place, since the erase below is not reached.
          azure_error(res, 400, "InvalidBlockList", "The specified block list is invalid.");
          return;
        }
        body += block->second;
        pos = end;
      }
      // After a successful commit all staged blocks for the path are dropped, including any the
      // list did not name.
      blocks_.erase(path);
    }
    // The lock's scope closes before this call, since store() takes mutex_ itself.
    store(path, {body, metadata_of(req, "x-ms-meta-")});
    res.status = 201;
    return;
  }
  std::string blob_type = req.get_header_value("x-ms-blob-type");
  // A single-shot PUT must declare x-ms-blob-type; a missing header and any value other than
  // BlockBlob give different 400 codes.
  if (blob_type.empty()) {
    azure_error(res, 400, "MissingRequiredHeader",
                "An HTTP header that's mandatory for this request is not specified.");
    return;
  }
  if (blob_type != "BlockBlob") {
    azure_error(res, 400, "InvalidHeaderValue",
                "The value for one of the HTTP headers is not in the correct format.");
    return;
  }
  store(path, {req.body, metadata_of(req, "x-ms-meta-")});
  res.status = 201;
}

}  // namespace qsa::testing
