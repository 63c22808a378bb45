#include "snowflake/file_transfer.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/errors.h"
#include "common/log.h"
#include "snowflake/connection.h"
#include "snowflake/jwt.h"
#include "snowflake/transfer_crypto.h"
#include "support/stage_fixture.h"

namespace {

using nlohmann::json;
using qsa::snowflake::QueryResult;
using qsa::snowflake::test::stage_kinds;
using qsa::snowflake::test::StageKind;
using qsa::snowflake::test::StageTest;

std::string literal(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

std::string put_sql(const std::filesystem::path& file, const std::string& stage,
                    const std::string& options = "") {
  return "PUT " + literal("file://" + file.string()) + " " + literal(stage) +
         (options.empty() ? "" : " " + options);
}

// A row of the PUT result as a map from column name to value.
std::map<std::string, json> row_of(const QueryResult& result, std::size_t index = 0) {
  std::map<std::string, json> row;
  for (std::size_t i = 0; i < result.columns.size(); ++i)
    row[result.columns[i]] = result.rows.at(index).at(i);
  return row;
}

class FileTransfer : public StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    conn_ = config().get_native_connection();
  }
  void TearDown() override {
    conn_.reset();
    StageTest::TearDown();
  }
  std::unique_ptr<qsa::snowflake::NativeSnowflakeConnection> conn_;
};

TEST_F(FileTransfer, EveryStageKindStoresTheFileThatDecryptsAndUnzipsToTheSource) {
  const std::string content = "name: sales\ntables:\n  - name: orders\n" + std::string(5000, 'x');
  const std::string file_name = "it's a \\model.yaml";
  const std::string stage = "@\"My DB\".s.'stage x'/models";
  std::filesystem::path file = write_file("my dir/" + file_name, content);
  for (const StageKind& kind : stage_kinds()) {
    SCOPED_TRACE(kind.name);
    use(kind);
    QueryResult result = conn_->query(put_sql(file, stage, "OVERWRITE = TRUE"));
    ASSERT_EQ(result.rows.size(), 1u);
    auto row = row_of(result);
    EXPECT_EQ(row["source"], file_name);
    EXPECT_EQ(row["target"], file_name + ".gz");
    EXPECT_EQ(row["sourceSize"], content.size());
    EXPECT_EQ(row["sourceCompression"], "NONE");
    EXPECT_EQ(row["targetCompression"], "GZIP");
    EXPECT_EQ(row["status"], "UPLOADED");

    auto object = landed(kind, stage, file_name + ".gz");
    ASSERT_TRUE(object.has_value());
    EXPECT_EQ(row["targetSize"], object->body.size());
    EXPECT_EQ(plain_content(kind, *object), content);
    if (kind.kind == "LOCAL_FS") continue;
    std::string digest_key = kind.kind == "AZURE" ? "sfcdigest" : "sfc-digest";
    std::string gzipped = qsa::snowflake::gzip_compress(content);
    EXPECT_EQ(object->metadata.at(digest_key),
              qsa::snowflake::base64(qsa::snowflake::sha256(gzipped)));
    if (!kind.encrypted) {
      EXPECT_EQ(object->metadata.size(), 1u);
      continue;
    }
    std::string description =
        kind.kind == "S3" ? object->metadata.at("x-amz-matdesc") : object->metadata.at("matdesc");
    json matdesc = json::parse(description);
    EXPECT_EQ(matdesc["smkId"], "8181");
    EXPECT_EQ(matdesc["keySize"], "256");
    EXPECT_EQ(matdesc["queryId"], result.query_id);
  }
}

