/*
 * Talks to the storage behind a stage for uploads. make_stage_store picks a StageStore by the
 * stage's location type. Each store answers existing_digest, the digest on an object already there
 * or nothing when absent, and put, which stores one object with its digest and, when encrypted,
 * its key, IV and description. StageInfo::from_json reads the answer's stage into the fields the
 * constructors use for hosts and credentials. Requests go through send with the shared timeout and
 * CA file. A refused request becomes a masked ServiceError, worded by store_error_text.
 */
#include "snowflake/stage_stores.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "common/base64.h"
#include "common/errors.h"
#include "common/secrets.h"
#include "common/text.h"
#include "http/http.h"
#include "snowflake/transfer_crypto.h"

namespace qsa::snowflake {
namespace {

constexpr std::uint64_t kMiB = 1024ull * 1024;
constexpr std::uint64_t kS3SinglePutLimit = 5ull * 1024 * kMiB;  // 5 GiB
constexpr std::uint64_t kAzurePutBlobLimit = 5000ull * kMiB;     // 5000 MiB
constexpr std::uint64_t kGcsSingleRequestLimit = 5ull << 40;     // 5 TiB
constexpr const char* kOctetStream = "application/octet-stream";

// A missing or null key gives "". A non-string value gives its JSON text, so 443 gives "443".
std::string text_of(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

// "bucket/path/" split into the bucket and a path that is empty or ends in "/".
std::pair<std::string, std::string> split_location(const std::string& location) {
  // "mybucket" alone gives an empty path, and "mybucket/a/b" gives "a/b/".
  auto slash = location.find('/');
  if (slash == std::string::npos) return {location, ""};
  std::string path = location.substr(slash + 1);
  if (!path.empty() && path.back() != '/') path += '/';
  return {location.substr(0, slash), path};
}

std::string strip_scheme(std::string host) {
  auto scheme = host.find("://");
  if (scheme != std::string::npos) host = host.substr(scheme + 3);
  while (!host.empty() && host.back() == '/') host.pop_back();
  return host;
}

bool is_ip_or_local(const std::string& authority) {
  std::string host = authority.substr(
      0, authority.rfind(':') == std::string::npos ? authority.size() : authority.rfind(':'));
  if (host == "localhost" || host.starts_with("[")) return true;
  return !host.empty() && std::all_of(host.begin(), host.end(),
                                      [](unsigned char c) { return std::isdigit(c) || c == '.'; });
}

// gmtime_r fills a caller-owned struct, so concurrent calls do not share a result buffer.
std::string utc_time(const char* format) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, format, &tm);
  return buffer;
}

// Refuses a body larger than one request may carry before any request is sent.
void check_size(const StagedObject& object, std::uint64_t limit, const std::string& kind) {
  if (object.body.size() > limit) {
    throw InvalidArgument("snowflake: \"" + object.name + "\" has " +
                          std::to_string(object.body.size()) + " bytes to upload, more than the " +
                          std::to_string(limit) + " that one " + kind + " upload request takes");
  }
}

// Finds the text between the first <name> and the next </name> by plain search: "<Code>X</Code>"
// gives "X", and a missing tag gives "".
std::string xml_element(const std::string& body, const std::string& name) {
  std::string open = "<" + name + ">";
  auto start = body.find(open);
  if (start == std::string::npos) return {};
  start += open.size();
  auto end = body.find("</" + name + ">", start);
  if (end == std::string::npos) return {};
  return body.substr(start, end - start);
}

// Sends a store request through the HTTP layer; a transport failure keeps the layer's message,
// which names the host only (never the path, the query with its signature, or a header).
http::Response send(http::Request request, const TransferSettings& settings,
                    const std::string& service) {
  request.timeout = settings.timeout;
  request.extra_ca_file = settings.extra_ca_file;
  return http::perform(request, service);
}

[[noreturn]] void fail(const std::string& action, const http::Response& response,
                       const std::string& service) {
  // The whole message, status text included, goes through secrets::mask before it is thrown.
  std::string text =
      store_error_text(response.status, response.body, response.header("x-ms-error-code"));
  throw ServiceError(service, response.status,
                     secrets::mask("snowflake: " + action + " failed: " + text));
}

class LocalStore : public StageStore {
 public:
  // A leading "~/" is expanded with HOME when it is set, so "~/stage" becomes HOME followed by
  // "/stage"; otherwise the path is used as given.
  explicit LocalStore(const StageInfo& stage) : directory_(stage.location) {
    if (directory_.starts_with("~/")) {
      const char* home = std::getenv("HOME");
      if (home != nullptr) directory_ = std::string(home) + directory_.substr(1);
    }
  }

