/*
 * Carries out the upload that a PUT statement's answer asks for. It reads the answer's stage,
 * credentials, encryption material and source files, and checks that every file can be opened
 * before any is sent. Each file is then compressed or left as detected, hashed, skipped when the
 * stage already holds its name without OVERWRITE, encrypted unless the stage is local or no master
 * key was given, and stored. A GCS stage without an access token gets a store per file, from
 * re-running the PUT with its file operand rewritten by replace_file_operand. The answer comes
 * back with its rows replaced by one row per file, and every credential met is registered with one
 * secrets::InUse for the whole upload.
 */
#include "snowflake/file_transfer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "common/base64.h"
#include "common/cancel.h"
#include "common/errors.h"
#include "common/log.h"
#include "common/secrets.h"
#include "common/text.h"
#include "snowflake/transfer_crypto.h"

namespace qsa::snowflake {
namespace {

// Created on the first call and shared by every later one.
std::shared_ptr<spdlog::logger> logger() {
  static auto instance = log::named("snowflake");
  return instance;
}

// Gives an empty string when `object` is not an object, lacks `key`, or holds a non-string there,
// so a numeric value also reads as empty.
std::string text_of(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A boolean is taken as is and a string counts as true only when it is "true" in any case, so
// "yes" gives false rather than the fallback. Other types give the fallback.
bool flag_of(const nlohmann::json& object, const char* key, bool fallback) {
  auto it = object.find(key);
  if (it == object.end()) return fallback;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_string()) return ascii_iequals(it->get<std::string>(), "true");
  return fallback;
}

// A credential starting with '?' is also registered without that mark, and a presigned URL's query
// part on its own, so the bare query text is covered as well.
void register_stage_secrets(const StageInfo& stage, secrets::InUse& in_use) {
  for (const auto& [name, value] : stage.creds) {
    in_use.add(value);
    if (value.starts_with("?")) in_use.add(value.substr(1));
  }
  if (!stage.presigned_url.empty()) {
    auto query = stage.presigned_url.find('?');
    if (query != std::string::npos) in_use.add(stage.presigned_url.substr(query + 1));
  }
}

// The compression named by a SOURCE_COMPRESSION value, by the drivers' type names.
std::string named_compression(const std::string& value) {
  // Matching ignores case, so "Gzip" gives "GZIP". "auto_detect" and "none" are handled by the
  // caller before this point.
  std::string name = ascii_lower(value);
  if (name == "gzip") return "GZIP";
  if (name == "bz2" || name == "bzip2") return "BZIP2";
  if (name == "brotli") return "BROTLI";
  if (name == "zstd") return "ZSTD";
  if (name == "deflate") return "DEFLATE";
  if (name == "raw_deflate") return "RAW_DEFLATE";
  throw InvalidArgument("snowflake: " + value + " is not a supported compression type");
}

// Opens a file to upload. Throws qsa::InvalidArgument naming it when it cannot be read.
std::ifstream open_local_file(const std::string& path) {
  // The error_code overload keeps a missing path from throwing here; that case fails at the open
  // below instead.
  std::error_code error;
  if (std::filesystem::is_directory(path, error))
    throw InvalidArgument("snowflake: cannot read the file to upload \"" + path +
                          "\": it is a directory");
  // Cleared so that the message adds a system reason only when the failed open set errno.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw InvalidArgument("snowflake: cannot read the file to upload \"" + path + "\"" +
                          (errno != 0 ? std::string(": ") + std::strerror(errno) : ""));
  }
  return in;
}

std::string read_local_file(const std::string& path) {
  std::ifstream in = open_local_file(path);
  // Reads the whole file into memory; bad() catches a read that failed partway.
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw InvalidArgument("snowflake: cannot read the file to upload \"" + path + "\"");
  return content;
}

// Only a leading "~/" is expanded, and only when HOME is set: with HOME=/home/u, "~/a.csv" becomes
// "/home/u/a.csv", while "~u/a.csv" is left unchanged.
std::string expand_home(const std::string& path) {
  if (!path.starts_with("~/")) return path;
  const char* home = std::getenv("HOME");
  return home == nullptr ? path : std::string(home) + path.substr(1);
}

// One row of the PUT result, in the column order of result_columns.
struct FileResult {
  std::string source;
  std::string target;
  std::uint64_t source_size = 0;
  std::uint64_t target_size = 0;
  std::string source_compression;
  std::string target_compression;
  std::string status;
  std::string message;
};

