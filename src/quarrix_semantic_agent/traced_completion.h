#pragma once

// The generator's LLM completion as a traced step: each call is one MLflow span.

#include "llm/completion.h"

namespace quarrix_semantic_agent {

// `completion` wrapped so that each call is a span "completion" of type LLM with the request as
// inputs and the answer as outputs; a failure marks the span ERROR. Arguments, results and
// failures pass through unchanged.
qsa::llm::CompletionFn traced_llm(qsa::llm::CompletionFn completion);

}  // namespace quarrix_semantic_agent
