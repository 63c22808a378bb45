/*
 * Holds the process's single run-context variable and the free functions over it. A ContextScope
 * keeps the token of its install, and its destructor restores the context that was installed
 * before it.
 */
#include "quarrix_semantic_agent/context.h"

namespace quarrix_semantic_agent {

ContextVar<Context> _semantic_agent_context("_semantic_agent_context");

const Context& get_context() { return _semantic_agent_context.get(); }

void set_context(const Context& context) { _semantic_agent_context.set(context); }

ContextScope::ContextScope(const Context& context) : token_(_semantic_agent_context.set(context)) {}

ContextScope::~ContextScope() { _semantic_agent_context.reset(token_); }

ContextScope with_context(const Context& context) { return ContextScope(context); }

}  // namespace quarrix_semantic_agent