// The rowtype columns of the result; both sizes are declared fixed, though the rows carry them as
// decimal strings.
nlohmann::json result_columns() {
  auto text = [](const char* name) {
    return nlohmann::json{{"name", name},         {"type", "text"},   {"length", 16777216},
                          {"precision", nullptr}, {"scale", nullptr}, {"nullable", false}};
  };
  auto fixed = [](const char* name) {
    return nlohmann::json{{"name", name},   {"type", "fixed"}, {"length", 5},
                          {"precision", 0}, {"scale", 0},      {"nullable", false}};
  };
  return nlohmann::json::array({text("source"), text("target"), fixed("sourceSize"),
                                fixed("targetSize"), text("sourceCompression"),
                                text("targetCompression"), text("status"), text("message")});
}

}  // namespace

std::string replace_file_operand(const std::string& sql, const std::string& file_name) {
  std::string folded = ascii_lower(sql);
  auto start = folded.find("file://");
  if (start == std::string::npos)
    throw InvalidArgument("snowflake: the PUT statement names no local file");
  std::size_t end = start;
  if (start > 0 && sql[start - 1] == '\'') {
    --start;
    end = start + 1;
    while (end < sql.size() && sql[end] != '\'') {
      if (sql[end] == '\\') ++end;
      ++end;
    }
    // Clamped so that an unterminated quote takes the operand to the end of the statement.
    end = std::min(end + 1, sql.size());
  } else {
    while (end < sql.size() && !std::isspace(static_cast<unsigned char>(sql[end]))) ++end;
  }
  std::string literal = "'";
  for (char c : "file://" + file_name) {
    // Quotes and backslashes in the name are escaped so the new literal stays one string.
    if (c == '\'' || c == '\\') literal += '\\';
    literal += c;
  }
  literal += "'";
  return sql.substr(0, start) + literal + sql.substr(end);
}