TEST_F(FileTransfer, WithoutOverwriteAnExistingFileIsSkippedNeverReplaced) {
  std::filesystem::path file = write_file("model.yaml", "version: 1\n");
  for (const StageKind& kind : stage_kinds()) {
    if (kind.presigned) continue;  // a presigned URL cannot look before it uploads
    SCOPED_TRACE(kind.name);
    use(kind);
    const std::string stage = "@overwrite_" + std::to_string(&kind - stage_kinds().data());
    qsa::testing::write_file(file, "version: 1\n");
    EXPECT_EQ(row_of(conn_->query(put_sql(file, stage)))["status"], "UPLOADED");
    int uploads = store_of(kind) ? store_of(kind)->uploads() : 0;
    auto identical = row_of(conn_->query(put_sql(file, stage)));
    EXPECT_EQ(identical["status"], "SKIPPED");
    EXPECT_EQ(identical["targetSize"], 0);
    EXPECT_EQ(identical["message"], "");

    qsa::testing::write_file(file, "version: 2\n");
    auto different = row_of(conn_->query(put_sql(file, stage)));
    EXPECT_EQ(different["status"], "SKIPPED");
    EXPECT_EQ(different["message"],
              "a different file of this name is in the stage; it was not replaced (OVERWRITE = "
              "FALSE)");
    EXPECT_EQ(plain_content(kind, *landed(kind, stage, "model.yaml.gz")), "version: 1\n");
    if (store_of(kind)) {
      EXPECT_EQ(store_of(kind)->uploads(), uploads);
    }

    EXPECT_EQ(row_of(conn_->query(put_sql(file, stage, "OVERWRITE = TRUE")))["status"], "UPLOADED");
    EXPECT_EQ(plain_content(kind, *landed(kind, stage, "model.yaml.gz")), "version: 2\n");
  }
}

TEST_F(FileTransfer, CompressionFollowsTheContentAndTheStatementOptions) {
  const std::string text = "a,b\n1,2\n";
  std::string gzipped = qsa::snowflake::gzip_compress(text);
  std::filesystem::path packed = write_file("data.csv.gz", gzipped);
  std::filesystem::path packed_no_suffix = write_file("data_packed", gzipped);
  std::filesystem::path plain = write_file("data.csv", text);
  std::filesystem::path brotli = write_file("data.csv.br", text);
  std::filesystem::path empty = write_file("empty.csv", "");
  struct Case {
    std::filesystem::path file;
    std::string options;
    std::string target;
    std::string source_compression;
    std::string target_compression;
    std::string stored;
  };
  const Case cases[] = {
      {packed, "", "data.csv.gz", "GZIP", "GZIP", gzipped},
      {packed_no_suffix, "", "data_packed", "GZIP", "GZIP", gzipped},
      {plain, "AUTO_COMPRESS = FALSE", "data.csv", "NONE", "NONE", text},
      {brotli, "", "data.csv.br", "BROTLI", "BROTLI", text},
      {empty, "", "empty.csv.gz", "NONE", "GZIP", qsa::snowflake::gzip_compress("")},
      {plain, "SOURCE_COMPRESSION = NONE", "data.csv.gz", "NONE", "GZIP", gzipped},
      {plain, "SOURCE_COMPRESSION=GZIP", "data.csv", "GZIP", "GZIP", text},
  };
  StageKind kind{"S3", "S3"};
  use(kind);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string() + " " + c.options);
    auto row = row_of(conn_->query(put_sql(c.file, "@compress", c.options + " OVERWRITE=TRUE")));
    EXPECT_EQ(row["target"], c.target);
    EXPECT_EQ(row["sourceCompression"], c.source_compression);
    EXPECT_EQ(row["targetCompression"], c.target_compression);
    auto object = landed(kind, "@compress", c.target);
    ASSERT_TRUE(object.has_value());
    std::string stored = qsa::snowflake::decrypt_from_stage(
        object->body, object->metadata.at("x-amz-key"), object->metadata.at("x-amz-iv"),
        qsa::snowflake::test::kMasterKey);
    EXPECT_EQ(stored, c.stored);
  }
}

TEST_F(FileTransfer, AMissingLocalFileIsAnErrorNamingItAndNothingIsUploaded) {
  for (const StageKind& kind : stage_kinds()) {
    SCOPED_TRACE(kind.name);
    use(kind);
    std::filesystem::path missing = dir_ / "no such dir" / "gone.yaml";
    EXPECT_THROW_MSG(conn_->execute_string(put_sql(missing, "@s")), qsa::InvalidArgument,
                     "snowflake: cannot read the file to upload \"" + missing.string() +
                         "\": No such file or directory");
    if (store_of(kind)) {
      EXPECT_EQ(store_of(kind)->uploads(), 0);
    }
  }
}