  // Reads the whole file and returns base64 of its SHA-256. A file that cannot be opened counts as
  // absent.
  std::optional<std::string> existing_digest(const std::string& name) override {
    std::ifstream in(std::filesystem::path(directory_) / name, std::ios::binary);
    if (!in) return std::nullopt;
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return qsa::base64::encode(sha256(content));
  }

  void put(const StagedObject& object) override {
    std::filesystem::path dir(directory_);
    std::error_code error;
    // A failure to create the directory is not thrown here; it shows up when the temporary file
    // cannot be written.
    std::filesystem::create_directories(dir, error);
    std::filesystem::path target = dir / object.name;
    // The body is written under a hidden ".name.part" name and then renamed onto the target, so a
    // failed write leaves the target as it was.
    std::filesystem::path temporary = dir / ("." + object.name + ".part");
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out.write(object.body.data(), static_cast<std::streamsize>(object.body.size()));
      // The stream state after write shows whether writing failed; the partial temporary file is
      // removed before throwing.
      if (!out) {
        std::filesystem::remove(temporary, error);
        throw RuntimeError("snowflake: cannot write \"" + target.string() +
                           "\" into the local stage");
      }
    }
    std::filesystem::rename(temporary, target, error);
    if (error) {
      std::filesystem::remove(temporary, error);
      throw RuntimeError("snowflake: cannot write \"" + target.string() +
                         "\" into the local stage");
    }
  }

  std::string kind() const override { return "LOCAL_FS"; }

 private:
  std::string directory_;
};

class S3Store : public StageStore {
 public:
  S3Store(const StageInfo& stage, TransferSettings settings)
      : settings_(std::move(settings)), region_(stage.region) {
    // A copy, so [] can look up keys although the stage is const; an absent key reads as empty.
    auto creds = stage.creds;
    credentials_ = {creds["AWS_KEY_ID"], creds["AWS_SECRET_KEY"]};
    token_ = creds["AWS_TOKEN"];
    if (credentials_.key_id.empty() || credentials_.secret.empty())
      throw InvalidArgument("snowflake: the S3 stage answer carries no AWS credentials");
    if (region_.empty()) region_ = "us-east-1";
    std::tie(bucket_, prefix_) = split_location(stage.location);
    std::string end_point = strip_scheme(stage.end_point);
    if (end_point.empty()) {
      // Region "cn-north-1" gives "s3.cn-north-1.amazonaws.com.cn"; any other region R gives
      // "s3.R.amazonaws.com".
      std::string suffix = region_.starts_with("cn-") ? "amazonaws.com.cn" : "amazonaws.com";
      end_point = "s3." + region_ + "." + suffix;
    }
    // Path-style addressing where a virtual host cannot work: an IP or local host, or a bucket
    // name that is no DNS label.
    bool dns_bucket = !bucket_.empty() && bucket_.find('.') == std::string::npos &&
                      std::none_of(bucket_.begin(), bucket_.end(),
                                   [](unsigned char c) { return std::isupper(c) || c == '_'; });
    path_style_ = is_ip_or_local(end_point) || !dns_bucket;
    // Path style keeps the bare endpoint as host and puts the bucket in the path. Otherwise the
    // host is, for example, "mybucket.s3.us-east-1.amazonaws.com" and the path holds only the key.
    host_ = path_style_ ? end_point : bucket_ + "." + end_point;
  }

  std::optional<std::string> existing_digest(const std::string& name) override {
    http::Response response = send(signed_request("HEAD", name, ""), settings_, "s3");
    // 404 means no such object, and any status but 200 or 404 throws. A present object without the
    // digest header gives "", not nothing.
    if (response.status == 404) return std::nullopt;
    if (response.status != 200) fail("checking \"" + name + "\" in the S3 stage", response, "s3");
    return response.header("x-amz-meta-sfc-digest").value_or("");
  }

  void put(const StagedObject& object) override {
    // A non-zero max_object_size replaces the single-PUT limit.
    check_size(object, settings_.max_object_size ? settings_.max_object_size : kS3SinglePutLimit,
               "S3");
    // The digest and, for encrypted data, the wrapped key, IV and description travel as
    // x-amz-meta-* headers, which are signed with the rest.
    http::Headers metadata = {{"x-amz-meta-sfc-digest", object.digest}};
    if (object.encrypted) {
      metadata.emplace_back("x-amz-meta-x-amz-key", object.key);
      metadata.emplace_back("x-amz-meta-x-amz-iv", object.iv);
      metadata.emplace_back("x-amz-meta-x-amz-matdesc", object.description);
    }
    http::Response response =
        send(signed_request("PUT", object.name, object.body, metadata), settings_, "s3");
    if (response.status != 200)
      fail("upload of \"" + object.name + "\" to the S3 stage", response, "s3");
  }

