#pragma once

// A small GraphQL reader for the catalogue stand-in: parses one request's document (operations,
// variables with defaults, fields with aliases and arguments, inline fragments, named fragments)
// and projects resolved JSON objects onto its selections. Not a general engine: no directives,
// no schema beyond the objects it is given.

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qsa::testing::graphql {

// A document or a selection the stand-in cannot answer; the message is the GraphQL error's.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Selection {
  enum class Kind { kField, kInlineFragment, kFragmentSpread };
  Kind kind = Kind::kField;
  // Field: its name and its answer key (the alias, or the name). Spread: the fragment's name.
  std::string name;
  std::string alias;
  // Field arguments with variables already substituted.
  nlohmann::json arguments = nlohmann::json::object();
  // Inline fragment: the type it applies to (empty: any type).
  std::string type_condition;
  std::vector<Selection> children;
  bool has_children = false;
};

struct Fragment {
  std::string type_condition;
  std::vector<Selection> children;
};

struct Request {
  // "query", "mutation" or "subscription".
  std::string operation_type;
  std::vector<Selection> selections;
  std::map<std::string, Fragment> fragments;
};

// Parses `document` and picks the operation named `operation_name` (or the only one).
// Throws Error with a GraphQL-style message.
Request parse(std::string_view document, const nlohmann::json& variables,
              const std::optional<std::string>& operation_name);

// Projects a resolved value (objects carry their type in "__typename") onto `selections`.
// Throws Error for a field that the object's type does not have.
nlohmann::json project(const nlohmann::json& value, const std::vector<Selection>& selections,
                       const Request& request);

}  // namespace qsa::testing::graphql