TEST_F(FileTransfer, NoFileOfAnUploadIsStoredWhenOneCannotBeRead) {
  std::filesystem::path present = write_file("a.yaml", "a: 1\n");
  std::filesystem::path missing = dir_ / "b.yaml";
  std::filesystem::path stage_dir = dir_ / "direct-stage";
  json answer = {{"command", "UPLOAD"},
                 {"src_locations", {present.string(), missing.string()}},
                 {"autoCompress", true},
                 {"overwrite", false},
                 {"sourceCompression", "auto_detect"},
                 {"stageInfo", {{"locationType", "LOCAL_FS"}, {"location", stage_dir.string()}}}};
  EXPECT_THROW(qsa::snowflake::perform_upload(answer, "PUT ...", nullptr, {}),
               qsa::InvalidArgument);
  EXPECT_FALSE(std::filesystem::exists(stage_dir / "a.yaml.gz"));

  answer["src_locations"] = {present.string()};
  json result = qsa::snowflake::perform_upload(answer, "PUT ...", nullptr, {});
  EXPECT_EQ(result["rowset"][0][6], "UPLOADED");
  EXPECT_TRUE(std::filesystem::exists(stage_dir / "a.yaml.gz"));
}

TEST_F(FileTransfer, StoreRefusalsReachTheCallerWithTheStoresStatusAndNoSecret) {
  std::filesystem::path file = write_file("model.yaml", "x: 1\n");
  using Tamper = std::function<void(qsa::testing::StageSettings&)>;
  auto flip_last = [](std::string text) {
    text.back() = text.back() == 'a' ? 'b' : 'a';
    return text;
  };
  struct Case {
    StageKind kind;
    Tamper tamper;  // null: the store's credentials have expired
    int status;
    std::string text;
    std::string options = "OVERWRITE = TRUE";
  };
  const Case cases[] = {
      {{"S3", "S3"}, nullptr, 400, "HTTP 400 ExpiredToken: The provided token has expired."},
      // Without OVERWRITE the client first asks whether the file is there; S3 answers a HEAD
      // without a body.
      {{"S3", "S3"},
       nullptr,
       400,
       "snowflake: checking \"model.yaml.gz\" in the S3 stage failed: HTTP 400",
       ""},
      {{"S3", "S3"},
       [](auto& stage) { stage.creds["AWS_SECRET_KEY"] = "another-secret-never-logged"; },
       403,
       "HTTP 403 SignatureDoesNotMatch: The request signature we calculated does not match"},
      {{"S3", "S3"},
       [](auto& stage) { stage.creds["AWS_TOKEN"] = "another-token-never-logged"; },
       400,
       "HTTP 400 InvalidToken: The provided token is malformed or otherwise invalid."},
      {{"GCS token", "GCS"}, nullptr, 401, "HTTP 401 AuthenticationRequired: Invalid Credentials"},
      {{"GCS token", "GCS"},
       [](auto& stage) { stage.creds["GCS_ACCESS_TOKEN"] = "another-token-never-logged"; },
       401,
       "HTTP 401 AuthenticationRequired: Invalid Credentials"},
      {{"GCS presigned", "GCS", true}, nullptr, 400, "HTTP 400 ExpiredToken: Invalid argument."},
      {{"GCS presigned", "GCS", true},
       [flip_last](auto& stage) {
         auto presign = stage.presign;
         stage.presign = [presign, flip_last](const std::string& path) {
           return flip_last(presign(path));
         };
       },
       403,
       "HTTP 403 SignatureDoesNotMatch: The request signature we calculated"},
      {{"AZURE", "AZURE"},
       nullptr,
       403,
       "HTTP 403 AuthenticationFailed: Signature not valid in the specified time frame"},
      {{"AZURE", "AZURE"},
       [](auto& stage) {
         std::string sas = stage.creds["AZURE_SAS_TOKEN"];
         stage.creds["AZURE_SAS_TOKEN"] = sas.substr(0, sas.find("sig=") + 4) + "AAAA";
       },
       403,
       "HTTP 403 AuthenticationFailed: Server failed to authenticate the request."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind.name + (c.tamper ? " wrong credentials" : " expired"));
    qsa::testing::StageSettings stage = stage_for(c.kind);
    if (c.tamper) {
      c.tamper(stage);
    } else {
      store_of(c.kind)->expire_credentials(true);
    }
    warehouse_->set_stage(stage);
    if (auto e = THROWN(conn_->execute_string(put_sql(file, "@refused", c.options)),
                        qsa::ServiceError)) {
      std::string message = e->what();
      EXPECT_EQ(e->status(), c.status);
      EXPECT_NE(message.find(c.text), std::string::npos) << message;
      for (const char* secret :
           {qsa::snowflake::test::kAwsSecret, qsa::snowflake::test::kAwsToken,
            qsa::snowflake::test::kGcsToken, "never-logged", "sig=", "X-Goog-Signature"})
        EXPECT_EQ(message.find(secret), std::string::npos) << secret;
    }
    store_of(c.kind)->expire_credentials(false);
    EXPECT_EQ(store_of(c.kind)->uploads(), 0);
  }
}

