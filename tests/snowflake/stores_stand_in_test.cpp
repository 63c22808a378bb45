#include "stores/stores_stand_in.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <ctime>

#include "http/http.h"
#include "snowflake/jwt.h"
#include "snowflake/transfer_crypto.h"
#include "support/stage_fixture.h"

namespace {

using qsa::snowflake::test::StageTest;

// Current UTC time in the SigV4 basic format: year, month, day, 'T', hours, minutes, seconds, 'Z'.
// That is 16 characters, which fit the 32-byte buffer, and gmtime_r fills the caller's tm rather
// than shared static storage.
std::string amz_now() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%SZ", &tm);
  return buffer;
}

class StoreStandIns : public StageTest {
 protected:
  qsa::http::Response send(qsa::http::Request request) {
    request.extra_ca_file = qsa::snowflake::test::test_files().cert;
    return qsa::http::perform(request, "test");
  }

  // A PUT of `body` to "/bucket/key" on the S3 stand-in, signed over `signed_headers` (plus host,
  // date and payload hash); `extra` headers are sent unsigned.
  qsa::http::Request s3_put(const std::string& body, const std::string& payload_hash,
                            const qsa::http::Headers& signed_headers,
                            const qsa::http::Headers& extra = {}) {
    // One timestamp feeds both the x-amz-date header and the signature, so the two cannot differ.
    std::string date = amz_now();
    qsa::snowflake::SigV4Request to_sign;
    to_sign.method = "PUT";
    to_sign.canonical_uri = "/bucket/key.gz";
    to_sign.payload_hash = payload_hash;
    // host and x-amz-date are always signed, and the caller's signed headers follow them.
    to_sign.headers = {{"host", s3_->host()}, {"x-amz-date", date}};
    for (const auto& header : signed_headers) to_sign.headers.push_back(header);
    qsa::http::Request request;
    request.method = "PUT";
    request.url = s3_->base_url() + "/bucket/key.gz";
    // The sent headers start as an exact copy of the signed ones, so each signed header reaches
    // the store with the value that was signed; `extra` is appended to the request only.
    request.headers = {to_sign.headers.begin(), to_sign.headers.end()};
    for (const auto& header : extra) request.headers.push_back(header);
    request.headers.emplace_back(
        "Authorization",
        qsa::snowflake::sigv4_authorization(
            to_sign, {qsa::snowflake::test::kAwsKeyId, qsa::snowflake::test::kAwsSecret}, date,
            "us-west-2", "s3"));
    request.body = body;
    return request;
  }
};

