/*
 * Registers the run_cortex_analyst tool on an MCP server and carries out its calls. The server's
 * lifespan opens a native Snowflake connection from the installed run context plus a private
 * temporary directory, and removes both on exit. Each call takes that lifespan value and gets a
 * semantic model, either from the YAML file named by CORTEX_HARDCODED_MODEL_FILE or generated from
 * up to four Snowflake dataset URNs. It writes a copy of the model to the directory, asks Cortex
 * Analyst, runs the returned SQL, and answers with the joined texts, the statement and its rows as
 * records.
 */
#include "quarrix_semantic_agent/cortex_analyst_mcp.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <mutex>
#include <random>
#include <system_error>
#include <variant>

#include "common/env.h"
#include "common/errors.h"
#include "common/log.h"
#include "common/uuid.h"
#include "quarrix/urn.h"
#include "quarrix_semantic_agent/generate.h"

namespace quarrix_semantic_agent {

using nlohmann::json;
using nlohmann::ordered_json;
using qsa::snowflake::NativeSnowflakeConnection;

// Read from the environment when the module loads; a non-empty value makes every call use that
// YAML file and ignore candidate_urns.
std::optional<std::string> CORTEX_HARDCODED_MODEL_FILE;
// The module's server, left null until load_cortex_analyst_mcp_module has finished registering its
// tool.
std::unique_ptr<qsa::mcp::Server> mcp;

namespace {

// Reads errno at the moment it is called, so it must come straight after the failed system call,
// before anything else can change errno.
std::filesystem::filesystem_error file_error(const std::string& what,
                                             const std::filesystem::path& path) {
  return std::filesystem::filesystem_error(what, path,
                                           std::error_code(errno, std::generic_category()));
}

std::string read_text_file(const std::filesystem::path& path) {
  // Opened without waiting and checked before reading: a FIFO or a device would otherwise hold
  // the call, and the process's exit, until something writes to it.
  struct File {
    int fd;
    ~File() {
      if (fd >= 0) ::close(fd);
    }
  } file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  const int fd = file.fd;
  if (fd < 0) throw file_error("cannot read file", path);
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw file_error("cannot read file", path);
  if (S_ISDIR(info.st_mode))
    throw std::filesystem::filesystem_error("cannot read file", path,
                                            std::make_error_code(std::errc::is_a_directory));
  if (!S_ISREG(info.st_mode))
    throw std::filesystem::filesystem_error("cannot read file: not a regular file", path,
                                            std::make_error_code(std::errc::invalid_argument));
  std::string text;
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    // A read interrupted by a signal is retried; a read of zero bytes is end of file and returns
    // the collected text.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw file_error("cannot read file", path);
    if (n == 0) return text;
    text.append(chunk, static_cast<std::size_t>(n));
  }
}

void write_text_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw file_error("cannot write file", path);
  out << text;
  // Closing flushes, so a write error that shows only on flush is still caught by the check after
  // it.
  out.close();
  if (!out) throw file_error("cannot write file", path);
}