TEST_F(FileTransfer, NoCredentialKeyOrTokenIsLoggedAtDebugLevel) {
  std::filesystem::path file = write_file("model.yaml", "x: 1\n");
  std::vector<std::string> secrets = {
      qsa::snowflake::test::kAwsSecret, qsa::snowflake::test::kAwsToken,
      qsa::snowflake::test::kGcsToken, qsa::snowflake::test::kMasterKey};
  qsa::log::Capture capture;
  auto logger = qsa::log::named("snowflake");
  spdlog::level::level_enum level = logger->level();
  logger->set_level(spdlog::level::debug);
  for (const StageKind& kind : stage_kinds()) {
    use(kind);
    if (kind.kind == "AZURE") {
      std::string sas = azure_->sas_token();
      secrets.push_back(sas.substr(sas.find("sig=") + 4));
    }
    conn_->execute_string(put_sql(file, "@logged", "OVERWRITE = TRUE"));
  }
  logger->set_level(level);
  std::string text = capture.text();
  EXPECT_NE(text.find("uploading \"model.yaml.gz\""), std::string::npos) << text;
  for (const auto& secret : secrets) EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

TEST_F(FileTransfer, DownloadsRemainUnsupported) {
  EXPECT_THROW_MSG(conn_->execute_string("GET '@stage/x.yaml' 'file:///tmp/'"),
                   qsa::snowflake::SnowflakeError,
                   "snowflake: downloads (GET) are not supported by this client; the server asked "
                   "for a DOWNLOAD that was not performed");
}

TEST(StageStores, AnObjectAboveOneRequestsLimitIsAClearError) {
  qsa::snowflake::StageInfo stage;
  stage.location_type = "S3";
  stage.location = "bucket/path";
  stage.creds = {{"AWS_KEY_ID", "k"}, {"AWS_SECRET_KEY", "s"}};
  qsa::snowflake::TransferSettings settings;
  settings.max_object_size = 10;
  auto store = qsa::snowflake::make_stage_store(stage, settings);
  qsa::snowflake::StagedObject object;
  object.name = "big.gz";
  object.body = std::string(11, 'x');
  EXPECT_THROW_MSG(store->put(object), qsa::InvalidArgument,
                   "snowflake: \"big.gz\" has 11 bytes to upload, more than the 10 that one S3 "
                   "upload request takes");
}

TEST(StageStores, FileOperandReplacementKeepsTheRestOfTheStatement) {
  using qsa::snowflake::replace_file_operand;
  EXPECT_EQ(replace_file_operand(R"(PUT 'file:///a b/it\'s.yaml' '@s' OVERWRITE=TRUE)", "x.gz"),
            R"(PUT 'file://x.gz' '@s' OVERWRITE=TRUE)");
  EXPECT_EQ(replace_file_operand("put file:///tmp/a.csv @s", "it's.gz"),
            R"(put 'file://it\'s.gz' @s)");
  EXPECT_THROW(replace_file_operand("PUT x @s", "a"), qsa::InvalidArgument);
}

TEST(TransferCrypto, SigV4MatchesAwsPublishedExamples) {
  using qsa::snowflake::SigV4Request;
  // The "get-vanilla" case of AWS's Signature Version 4 test suite.
  SigV4Request vanilla;
  vanilla.method = "GET";
  vanilla.canonical_uri = "/";
  vanilla.headers = {{"Host", "example.amazonaws.com"}, {"X-Amz-Date", "20150830T123600Z"}};
  vanilla.payload_hash = qsa::snowflake::hex_lower(qsa::snowflake::sha256(""));
  EXPECT_EQ(qsa::snowflake::sigv4_authorization(
                vanilla, {"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"},
                "20150830T123600Z", "us-east-1", "service"),
            "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
            "SignedHeaders=host;x-amz-date, "
            "Signature=5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31");

  // The S3 documentation's header-signing examples (GET Object with a range, PUT Object).
  const qsa::snowflake::SigV4Credentials s3_credentials{"AKIAIOSFODNN7EXAMPLE",
                                                        "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"};
  SigV4Request get;
  get.method = "GET";
  get.canonical_uri = "/test.txt";
  get.payload_hash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  get.headers = {{"Host", "examplebucket.s3.amazonaws.com"},
                 {"Range", "bytes=0-9"},
                 {"x-amz-content-sha256", get.payload_hash},
                 {"x-amz-date", "20130524T000000Z"}};
  EXPECT_EQ(
      qsa::snowflake::sigv4_signature(get, s3_credentials, "20130524T000000Z", "us-east-1", "s3"),
      "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41");

  SigV4Request put;
  put.method = "PUT";
  put.canonical_uri = qsa::snowflake::aws_uri_encode("/test$file.text", true);
  put.payload_hash = qsa::snowflake::hex_lower(qsa::snowflake::sha256("Welcome to Amazon S3."));
  put.headers = {{"Host", "examplebucket.s3.amazonaws.com"},
                 {"Date", "Fri, 24 May 2013 00:00:00 GMT"},
                 {"x-amz-content-sha256", put.payload_hash},
                 {"x-amz-date", "20130524T000000Z"},
                 {"x-amz-storage-class", "REDUCED_REDUNDANCY"}};
  EXPECT_EQ(put.payload_hash, "44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072");
  EXPECT_EQ(
      qsa::snowflake::sigv4_signature(put, s3_credentials, "20130524T000000Z", "us-east-1", "s3"),
      "98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd");
}

TEST(TransferCrypto, StageEncryptionRoundTripsForEveryKeySize) {
  for (std::size_t size : {16u, 24u, 32u}) {
    SCOPED_TRACE(size);
    std::string master = qsa::snowflake::base64(qsa::snowflake::random_bytes(size));
    for (const std::string& content : {std::string(), std::string("x"), std::string(4096, 'y')}) {
      auto encrypted = qsa::snowflake::encrypt_for_stage(content, {master, "q-1", "42"});
      EXPECT_EQ(encrypted.data.size() % 16, 0u);
      EXPECT_GT(encrypted.data.size(), content.size());
      // The wrapped key is the file key (the master key's size) with PKCS#7 padding.
      EXPECT_EQ(qsa::snowflake::base64_decode(encrypted.key).size(), (size / 16 + 1) * 16);
      EXPECT_EQ(encrypted.description, R"({"smkId":"42","queryId":"q-1","keySize":")" +
                                           std::to_string(size * 8) + R"("})");
      EXPECT_EQ(
          qsa::snowflake::decrypt_from_stage(encrypted.data, encrypted.key, encrypted.iv, master),
          content);
    }
  }
  EXPECT_THROW(qsa::snowflake::encrypt_for_stage("x", {"c2hvcnQ=", "q", "1"}),
               qsa::InvalidArgument);
}

}  // namespace
