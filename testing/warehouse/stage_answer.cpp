#include "warehouse/stage_answer.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <regex>

#include "common/text.h"

namespace qsa::testing {
namespace {

using nlohmann::json;

// Returns the hex of the first 8 bytes of the SHA-256, which is 16 characters. The same stage name
// therefore always maps to the same directory name.
std::string short_digest(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < 8; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

// The stage name and the path below it, split at the first "/" outside double quotes.
std::pair<std::string, std::string> split_stage(const std::string& stage) {
  // Each double quote toggles the quoted state, so "@\"a/b\"/x" splits into the name @"a/b" and
  // the path x. Without an unquoted "/", the whole operand is the name and the path is empty.
  bool quoted = false;
  for (std::size_t i = 0; i < stage.size(); ++i) {
    if (stage[i] == '"') quoted = !quoted;
    if (stage[i] == '/' && !quoted) return {stage.substr(0, i), stage.substr(i + 1)};
  }
  return {stage, ""};
}

}  // namespace

std::vector<std::string> statement_operands(const std::string& sql) {
  std::vector<std::string> operands;
  std::size_t pos = sql.find_first_not_of(" \t\r\n");
  // Steps past the three-letter command word (PUT or GET). Empty or all-blank input leaves pos at
  // the end and yields no operands.
  pos = pos == std::string::npos ? sql.size() : pos + 3;
  while (pos < sql.size()) {
    while (pos < sql.size() && std::isspace(static_cast<unsigned char>(sql[pos]))) ++pos;
    if (pos >= sql.size()) break;
    std::string operand;
    if (sql[pos] == '\'') {
      ++pos;
      while (pos < sql.size() && sql[pos] != '\'') {
        // A backslash is dropped and the character after it is kept, so a backslash before a quote
        // keeps that quote inside the operand.
        if (sql[pos] == '\\' && pos + 1 < sql.size()) ++pos;
        operand += sql[pos++];
      }
      // The whole result is discarded, not just the broken operand.
      if (pos >= sql.size()) return {};  // unterminated literal
      ++pos;
    } else {
      while (pos < sql.size() && !std::isspace(static_cast<unsigned char>(sql[pos])))
        operand += sql[pos++];
    }
    operands.push_back(operand);
  }
  return operands;
}

// Example: root "bkt/pre" and stage "@s/a/b" give "bkt/pre/stages/<16 hex>/a/b/". An empty root
// gives a relative "stages/...", and leading slashes of the sub path are dropped, so "@s//a" ends
// in "/a/".
std::string stage_location(const std::string& root, const std::string& stage) {
  auto [name, sub] = split_stage(stage);
  std::string location = root;
  if (!location.empty() && location.back() != '/') location += '/';
  location += "stages/" + short_digest(name) + "/";
  while (!sub.empty() && sub.front() == '/') sub.erase(0, 1);
  if (!sub.empty()) {
    location += sub;
    if (location.back() != '/') location += '/';
  }
  return location;
}

json transfer_answer(const std::string& sql, const StageSettings& settings,
                     const std::string& query_id) {
  std::vector<std::string> operands = statement_operands(sql);
  std::string head = sql.substr(sql.find_first_not_of(" \t\r\n"));
  // The command word is compared without regard to case. Anything that does not start with PUT is
  // answered as a GET.
  bool upload = ascii_upper(head.substr(0, 3)) == "PUT";
  // PUT <file> <stage>; GET <stage> <file>.
  std::string file = operands.size() > (upload ? 0u : 1u) ? operands[upload ? 0 : 1] : "";
  std::string stage = operands.size() > (upload ? 1u : 0u) ? operands[upload ? 1 : 0] : "";
  if (file.starts_with("file://")) file = file.substr(7);

  std::string options;
  // Every operand after the first two is scanned for options, joined with spaces.
  for (std::size_t i = 2; i < operands.size(); ++i) options += operands[i] + " ";
  bool auto_compress = true;
  bool overwrite = false;
  std::string source_compression = "auto_detect";
  int parallel = 4;
  // Matches NAME=value with optional spaces and quotes. Names and values are upper-cased, so
  // matching ignores case, and a repeated option keeps its last value.
  static const std::regex option(R"((\w+)\s*=\s*'?(\w+)'?)");
  for (std::sregex_iterator it(options.begin(), options.end(), option), end; it != end; ++it) {
    std::string name = ascii_upper((*it)[1].str());
    std::string value = ascii_upper((*it)[2].str());
    if (name == "AUTO_COMPRESS") auto_compress = value == "TRUE";
    if (name == "OVERWRITE") overwrite = value == "TRUE";
    if (name == "SOURCE_COMPRESSION") {
      // The value is stored in lower case, so SOURCE_COMPRESSION=GZIP gives "gzip".
      std::transform(value.begin(), value.end(), value.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      source_compression = value;
    }
    // A PARALLEL value that is not a number gives 0 through atoi.
    if (name == "PARALLEL") parallel = std::atoi(value.c_str());
  }

  std::string location = stage_location(settings.root, stage);
  json stage_info = {
      {"locationType", settings.kind},
      {"location", location},
      {"region", settings.region.empty() ? json(nullptr) : json(settings.region)},
      {"storageAccount",
       settings.storage_account.empty() ? json(nullptr) : json(settings.storage_account)},
      {"isClientSideEncrypted", !settings.master_key.empty()},
      {"creds", settings.creds},
      {"presignedUrl", nullptr},
      {"endPoint", settings.end_point.empty() ? json(nullptr) : json(settings.end_point)}};
  if (settings.kind == "GCS" && settings.presign) {
    // Takes the file name after the last "/", e.g. "/tmp/a.csv" gives "a.csv". It is appended to
    // the location, which ends in "/", so the URL names exactly that object.
    std::string name =
        file.substr(file.find_last_of('/') == std::string::npos ? 0 : file.find_last_of('/') + 1);
    stage_info["presignedUrl"] = settings.presign(location + name);
  }
  json answer = {{"command", upload ? "UPLOAD" : "DOWNLOAD"},
                 {"src_locations", json::array({upload ? file : location})},
                 {"parallel", parallel},
                 {"stageInfo", stage_info},
                 {"rowtype", json::array()},
                 {"rowset", json::array()},
                 {"parameters", json::array()},
                 {"statementTypeId", upload ? 28672 : 28673}};
  if (upload) {
    answer["autoCompress"] = auto_compress;
    answer["sourceCompression"] = source_compression;
    answer["overwrite"] = overwrite;
  } else {
    answer["localLocation"] = file;
  }
  if (!settings.master_key.empty() && settings.kind != "LOCAL_FS") {
    json material = {{"queryStageMasterKey", settings.master_key},
                     {"queryId", query_id},
                     {"smkId", settings.smk_id}};
    // An upload gets a single material object; a download gets an array holding one.
    answer["encryptionMaterial"] = upload ? material : json::array({material});
  } else {
    answer["encryptionMaterial"] = nullptr;
  }
  return answer;
}

}  // namespace qsa::testing
