#pragma once

// Validation of plain JSON against the JSON Schema subset that answer schemas use: "type"
// (object, array, string, integer, number, boolean, null), "enum", "properties", "required",
// "additionalProperties" and "items". Other keywords ("title", "description") are ignored.

#include <nlohmann/json.hpp>

namespace qsa::llm {

// Returns `value` checked against `schema`. Properties that an object schema does not declare
// while it sets "additionalProperties": false are left out of the result, as records ignore keys
// that name no field. Throws ValidationError naming the first misfit and its place ("$.a[0].b").
nlohmann::json validate_json(const nlohmann::json& schema, const nlohmann::json& value);

}  // namespace qsa::llm
