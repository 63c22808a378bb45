#include "quarrix_semantic_agent/generate.h"

#include "common/errors.h"

namespace quarrix_semantic_agent {

void load_generate_module() {}

SemanticModelGenerator::SemanticModelGenerator(
    qsa::quarrix::QuarrixClient, int, std::optional<std::vector<qsa::quarrix::DatasetUrn>>) {}

SemanticModel SemanticModelGenerator::build() {
  throw qsa::RuntimeError("the semantic model generator is not built yet");
}

}  // namespace quarrix_semantic_agent
