/*
 * Checks a parsed JSON value against a schema and builds a copy of it on the way, so that callers
 * get back only what the schema lets through. validate_json starts check at the root path "$", and
 * check calls itself for each declared property and each array element, extending the path as it
 * goes (for example "$.relationship_columns[0].left_column"). The first mismatch throws at once,
 * so only one problem is ever reported.
 */
#include "llm/json_schema.h"

#include <string>

#include "common/errors.h"

namespace qsa::llm {
namespace {

// An unknown type name matches nothing, so a schema naming one rejects every value. "number" also
// accepts integers, because is_number() is true for them.
bool has_type(const nlohmann::json& value, const std::string& type) {
  if (type == "object") return value.is_object();
  if (type == "array") return value.is_array();
  if (type == "string") return value.is_string();
  if (type == "integer") return value.is_number_integer();
  if (type == "number") return value.is_number();
  if (type == "boolean") return value.is_boolean();
  if (type == "null") return value.is_null();
  return false;
}

// Splits numbers into "integer" and "number" for error texts, which the library's own type_name()
// does not do.
std::string type_name(const nlohmann::json& value) {
  if (value.is_number_integer()) return "integer";
  if (value.is_number()) return "number";
  return value.type_name();
}

[[noreturn]] void misfit(const std::string& path, const std::string& what) {
  throw ValidationError("at " + path + ": " + what);
}

// A schema that is not an object (such as true) accepts any value and returns it unchanged. The
// order of checks is type, then enum, then required keys, then properties or items.
nlohmann::json check(const nlohmann::json& schema, const nlohmann::json& value,
                     const std::string& path) {
  if (!schema.is_object()) return value;
  if (auto it = schema.find("type"); it != schema.end()) {
    bool ok = false;
    // "type" may be one name or an array of names, and the value passes if any string entry
    // matches. Any other form leaves ok false and is reported as a misfit.
    if (it->is_string()) {
      ok = has_type(value, it->get<std::string>());
    } else if (it->is_array()) {
      for (const auto& t : *it) ok = ok || (t.is_string() && has_type(value, t.get<std::string>()));
    }
    if (!ok) misfit(path, "expected " + it->dump() + ", got " + type_name(value));
  }
  if (auto it = schema.find("enum"); it != schema.end() && it->is_array()) {
    bool found = false;
    for (const auto& allowed : *it) found = found || allowed == value;
    if (!found) misfit(path, excerpt(value.dump(), 100) + " is not one of " + it->dump());
  }
  if (value.is_object()) {
    if (auto it = schema.find("required"); it != schema.end() && it->is_array()) {
      for (const auto& key : *it) {
        if (key.is_string() && !value.contains(key.get<std::string>())) {
          misfit(path, "missing required property \"" + key.get<std::string>() + "\"");
        }
      }
    }
    const nlohmann::json* properties = nullptr;
    if (auto it = schema.find("properties"); it != schema.end() && it->is_object()) {
      properties = &*it;
    }
    // Only a literal false drops undeclared keys; a missing key or a schema object keeps them.
    bool drop_others =
        schema.contains("additionalProperties") && schema["additionalProperties"] == false;
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, item] : value.items()) {
      if (properties && properties->contains(key)) {
        out[key] = check((*properties)[key], item, std::string(path).append(".").append(key));
      } else if (!drop_others) {
        out[key] = item;
      }
    }
    return out;
  }
  if (value.is_array()) {
    auto items = schema.find("items");
    // An array schema without "items" keeps its elements as they are.
    if (items == schema.end()) return value;
    nlohmann::json out = nlohmann::json::array();
    for (std::size_t i = 0; i < value.size(); ++i) {
      out.push_back(check(*items, value[i], path + "[" + std::to_string(i) + "]"));
    }
    return out;
  }
  return value;
}

}  // namespace

nlohmann::json validate_json(const nlohmann::json& schema, const nlohmann::json& value) {
  return check(schema, value, "$");
}

}  // namespace qsa::llm
