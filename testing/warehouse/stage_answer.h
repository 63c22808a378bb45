#pragma once

// The stand-in's answers to PUT and GET: like Snowflake, it moves no file itself but tells the
// client where to put it (stage kind, location, temporary credentials, encryption material).

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qsa::testing {

// Which store the stages live in and what the client is handed to reach it.
struct StageSettings {
  std::string kind = "LOCAL_FS";  // LOCAL_FS, S3, GCS or AZURE
  // The stages' root: a directory for LOCAL_FS, else the bucket or container (may hold a path).
  std::string root;
  std::string region;
  std::string end_point;
  std::string storage_account;
  nlohmann::json creds = nlohmann::json::object();
  // GCS without a token: a presigned upload URL for "bucket/path/file".
  std::function<std::string(const std::string& path)> presign;
  // Base64 of the stage master key; empty: the stage is not client-side encrypted.
  std::string master_key;
  long long smk_id = 8181;
};

// The operands of a PUT or GET statement as the server reads them: single-quoted literals (with
// backslash escapes) or bare words, after the command word.
std::vector<std::string> statement_operands(const std::string& sql);

// The answer data to a PUT (command "UPLOAD") or GET (command "DOWNLOAD") statement, with the
// statement's AUTO_COMPRESS, OVERWRITE, SOURCE_COMPRESSION and PARALLEL options. Each stage
// (the name before the first "/" of the stage operand) has its own location under the root.
nlohmann::json transfer_answer(const std::string& sql, const StageSettings& settings,
                               const std::string& query_id);

// The location of the stage operand `stage` under `root` ("root/stages/<id>/<sub path>/").
std::string stage_location(const std::string& root, const std::string& stage);

}  // namespace qsa::testing