nlohmann::json perform_upload(const nlohmann::json& data, const std::string& sql,
                              const StatementRunner& rerun, const TransferSettings& settings) {
  // A missing stageInfo is read as a null JSON value.
  StageInfo stage =
      StageInfo::from_json(data.contains("stageInfo") ? data["stageInfo"] : nlohmann::json());
  secrets::InUse in_use;
  register_stage_secrets(stage, in_use);
  std::optional<EncryptionMaterial> material;
  // A non-string smkId, such as a number, is kept as its JSON text. The key is registered before
  // an empty one drops the encryption.
  if (data.contains("encryptionMaterial") && data["encryptionMaterial"].is_object()) {
    const auto& node = data["encryptionMaterial"];
    material = EncryptionMaterial{text_of(node, "queryStageMasterKey"), text_of(node, "queryId"),
                                  node.contains("smkId") && !node["smkId"].is_string()
                                      ? node["smkId"].dump()
                                      : text_of(node, "smkId")};
    in_use.add(material->query_stage_master_key);
    if (material->query_stage_master_key.empty()) material.reset();
  }
  // A local stage is a directory of plain files; the drivers encrypt only cloud stages.
  if (stage.location_type == "LOCAL_FS") material.reset();

  std::vector<std::string> sources;
  // Entries that are not strings are ignored; if none remain, the upload fails.
  if (data.contains("src_locations") && data["src_locations"].is_array()) {
    for (const auto& source : data["src_locations"])
      if (source.is_string()) sources.push_back(source.get<std::string>());
  }
  if (sources.empty()) throw InvalidArgument("snowflake: the upload answer names no file");
  // Unset options default to compressing, not overwriting, and detecting the source compression.
  bool auto_compress = flag_of(data, "autoCompress", true);
  bool overwrite = flag_of(data, "overwrite", false);
  std::string source_compression = ascii_lower(text_of(data, "sourceCompression"));
  if (source_compression.empty()) source_compression = "auto_detect";

  // Every file must be readable before any is uploaded.
  for (const auto& source : sources) open_local_file(expand_home(source));

  std::unique_ptr<StageStore> shared_store;
  auto gcs_token = stage.creds.find("GCS_ACCESS_TOKEN");
  // One store serves every file, except on a GCS stage with no access token, where each file gets
  // its own store below.
  bool presigned_per_file =
      stage.location_type == "GCS" && (gcs_token == stage.creds.end() || gcs_token->second.empty());
  if (!presigned_per_file) shared_store = make_stage_store(stage, settings);

  std::vector<FileResult> results;
  for (const auto& source : sources) {
    // Checked between files, so files stored before a cancellation stay in the stage.
    throw_if_cancelled();
    std::string path = expand_home(source);
    std::string content = read_local_file(path);
    FileResult result;
    result.source = std::filesystem::path(path).filename().string();
    result.source_size = content.size();

    std::string detected;
    if (source_compression == "auto_detect") {
      // Detection reads only the first 8 bytes, or fewer for a short file.
      detected = detect_compression(std::string_view(content).substr(0, 8));
      // Formats without a magic number are known by their suffix, as the drivers know them.
      std::string suffix = ascii_lower(std::filesystem::path(result.source).extension().string());
      if (detected.empty() && suffix == ".br") detected = "BROTLI";
      if (detected.empty() && suffix == ".deflate") detected = "DEFLATE";
      if (detected.empty() && suffix == ".raw_deflate") detected = "RAW_DEFLATE";
    } else if (source_compression != "none") {
      detected = named_compression(source_compression);
    }
    // The target keeps the source name unless it is gzipped here, as in "a.csv" becoming
    // "a.csv.gz".
    result.target = result.source;
    std::string upload = std::move(content);
    if (!detected.empty()) {
      result.source_compression = result.target_compression = detected;
    } else if (auto_compress) {
      result.source_compression = "NONE";
      result.target_compression = "GZIP";
      result.target += ".gz";
      upload = gzip_compress(upload);
    } else {
      result.source_compression = result.target_compression = "NONE";
    }

    StagedObject object;
    object.name = result.target;
    // The digest covers the bytes before encryption, so it can be compared with existing_digest on
    // a later PUT.
    object.digest = qsa::base64::encode(sha256(upload));
    StageStore* store = shared_store.get();
    std::unique_ptr<StageStore> own_store;
    if (presigned_per_file) {
      // Without a runner no per-file URL can be obtained, so the upload stops.
      if (!rerun) throw InvalidArgument("snowflake: the GCS stage needs a presigned URL per file");
      nlohmann::json answer = rerun(replace_file_operand(sql, result.target));
      StageInfo file_stage = StageInfo::from_json(answer.contains("stageInfo") ? answer["stageInfo"]
                                                                               : nlohmann::json());
      register_stage_secrets(file_stage, in_use);
      own_store = make_stage_store(file_stage, settings);
      store = own_store.get();
    }
    if (!overwrite) {
      // An existing object of this name is never replaced without OVERWRITE; either way the row is
      // SKIPPED, and it carries a message only when the digests differ.
      std::optional<std::string> existing = store->existing_digest(object.name);
      // As the drivers and the PUT documentation have it: without OVERWRITE an existing file
      // is never replaced, even by other content.
      if (existing) {
        if (*existing == object.digest) {
          logger()->debug("snowflake: \"{}\" is already in the {} stage with the same digest",
                          object.name, store->kind());
        } else {
          result.message =
              "a different file of this name is in the stage; it was not replaced "
              "(OVERWRITE = FALSE)";
          logger()->warn("snowflake: \"{}\": {}", object.name, result.message);
        }
        result.status = "SKIPPED";
        results.push_back(std::move(result));
        continue;
      }
    }
    if (material) {
      // The encrypted data replaces the body, and its key, iv and description go with the object.
      EncryptedFile encrypted = encrypt_for_stage(upload, *material);
      object.body = std::move(encrypted.data);
      object.encrypted = true;
      object.key = std::move(encrypted.key);
      object.iv = std::move(encrypted.iv);
      object.description = std::move(encrypted.description);
    } else {
      object.body = std::move(upload);
    }
    logger()->debug("snowflake: uploading \"{}\" ({} bytes) to the {} stage", object.name,
                    object.body.size(), store->kind());
    store->put(object);
    // The target size is that of the stored body, after compression and any encryption.
    result.target_size = object.body.size();
    result.status = "UPLOADED";
    results.push_back(std::move(result));
  }

  // The answer's other fields are kept; removing "chunks" leaves the rows built here as the whole
  // result.
  nlohmann::json out = data;
  nlohmann::json rowset = nlohmann::json::array();
  for (const auto& r : results) {
    rowset.push_back({r.source, r.target, std::to_string(r.source_size),
                      std::to_string(r.target_size), r.source_compression, r.target_compression,
                      r.status, r.message});
  }
  out["rowtype"] = result_columns();
  out["rowset"] = rowset;
  out["total"] = results.size();
  out["returned"] = results.size();
  out.erase("chunks");
  return out;
}

}  // namespace qsa::snowflake