std::string as_text(const json& value) {
  // Strings are taken without their quotes; any other value becomes its JSON text, so 5 gives "5"
  // and null gives "null".
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// The lifespan ends only when the process does: a session close that the server does not answer
// promptly is left to expire rather than holding the exit (clients kill a server that has not
// ended a few seconds after its input).
constexpr std::chrono::seconds kCloseLimit{2};

class AppLifespan : public qsa::mcp::LifespanScope {
 public:
  // get_context() throws LookupError when no run context is installed; the reference kept here
  // needs that context to outlive the lifespan.
  AppLifespan() : context_(get_context()), connection_(context_.config.get_native_connection()) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(kTempDirPrefix) + "XXXXXX"))
            .string();
    // mkdtemp replaces the trailing XXXXXX in place and creates the directory with owner-only
    // access.
    if (mkdtemp(pattern.data()) == nullptr) {
      // Built before closing so that errno still holds the mkdtemp failure; the connection is
      // closed here because the constructor does not complete.
      auto failure = file_error("cannot create temporary directory", pattern);
      connection_->close(kCloseLimit);
      throw failure;
    }
    temp_dir_ = pattern;
  }

  std::any value() const override { return AppContext{context_, *connection_, temp_dir_}; }

  void exit(std::exception_ptr) override {
    std::exception_ptr removal_failure;
    // A removal failure is held until the connection is closed, so the close happens either way,
    // and is then rethrown.
    try {
      std::filesystem::remove_all(temp_dir_);
    } catch (...) {
      removal_failure = std::current_exception();
    }
    connection_->close(kCloseLimit);
    if (removal_failure) std::rethrow_exception(removal_failure);
  }

 private:
  const Context& context_;
  std::unique_ptr<NativeSnowflakeConnection> connection_;
  std::filesystem::path temp_dir_;
};

SemanticModel generated_model(const qsa::quarrix::QuarrixClient& client,
                              const std::vector<std::string>& candidate_urns) {
  // One to four URN texts are accepted; each must parse, be a dataset URN and be on the snowflake
  // platform. All of this is checked before any generation starts.
  if (candidate_urns.empty()) throw qsa::InvalidArgument("No candidate urns provided");
  if (candidate_urns.size() > 4)
    throw qsa::InvalidArgument("Only up to 4 candidate urns are supported");
  std::vector<std::shared_ptr<const qsa::quarrix::Urn>> urns;
  urns.reserve(candidate_urns.size());
  for (const auto& text : candidate_urns) urns.push_back(qsa::quarrix::Urn::from_string(text));
  std::vector<qsa::quarrix::DatasetUrn> dataset_urns;
  for (const auto& urn : urns) {
    auto dataset = std::dynamic_pointer_cast<const qsa::quarrix::DatasetUrn>(urn);
    if (!dataset) throw qsa::InvalidArgument("Only dataset urns are supported");
    dataset_urns.push_back(*dataset);
  }
  for (const auto& urn : dataset_urns)
    if (urn.get_data_platform_urn().platform_name() != "snowflake")
      throw qsa::InvalidArgument("Only snowflake datasets are supported");

  std::string listed = "[";
  for (std::size_t i = 0; i < dataset_urns.size(); ++i)
    listed += (i ? ", " : "") + dataset_urns[i].to_string();
  listed += "]";
  qsa::log::info("{}", "Building semantic model file for " + listed);
  SemanticModelGenerator generator(client, SemanticModelGenerator::kDefaultMaxTables, dataset_urns);
  SemanticModel model = generator.build();
  qsa::log::info("{}", "Semantic model: " + model.to_json(2, true));
  return model;
}

}  // namespace

std::unique_ptr<qsa::mcp::LifespanScope> _app_lifespan(qsa::mcp::Server&) {
  return std::make_unique<AppLifespan>();
}