  std::string kind() const override { return "S3"; }

 private:
  // Builds a SigV4-signed request for key prefix_ + name. The payload hash covers `body`, which is
  // empty for HEAD. Every header in to_sign.headers, extra metadata included, is both signed and
  // sent. Authorization is added afterwards, outside what is signed.
  http::Request signed_request(const std::string& method, const std::string& name,
                               const std::string& body, const http::Headers& extra = {}) {
    std::string key = prefix_ + name;
    std::string uri = (path_style_ ? "/" + aws_uri_encode(bucket_, false) : std::string()) + "/" +
                      aws_uri_encode(key, true);
    // One timestamp feeds both the x-amz-date header and the signature, so they cannot disagree.
    std::string amz_date = utc_time("%Y%m%dT%H%M%SZ");
    SigV4Request to_sign;
    to_sign.method = method;
    to_sign.canonical_uri = uri;
    to_sign.payload_hash = hex_lower(sha256(body));
    to_sign.headers = {
        {"host", host_}, {"x-amz-date", amz_date}, {"x-amz-content-sha256", to_sign.payload_hash}};
    if (!token_.empty()) to_sign.headers.emplace_back("x-amz-security-token", token_);
    if (method == "PUT") to_sign.headers.emplace_back("content-type", kOctetStream);
    for (const auto& header : extra) to_sign.headers.push_back(header);

    http::Request request;
    request.method = method;
    request.url = "https://" + host_ + uri;
    request.headers = {to_sign.headers.begin(), to_sign.headers.end()};
    request.headers.emplace_back(
        "Authorization", sigv4_authorization(to_sign, credentials_, amz_date, region_, "s3"));
    request.body = body;
    return request;
  }

  TransferSettings settings_;
  SigV4Credentials credentials_;
  std::string token_;
  std::string region_;
  std::string bucket_;
  std::string prefix_;
  std::string host_;
  bool path_style_ = false;
};

// The encryption metadata JSON that Azure and GCS objects carry.
std::string encryption_data(const StagedObject& object) {
  // The key size comes from a string "keySize" in the description when that is a JSON object with
  // one; otherwise 256. {"keySize":"128"} gives "AES_CBC_128".
  std::string bits = "256";
  nlohmann::json description = nlohmann::json::parse(object.description, nullptr, false);
  if (description.is_object() && description.contains("keySize") &&
      description["keySize"].is_string())
    bits = description["keySize"].get<std::string>();
  nlohmann::ordered_json data = {
      {"EncryptionMode", "FullBlob"},
      {"WrappedContentKey",
       {{"KeyId", "symmKey1"}, {"EncryptedKey", object.key}, {"Algorithm", "AES_CBC_256"}}},
      {"EncryptionAgent", {{"Protocol", "1.0"}, {"EncryptionAlgorithm", "AES_CBC_" + bits}}},
      {"ContentEncryptionIV", object.iv},
      {"KeyWrappingMetadata", {{"EncryptionLibrary", "Java 5.3.0"}}}};
  return data.dump();
}

class GcsStore : public StageStore {
 public:
  GcsStore(const StageInfo& stage, TransferSettings settings)
      : settings_(std::move(settings)), presigned_url_(stage.presigned_url) {
    auto creds = stage.creds;
    // Without a token the store can only PUT to the presigned URL.
    token_ = creds["GCS_ACCESS_TOKEN"];
    if (token_.empty() && presigned_url_.empty())
      throw InvalidArgument("snowflake: the GCS stage answer has neither a token nor a URL");
    std::tie(bucket_, prefix_) = split_location(stage.location);
    virtual_host_ = stage.use_virtual_url;
    std::string region = ascii_lower(stage.region);
    base_ = stage.end_point;
    if (base_.empty() && virtual_host_) {
      base_ = "https://" + bucket_ + ".storage.googleapis.com";
    } else if (base_.empty()) {
      base_ = (stage.use_regional_url || region == "me-central2") && !region.empty()
                  ? "storage." + region + ".rep.googleapis.com"
                  : "https://storage.googleapis.com";
    }
    while (!base_.empty() && base_.back() == '/') base_.pop_back();
    if (!base_.starts_with("http://") && !base_.starts_with("https://")) base_ = "https://" + base_;
  }

