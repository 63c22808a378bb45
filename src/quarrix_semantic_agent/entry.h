#pragma once

// The entry point of `quarrix-semantic-agent`: the load steps, then `main`.

namespace quarrix_semantic_agent {

// Runs the entry module's load steps once: the tool module's load (generator module, server,
// fixed-model-file setting, tool), then the environment file (`.env` from the current directory
// upwards; variables already set are kept). Throws what the tool module's load throws.
void load_entry_module();

// Builds the metadata client and the Snowflake settings from the environment, installs them as
// the run context and runs the MCP server on standard input and output until input ends or the
// server is stopped; the run context is removed again on the way out. Requires
// load_entry_module(). Throws the errors of the client and settings, and of the server's run.
void main();

}  // namespace quarrix_semantic_agent
