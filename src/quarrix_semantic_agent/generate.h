#pragma once

// The semantic model generator: builds a semantic model for a set of start datasets from the
// metadata catalogue.

#include <optional>
#include <vector>

#include "quarrix/client.h"
#include "quarrix/urn.h"
#include "quarrix_semantic_agent/semantic_model.h"

namespace quarrix_semantic_agent {

// Runs the generator module's load steps once per process, in their fixed order. Throws what a
// failing step throws; start-up must stop then. Later calls after a success do nothing.
void load_generate_module();

class SemanticModelGenerator {
 public:
  // A generator over `client` that registers at most `max_tables` tables, starting from
  // `start_urns`.
  explicit SemanticModelGenerator(
      qsa::quarrix::QuarrixClient client, int max_tables = 30,
      std::optional<std::vector<qsa::quarrix::DatasetUrn>> start_urns = std::nullopt);

  // Builds the semantic model (one MLflow trace). Throws the failures of the catalogue, the LLM
  // and relationship validation.
  SemanticModel build();
};

}  // namespace quarrix_semantic_agent
