/*
 * Returns the version constants from version.h through ordinary functions.
 */
#include "quarrix_semantic_agent/version.h"

namespace quarrix_semantic_agent {

std::string_view version() { return kVersion; }

std::array<int, 3> version_tuple() { return kVersionTuple; }

}  // namespace quarrix_semantic_agent