  std::optional<std::string> existing_digest(const std::string& name) override {
    // A presigned URL allows only the upload it was made for.
    if (token_.empty()) return std::nullopt;
    http::Request request;
    request.method = "HEAD";
    request.url = object_url(name);
    request.headers = {{"Authorization", "Bearer " + token_}};
    http::Response response = send(request, settings_, "gcs");
    if (response.status == 404) return std::nullopt;
    if (response.status != 200) fail("checking \"" + name + "\" in the GCS stage", response, "gcs");
    return response.header("x-goog-meta-sfc-digest").value_or("");
  }

  void put(const StagedObject& object) override {
    check_size(object,
               settings_.max_object_size ? settings_.max_object_size : kGcsSingleRequestLimit,
               "GCS");
    http::Request request;
    request.method = "PUT";
    // With no token the presigned URL is used as it stands; object.name does not enter it.
    request.url = token_.empty() ? presigned_url_ : object_url(object.name);
    request.headers = {{"Content-Type", kOctetStream}, {"x-goog-meta-sfc-digest", object.digest}};
    if (!token_.empty()) request.headers.emplace_back("Authorization", "Bearer " + token_);
    if (object.encrypted) {
      request.headers.emplace_back("x-goog-meta-encryptiondata", encryption_data(object));
      request.headers.emplace_back("x-goog-meta-matdesc", object.description);
    }
    request.body = object.body;
    http::Response response = send(request, settings_, "gcs");
    if (response.status != 200 && response.status != 201)
      fail("upload of \"" + object.name + "\" to the GCS stage", response, "gcs");
  }

  std::string kind() const override { return "GCS"; }

 private:
  std::string object_url(const std::string& name) const {
    // With a virtual host the bucket is already in the host, so the path holds only prefix_ +
    // name.
    if (virtual_host_) return base_ + "/" + aws_uri_encode(prefix_ + name, true);
    return base_ + "/" + aws_uri_encode(bucket_, false) + "/" +
           aws_uri_encode(prefix_ + name, true);
  }

  TransferSettings settings_;
  bool virtual_host_ = false;
  std::string presigned_url_;
  std::string token_;
  std::string bucket_;
  std::string prefix_;
  std::string base_;
};

class AzureStore : public StageStore {
 public:
  AzureStore(const StageInfo& stage, TransferSettings settings) : settings_(std::move(settings)) {
    auto creds = stage.creds;
    sas_ = creds["AZURE_SAS_TOKEN"];
    // blob_url adds its own '?', so a leading one in the token is removed.
    if (sas_.starts_with("?")) sas_ = sas_.substr(1);
    if (sas_.empty())
      throw InvalidArgument("snowflake: the Azure stage answer carries no SAS token");
    std::tie(container_, prefix_) = split_location(stage.location);
    const std::string& end_point = stage.end_point;
    if (end_point.starts_with("http://") || end_point.starts_with("https://")) {
      // A full base URL (an emulator's) is used as it stands, without the account.
      base_ = end_point;
    } else {
      if (stage.storage_account.empty())
        throw InvalidArgument("snowflake: the Azure stage answer names no storage account");
      std::string host = strip_scheme(end_point.empty() ? "core.windows.net" : end_point);
      host = host.substr(0, host.find('/'));
      if (!host.starts_with("blob.")) host = "blob." + host;
      base_ = "https://" + stage.storage_account + "." + host;
    }
    while (!base_.empty() && base_.back() == '/') base_.pop_back();
  }

  std::optional<std::string> existing_digest(const std::string& name) override {
    http::Request request;
    request.method = "HEAD";
    request.url = blob_url(name);
    // Authorization travels in the SAS query of the URL, so only the version and date headers are
    // added.
    request.headers = common_headers();
    http::Response response = send(request, settings_, "azure");
    if (response.status == 404) return std::nullopt;
    if (response.status != 200)
      fail("checking \"" + name + "\" in the Azure stage", response, "azure");
    return response.header("x-ms-meta-sfcdigest").value_or("");
  }