ordered_json run_cortex_analyst(const std::string& query,
                                const std::vector<std::string>& candidate_urns,
                                qsa::mcp::Context& ctx) {
  // The lifespan value must be an AppContext; anything else fails the assertion.
  const auto* app = std::any_cast<AppContext>(&ctx.request_context.lifespan_context);
  qsa::qsa_assert(app != nullptr);
  NativeSnowflakeConnection& conn = app->snowflake_connection;
  const qsa::quarrix::QuarrixClient& client = app->config_context.client;

  SemanticModel model;
  if (CORTEX_HARDCODED_MODEL_FILE && !CORTEX_HARDCODED_MODEL_FILE->empty()) {
    qsa::log::info("{}", "Using hardcoded semantic model file: " + *CORTEX_HARDCODED_MODEL_FILE);
    model = SemanticModel::from_yaml(read_text_file(*CORTEX_HARDCODED_MODEL_FILE));
  } else {
    model = generated_model(client, candidate_urns);
  }

  // Dashes become underscores in the file name; the file is a per-request copy in the temporary
  // directory, while Analyst receives the model inline.
  std::string request_id = qsa::uuid4();
  std::replace(request_id.begin(), request_id.end(), '-', '_');
  write_text_file(app->temp_dir / ("semantic_model_" + request_id + ".yml"), model.to_yaml());

  std::vector<AnalystItem> items = call_snowflake_analyst(conn, model, query);
  std::string text;
  std::optional<std::string> sql;
  // Answer texts are concatenated in reply order and suggestions are ignored; a second sql block
  // fails the assertion, and a null statement leaves sql unset.
  for (const auto& item : items) {
    if (const auto* answer = std::get_if<json>(&item)) {
      text += as_text(*answer);
      continue;
    }
    const auto& pair = std::get<AnalystPair>(item);
    if (pair.kind != "sql") continue;
    qsa::qsa_assert(!sql.has_value(), "Multiple SQL queries generated");
    if (!pair.value.is_null()) sql = as_text(pair.value);
  }

  // results stays JSON null unless there is a non-empty statement to run, so an empty statement is
  // reported in sql without being executed.
  ordered_json results = nullptr;
  if (sql && !sql->empty()) {
    results = ordered_json::array();
    for (auto& row : _execute_sql(conn, *sql)) results.push_back(std::move(row));
  }
  ordered_json out;
  out["text"] = text;
  out["sql"] = sql ? ordered_json(*sql) : ordered_json(nullptr);
  out["results"] = std::move(results);
  return out;
}

std::vector<ordered_json> _execute_sql(NativeSnowflakeConnection& conn, const std::string& sql) {
  qsa::snowflake::QueryResult result = conn.query(sql);
  // Duplicate column names are rejected, because as object keys a later column would overwrite an
  // earlier one in each record.
  for (std::size_t i = 0; i < result.columns.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (result.columns[i] == result.columns[j])
        throw qsa::RuntimeError(
            "cannot render the rows as records: more than one column is named \"" +
            result.columns[i] + "\"");
  std::vector<ordered_json> rows;
  rows.reserve(result.rows.size());
  for (const auto& row : result.rows) {
    ordered_json record = ordered_json::object();
    // Cells beyond the column list are dropped, and a short row yields a record with only the
    // columns it has.
    for (std::size_t i = 0; i < result.columns.size() && i < row.size(); ++i)
      record[result.columns[i]] = ordered_json(row[i]);
    rows.push_back(std::move(record));
  }
  return rows;
}

void load_cortex_analyst_mcp_module() {
  // The mutex and flag make repeated calls no-ops; loaded is set last, so a call that throws
  // leaves the module unloaded and a later call retries.
  static std::mutex mutex;
  static bool loaded = false;
  std::lock_guard lock(mutex);
  if (loaded) return;
  // The generation module is loaded first, since tool calls build semantic models with it.
  load_generate_module();
  auto server = std::make_unique<qsa::mcp::Server>("cortex_agent", _app_lifespan);
  CORTEX_HARDCODED_MODEL_FILE = qsa::env::get("CORTEX_HARDCODED_MODEL_FILE");
  server->add_tool({"run_cortex_analyst",
                    std::string(TOOL_DESCRIPTION),
                    {{"query", {{"type", "string"}}},
                     {"candidate_urns", {{"items", {{"type", "string"}}}, {"type", "array"}}}},
                    [](const json& arguments, qsa::mcp::Context& ctx) {
                      // arguments.at throws when query or candidate_urns is missing, and get
                      // throws when either has the wrong JSON type.
                      return run_cortex_analyst(
                          arguments.at("query").get<std::string>(),
                          arguments.at("candidate_urns").get<std::vector<std::string>>(), ctx);
                    }});
  // The server is published only once its tool is registered.
  mcp = std::move(server);
  loaded = true;
}

}  // namespace quarrix_semantic_agent
