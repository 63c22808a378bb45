/*
 * Wraps a completion function so that each call runs inside one MLflow span of type LLM. The
 * request is recorded as the span's inputs and the response as its outputs, with token usage
 * attached when the response reports it. A thrown exception is recorded on the span and rethrown.
 */
#include "quarrix_semantic_agent/traced_completion.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "mlflow/tracing.h"

namespace quarrix_semantic_agent {

qsa::llm::CompletionFn traced_llm(qsa::llm::CompletionFn completion) {
  return [completion = std::move(completion)](const qsa::llm::CompletionRequest& request) {
    qsa::mlflow::SpanScope span("completion", qsa::mlflow::kSpanTypeLlm);
    // The request is converted to JSON only while the span is recording, so an untraced call does
    // no conversion work.
    if (span.recording()) span.set_inputs(nlohmann::json(qsa::llm::to_json(request)));
    try {
      qsa::llm::CompletionResponse response = completion(request);
      if (span.recording()) {
        span.set_outputs(qsa::llm::to_json(response));
        if (response.usage) {
          // The three usage counts go into a single attribute, renamed to input, output and total
          // token keys; a response without usage gets no attribute.
          span.set_attribute("mlflow.chat.tokenUsage",
                             {{"input_tokens", response.usage->prompt_tokens},
                              {"output_tokens", response.usage->completion_tokens},
                              {"total_tokens", response.usage->total_tokens}});
        }
      }
      return response;
    } catch (const std::exception& e) {
      // The bare throw rethrows the original exception object, so callers see the same type the
      // wrapped completion threw.
      span.record_exception(e);
      throw;
    }
  };
}

}  // namespace quarrix_semantic_agent
