#pragma once

// Shared set-up of the generator tests: the module loaded once per process with an MLflow file
// store in a temporary directory, a catalogue stand-in per test, an LLM stand-in per test, and a
// peer that reads and seeds a generator's private state.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "catalogue/catalogue_stand_in.h"
#include "common/log.h"
#include "llm/llm_stand_in.h"
#include "quarrix/client.h"
#include "quarrix_semantic_agent/generate.h"

namespace quarrix_semantic_agent {

// Reads and seeds the private state of a generator.
class SemanticModelGeneratorPeer {
 public:
  static const auto& candidates(const SemanticModelGenerator& g) { return g._candidate_tables; }
  static auto& joins(SemanticModelGenerator& g) { return g._joins; }
  static const auto& registered(const SemanticModelGenerator& g) { return g._registered_tables; }
  static void register_table(SemanticModelGenerator& g, const qsa::quarrix::DatasetUrn& urn) {
    g._registered_tables.insert_or_assign(urn, g.build_logical_table(urn));
  }
};

namespace test {

using nlohmann::json;
using Peer = SemanticModelGeneratorPeer;

// The MLflow store of this test process (set before the module loads).
std::filesystem::path mlflow_root();
// The directory of the experiment semantic_model_generation in that store.
std::filesystem::path experiment_dir();
// The directories of its traces.
std::vector<std::filesystem::path> trace_dirs();

// "urn:quarrix:dataset:(urn:quarrix:dataPlatform:snowflake,db.sch.<name>,PROD)".
std::string urn_text(const std::string& name);
qsa::quarrix::DatasetUrn urn(const std::string& name);

// A fixture dataset `db.sch.<name>`; `properties` empty gives the display name <name> and the
// qualified name DB.SCH.<NAME>, null gives none.
json dataset(const std::string& name, json fields = json::array(), json usage = nullptr,
             json properties = json::object());
// A fixture field.
json field(const std::string& path, const std::string& type, bool key = false,
           const std::string& native = "VARCHAR");
// A fixture query on snowflake whose subjects are the given tables (dataset-level).
json query(const std::string& id, const std::string& sql, const std::vector<std::string>& tables,
           double runs = 0);

// The log lines of the service's logger, as "<level> <text>".
std::vector<std::string> log_lines(const qsa::log::Capture& capture);

// The file `name` of tests/data/quarrix_semantic_agent: the texts that the generator must send
// (system_message.txt, primary_key_prompt.txt, relationship_prompt.txt), kept apart from the
// code's constants so that a change to a constant shows.
std::string expected_text(const std::string& name);

class GeneratorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Serves `fixture` on a new catalogue stand-in.
  void serve(const json& fixture);
  qsa::quarrix::QuarrixClient client() const;
  // The number of catalogue requests of the operation `operation` ("getDataset",
  // "getUsageFeatures", "getQueryAspects", "listQueries") about `urn` (any when empty).
  std::size_t reads(const std::string& operation, const std::string& about = "") const;
  // The bodies of the LLM requests.
  std::vector<json> llm_requests() const;

  std::unique_ptr<qsa::testing::CatalogueStandIn> catalogue_;
  qsa::testing::LlmStandIn llm_;
};

}  // namespace test
}  // namespace quarrix_semantic_agent