TEST_F(StoreStandIns, RefuseWhatTheRealStoresRefuse) {
  const std::string body = "payload";
  // Lowercase hex SHA-256 of "payload", passed as the signed payload hash and, in most cases, as
  // x-amz-content-sha256.
  const std::string hash = qsa::snowflake::hex_lower(qsa::snowflake::sha256(body));
  const qsa::http::Headers token = {{"x-amz-security-token", qsa::snowflake::test::kAwsToken}};
  // Appends `more` to a copy of `headers`, leaving the named header lists untouched so later cases
  // can reuse them.
  auto with = [&](qsa::http::Headers headers, const qsa::http::Headers& more) {
    headers.insert(headers.end(), more.begin(), more.end());
    return headers;
  };
  std::string sas = azure_->sas_token();
  std::string read_only = azure_->sas_token("r");
  std::string blob = azure_->endpoint() + "/stage-container/blob.gz";
  auto azure_put = [&](const std::string& query, const qsa::http::Headers& headers) {
    qsa::http::Request request;
    request.method = "PUT";
    request.url = blob + query;
    request.headers = headers;
    request.body = body;
    return request;
  };
  // No headers and no body, so the store sees no credentials of any kind.
  qsa::http::Request unauthenticated;
  unauthenticated.method = "PUT";
  unauthenticated.url = s3_->base_url() + "/bucket/key.gz";
  qsa::http::Request gcs_anonymous = unauthenticated;
  gcs_anonymous.url = gcs_->base_url() + "/bucket/key.gz";

  // An aws-chunked body with its CRC-32 trailer, as the AWS SDK for JavaScript streams files.
  const std::string streaming = "STREAMING-UNSIGNED-PAYLOAD-TRAILER";
  // One 7-byte chunk (its size in hex, then "payload"), then the zero-length closing chunk, then
  // the trailer line with the checksum and the blank line that ends the body.
  auto chunked = [&](const std::string& crc) {
    return "7\r\npayload\r\n0\r\nx-amz-checksum-crc32:" + crc + "\r\n\r\n";
  };
  // zlib's CRC-32 of the decoded body, starting from the initial value that crc32(0, Z_NULL, 0)
  // returns.
  uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(body.data()),
                    static_cast<uInt>(body.size()));
  // The trailer carries the four CRC bytes, most significant first, base64-encoded.
  const std::string good_crc =
      qsa::snowflake::base64(std::string{static_cast<char>(crc >> 24), static_cast<char>(crc >> 16),
                                         static_cast<char>(crc >> 8), static_cast<char>(crc)});
  // These are signed headers. The streaming marker replaces a payload hash, and the decoded length
  // 7 is the size of "payload", not of the framed body.
  const qsa::http::Headers streamed = {{"x-amz-content-sha256", streaming},
                                       {"content-encoding", "aws-chunked"},
                                       {"x-amz-decoded-content-length", "7"},
                                       {"x-amz-trailer", "x-amz-checksum-crc32"}};

  // One request with its expected status and, when `code` is not empty, the <Code> element its XML
  // error body must hold.
  struct Case {
    std::string name;
    qsa::http::Request request;
    int status;
    std::string code;
  };
  // All requests are built here, before any is sent, and each s3_put call signs with the time at
  // which it runs.
  const Case cases[] = {
      {"S3 accepts a signed PUT", s3_put(body, hash, with(token, {{"x-amz-content-sha256", hash}})),
       200, ""},
      {"S3 accepts a streamed PUT", s3_put(chunked(good_crc), streaming, with(token, streamed)),
       200, ""},
      {"S3 with a wrong trailing checksum",
       s3_put(chunked("AAAAAA=="), streaming, with(token, streamed)), 400, "BadDigest"},
      {"S3 without a signature", unauthenticated, 403, "AccessDenied"},
      {"S3 with another payload than signed",
       s3_put("other", hash, with(token, {{"x-amz-content-sha256", hash}})), 400,
       "XAmzContentSHA256Mismatch"},
      {"S3 without x-amz-content-sha256", s3_put(body, hash, token), 400, "InvalidRequest"},
      {"S3 without the session token", s3_put(body, hash, {{"x-amz-content-sha256", hash}}), 400,
       "InvalidToken"},
      {"S3 with an unsigned metadata header",
       s3_put(body, hash, with(token, {{"x-amz-content-sha256", hash}}),
              {{"x-amz-meta-sfc-digest", "x"}}),
       403, "AccessDenied"},
      {"GCS without a token", gcs_anonymous, 401, "AuthenticationRequired"},
      {"Azure accepts a block blob", azure_put(sas, {{"x-ms-blob-type", "BlockBlob"}}), 201, ""},
      {"Azure without a blob type", azure_put(sas, {}), 400, "MissingRequiredHeader"},
      {"Azure with a page blob", azure_put(sas, {{"x-ms-blob-type", "PageBlob"}}), 400,
       "InvalidHeaderValue"},
      {"Azure with a read-only SAS", azure_put(read_only, {{"x-ms-blob-type", "BlockBlob"}}), 403,
       "AuthorizationPermissionMismatch"},
  };
  // The two accepted S3 PUTs write bucket/key.gz, and the refused PUTs aimed at the same key must
  // leave it unchanged.
  for (const Case& c : cases) {
    // Adds the case name to every failure reported inside this iteration.
    SCOPED_TRACE(c.name);
    qsa::http::Response response = send(c.request);
    EXPECT_EQ(response.status, c.status) << response.body;
    // Accepted cases have no code, so their bodies are not searched.
    if (!c.code.empty()) {
      EXPECT_NE(response.body.find("<Code>" + c.code + "</Code>"), std::string::npos)
          << response.body;
    }
  }
  // Both accepted S3 PUTs must leave "payload" under the key, so the streamed one was stored
  // decoded and the refused "other" upload replaced nothing.
  EXPECT_EQ(s3_->object("bucket/key.gz")->body, body);
  EXPECT_EQ(azure_->object("stage-container/blob.gz")->body, body);
  // Only accepted uploads count: the signed and the streamed S3 PUTs, and the one block blob.
  EXPECT_EQ(s3_->uploads(), 2);
  EXPECT_EQ(azure_->uploads(), 1);
}

}  // namespace
