#pragma once

// The tool module: the MCP server `cortex_agent`, its lifespan (one Snowflake connection and one
// temporary directory per run) and the question tool `run_cortex_analyst`.

#include <any>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/server.h"
#include "quarrix_semantic_agent/context.h"
#include "quarrix_semantic_agent/cortex.h"

namespace quarrix_semantic_agent {

// The lifespan value offered to every tool call of a server run. Refers to the run context, the
// run's open connection and its temporary directory; owns none of them.
struct AppContext {
  const Context& config_context;
  qsa::snowflake::NativeSnowflakeConnection& snowflake_connection;
  std::filesystem::path temp_dir;
};

// The description of `run_cortex_analyst`, as the assistant sees it.
inline constexpr std::string_view TOOL_DESCRIPTION =
    "The Cortex Analyst is an agent that's an expert in writing and executing Snowflake SQL "
    "queries.\n"
    "\n"
    "However, it cannot find relevant datasets on its own - so you must first use the Quarrix "
    "tools to find relevant datasets, and then pass your findings in as candidate_urns.\n"
    "Questions that are about metadata and governance can be answered using Quarrix tools alone. "
    "Questions that require access to data should utilize both Quarrix and Cortex Analyst.\n"
    "\n"
    "The query should be a natural language question that you'd like to answer. The candidate "
    "urns should be a list of dataset urns that may be relevant for answering the query. At least "
    "one Quarrix Snowflake urn must be provided. The agent may use joins and other inference logic "
    "to find additional datasets relevant to the query/candidate urns.";

// The temporary directory's name prefix.
inline constexpr std::string_view kTempDirPrefix = "quarrix_semantic_agent";

// The fixed semantic model file: the environment variable of the same name as it was when the
// module loaded; absent when unset. An empty text counts as absent.
extern std::optional<std::string> CORTEX_HARDCODED_MODEL_FILE;

// The service's MCP server, named "cortex_agent" with the lifespan _app_lifespan; null until the
// module has loaded.
extern std::unique_ptr<qsa::mcp::Server> mcp;

// Runs the module's load steps once per process, in order: the generator module's load, the
// server, the fixed-model-file setting, the tool's registration. Throws what a step throws;
// start-up must stop then. Later calls after a success do nothing.
void load_cortex_analyst_mcp_module();

// Enters a server run's lifespan: reads the run context, opens the Snowflake connection, creates
// the temporary directory "quarrix_semantic_agent<random>" and offers an AppContext. Leaving it
// removes the directory, then closes the connection. Throws qsa::LookupError without a run
// context, the connection's errors, and std::filesystem::filesystem_error when the directory
// cannot be made (the connection is closed first).
std::unique_ptr<qsa::mcp::LifespanScope> _app_lifespan(qsa::mcp::Server& app);

// Answers `query`: reads the fixed model or builds one from `candidate_urns`, writes it to a new
// file in the run's temporary directory, asks Cortex Analyst, runs its SQL, and returns
// {"text", "sql", "results"}. Throws qsa::AssertionFailure when the lifespan value is not an
// AppContext or the answer holds two SQL statements ("Multiple SQL queries generated"),
// qsa::InvalidArgument for bad candidates, and the errors of the model file, the generator,
// Cortex Analyst and Snowflake unchanged.
nlohmann::ordered_json run_cortex_analyst(const std::string& query,
                                          const std::vector<std::string>& candidate_urns,
                                          qsa::mcp::Context& ctx);

// Runs `sql` on `conn` and returns its rows as objects from column name to value, in column and
// row order. Throws the connection's errors, and qsa::RuntimeError when two columns share a name.
std::vector<nlohmann::ordered_json> _execute_sql(qsa::snowflake::NativeSnowflakeConnection& conn,
                                                 const std::string& sql);

}  // namespace quarrix_semantic_agent
