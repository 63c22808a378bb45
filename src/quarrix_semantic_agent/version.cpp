#include "quarrix_semantic_agent/version.h"

namespace quarrix_semantic_agent {

std::string_view version() { return kVersion; }

}  // namespace quarrix_semantic_agent
