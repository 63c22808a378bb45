#pragma once

// The client's side of a PUT statement: Snowflake answers a PUT with an upload command (which
// files, which stage, which credentials and keys) and the client moves the files itself.

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "snowflake/stage_stores.h"

namespace qsa::snowflake {

// Runs a statement and returns its answer's `data`; the upload asks for a GCS stage's
// presigned URL per file this way.
using StatementRunner = std::function<nlohmann::json(const std::string& sql)>;

// Carries out the upload that `data` (an answer with command "UPLOAD" to the statement `sql`)
// asks for: reads each file of `src_locations`, gzips it when `autoCompress` asks and it is not
// compressed already, digests it, encrypts it when `encryptionMaterial` is given, and stores it
// in the stage; with `overwrite` false a target that exists already is skipped (with a message
// and a warning when its digest differs).
// Returns `data` with the result the drivers give (rowtype and rowset: source, target,
// sourceSize, targetSize, sourceCompression, targetCompression, status UPLOADED or SKIPPED,
// message). Throws qsa::InvalidArgument naming the path of a file that cannot be read (nothing
// of it is uploaded), for an unsupported answer or an object above the store's limit;
// qsa::ServiceError with the store's status and message when a store refuses. No credential,
// key or token is part of a message or a log line.
nlohmann::json perform_upload(const nlohmann::json& data, const std::string& sql,
                              const StatementRunner& rerun, const TransferSettings& settings);

// `sql` with its local file operand ('file://...', quoted or not) replaced by the quoted
// file URL of `file_name`. Throws qsa::InvalidArgument when it has none.
std::string replace_file_operand(const std::string& sql, const std::string& file_name);

}  // namespace qsa::snowflake