  void put(const StagedObject& object) override {
    check_size(object, settings_.max_object_size ? settings_.max_object_size : kAzurePutBlobLimit,
               "Azure");
    http::Request request;
    request.method = "PUT";
    request.url = blob_url(object.name);
    request.headers = common_headers();
    // The whole body goes as one block blob in one request, which is why check_size holds it to
    // the Put Blob limit.
    request.headers.emplace_back("x-ms-blob-type", "BlockBlob");
    request.headers.emplace_back("Content-Type", kOctetStream);
    request.headers.emplace_back("x-ms-blob-content-type", kOctetStream);
    request.headers.emplace_back("x-ms-blob-content-encoding", "UTF-8");
    request.headers.emplace_back("x-ms-meta-sfcdigest", object.digest);
    if (object.encrypted) {
      request.headers.emplace_back("x-ms-meta-encryptiondata", encryption_data(object));
      request.headers.emplace_back("x-ms-meta-matdesc", object.description);
    }
    request.body = object.body;
    http::Response response = send(request, settings_, "azure");
    if (response.status != 201 && response.status != 200)
      fail("upload of \"" + object.name + "\" to the Azure stage", response, "azure");
  }

  std::string kind() const override { return "AZURE"; }

 private:
  http::Headers common_headers() const {
    return {{"x-ms-version", "2021-08-06"}, {"x-ms-date", utc_time("%a, %d %b %Y %H:%M:%S GMT")}};
  }
  std::string blob_url(const std::string& name) const {
    return base_ + "/" + aws_uri_encode(container_, false) + "/" +
           aws_uri_encode(prefix_ + name, true) + "?" + sas_;
  }

  TransferSettings settings_;
  std::string sas_;
  std::string container_;
  std::string prefix_;
  std::string base_;
};

}  // namespace

StageInfo StageInfo::from_json(const nlohmann::json& stage_info) {
  StageInfo stage;
  // A non-object answer yields an empty StageInfo, whose empty location type make_stage_store then
  // refuses.
  if (!stage_info.is_object()) return stage;
  stage.location_type = text_of(stage_info, "locationType");
  stage.location = text_of(stage_info, "location");
  stage.region = text_of(stage_info, "region");
  stage.end_point = text_of(stage_info, "endPoint");
  stage.storage_account = text_of(stage_info, "storageAccount");
  stage.presigned_url = text_of(stage_info, "presignedUrl");
  auto flag = [&](const char* name) {
    auto it = stage_info.find(name);
    return it != stage_info.end() && it->is_boolean() && it->get<bool>();
  };
  // Either flag name turns on regional URLs. Only a JSON true counts, not the string "true".
  stage.use_regional_url = flag("useRegionalUrl") || flag("useS3RegionalUrl");
  stage.use_virtual_url = flag("useVirtualUrl");
  auto creds = stage_info.find("creds");
  if (creds != stage_info.end() && creds->is_object()) {
    // Credential values that are not strings are dropped.
    for (const auto& [name, value] : creds->items())
      if (value.is_string()) stage.creds[name] = value.get<std::string>();
  }
  return stage;
}

std::unique_ptr<StageStore> make_stage_store(const StageInfo& stage,
                                             const TransferSettings& settings) {
  // Only these four exact upper-case names are known; any other type throws with its name.
  if (stage.location_type == "LOCAL_FS") return std::make_unique<LocalStore>(stage);
  if (stage.location_type == "S3") return std::make_unique<S3Store>(stage, settings);
  if (stage.location_type == "GCS") return std::make_unique<GcsStore>(stage, settings);
  if (stage.location_type == "AZURE") return std::make_unique<AzureStore>(stage, settings);
  throw InvalidArgument("snowflake: unknown stage location type \"" + stage.location_type + "\"");
}

// Tries an XML body's <Code> and <Message> first, then a JSON "error" object, then the
// x-ms-error-code header for the code. Status 403 with
// "<Code>AccessDenied</Code><Message>Denied</Message>" gives "HTTP 403 AccessDenied: Denied", and
// an empty body gives "HTTP 403".
std::string store_error_text(int status, const std::string& body,
                             const std::optional<std::string>& error_code_header) {
  std::string code = xml_element(body, "Code");
  std::string message = xml_element(body, "Message");
  if (code.empty() && message.empty()) {
    nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_object() && json.contains("error") && json["error"].is_object()) {
      const auto& error = json["error"];
      if (error.contains("message") && error["message"].is_string())
        message = error["message"].get<std::string>();
      if (error.contains("code")) code = text_of(error, "code");
    }
  }
  if (code.empty() && error_code_header) code = *error_code_header;
  std::string text = "HTTP " + std::to_string(status);
  if (!code.empty()) text += " " + code;
  // The message is cut by excerpt to 300, so a large error body stays short.
  if (!message.empty()) text += ": " + excerpt(message, 300);
  return text;
}

}  // namespace qsa::snowflake
