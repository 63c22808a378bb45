#pragma once

// The records of a Cortex Analyst semantic model, their validation from plain data, and their
// YAML and JSON forms.
//
// Plain data (`PlainValue`), the YAML reader and the YAML and JSON writers are plain_yaml.h's.
// The plain-data form of a record (`to_plain`) never holds a timestamp.
//
// Records. Each record is a plain struct whose members are its fields in declaration order;
// optional fields are `std::optional` and absent unless given. Building a record in C++ from
// named values (designated initialisers, e.g. `BaseTable{.database = d, .schema_name = s,
// .table = t}`) is valid by construction, because the member types are the field kinds, and
// leaving out a required field draws -Wmissing-field-initializers; `from_plain` validates plain
// data and throws qsa::ValidationError naming every failing field by its path (e.g.
// "tables.0.base_table.schema"). Assigning a member afterwards is not validated. A `SemanticModel`
// holds its tables as `std::shared_ptr<LogicalTable>` so that one logical table can be shared with
// whoever built it; model equality compares tables by value.
//
// Kinds. Text fields take only text (a number, boolean or timestamp fails). Boolean fields take
// only true and false: neither 0/1 nor text such as "true". Enumerations compare exactly.
//
// Written forms. `to_json` writes with nlohmann::json: compact (no whitespace outside texts) or
// indented, non-ASCII text as UTF-8, invalid UTF-8 replaced by U+FFFD. Integers are written as
// integers; floats in nlohmann's shortest round-trip form (1.5, 1.0, 1e+20), and NaN or infinity,
// which JSON cannot hold, as null. `SemanticModel::to_yaml` writes the YAML document with
// plain_to_yaml.

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/errors.h"
#include "quarrix_semantic_agent/plain_yaml.h"

namespace quarrix_semantic_agent {

// The enumerations of a relationship. They start at 1: a field that was value-initialised and
// never set holds 0, which is no value, and writing a record that holds it fails.
enum class JoinType { kLeftOuter = 1, kInner };
enum class RelationshipType { kManyToOne = 1, kOneToOne };

// "left_outer" / "inner"; empty for a value that is no enumerator.
std::string_view to_string(JoinType join_type);
// "many_to_one" / "one_to_one"; empty for a value that is no enumerator.
std::string_view to_string(RelationshipType relationship_type);

// Common operations of every record R below:
//   static R from_plain(const PlainValue&)   validates plain data; throws qsa::ValidationError.
//   PlainValue to_plain(bool exclude_defaults = false) const
//       a mapping of the fields in declaration order; an absent optional field is left out when
//       `exclude_defaults`, else written as null. Throws qsa::AssertionFailure for a null table
//       pointer in a SemanticModel and qsa::ValidationError for a relationship whose join_type or
//       relationship_type was never set.
//   std::string to_json(std::optional<int> indent = {}, bool exclude_defaults = false) const
//       the JSON text of to_plain(exclude_defaults); throws as to_plain.

struct BaseTable {
  std::string database;
  std::string schema_name;  // key "schema"
  std::string table;

  static BaseTable from_plain(const PlainValue& plain);
  PlainValue to_plain(bool exclude_defaults = false) const;
  std::string to_json(std::optional<int> indent = std::nullopt,
                      bool exclude_defaults = false) const;
  bool operator==(const BaseTable&) const = default;
};

struct PrimaryKey {
  std::vector<std::string> columns;

  static PrimaryKey from_plain(const PlainValue& plain);
  PlainValue to_plain(bool exclude_defaults = false) const;
  std::string to_json(std::optional<int> indent = std::nullopt,
                      bool exclude_defaults = false) const;
  bool operator==(const PrimaryKey&) const = default;
};

struct CortexSearchService {
  std::string service;
  std::optional<std::string> literal_column = std::nullopt;
  std::optional<std::string> database = std::nullopt;
  std::optional<std::string> schema_name = std::nullopt;  // key "schema"

  static CortexSearchService from_plain(const PlainValue& plain);
  PlainValue to_plain(bool exclude_defaults = false) const;
  std::string to_json(std::optional<int> indent = std::nullopt,
                      bool exclude_defaults = false) const;
  bool operator==(const CortexSearchService&) const = default;
};

struct Dimension {
  std::string name;
  std::string expr;
  std::string data_type;
  std::optional<std::vector<std::string>> synonyms = std::nullopt;
  std::optional<std::string> description = std::nullopt;
  std::optional<bool> unique = std::nullopt;
  std::optional<std::vector<PlainValue>> sample_values = std::nullopt;
  std::optional<CortexSearchService> cortex_search_service = std::nullopt;
  std::optional<bool> is_enum = std::nullopt;

  static Dimension from_plain(const PlainValue& plain);
  PlainValue to_plain(bool exclude_defaults = false) const;
  std::string to_json(std::optional<int> indent = std::nullopt,
                      bool exclude_defaults = false) const;
  bool operator==(const Dimension&) const = default;
};

struct TimeDimension {
  std::string name;
  std::string expr;
  std::string data_type;
  std::optional<std::vector<std::string>> synonyms = std::nullopt;
  std::optional<std::string> description = std::nullopt;
  std::optional<bool> unique = std::nullopt;
  std::optional<std::vector<PlainValue>> sample_values = std::nullopt;

  static TimeDimension from_plain(const PlainValue& plain);
  PlainValue to_plain(bool exclude_defaults = false) const;
  std::string to_json(std::optional<int> indent = std::nullopt,
                      bool exclude_defaults = false) const;
  bool operator==(const TimeDimension&) const = default;
};

struct Fact {
  std::string name;
  std::string expr;
  std::string data_type;
  std::optional<std::vector<std::string>> synonyms = std::nullopt;
  std::optional<std::string> description = std::nullopt;
  std::optional<bool> unique = std::nullopt;
  std::optional<std::vector<PlainValue>> sample_values = std::nullopt;

  static Fact from_plain(const PlainValue& plain);
  PlainValue to_plain(bool exclude_defaults = false) const;
  std::string to_json(std::optional<int> indent = std::nullopt,
                      bool exclude_defaults = false) const;
  bool operator==(const Fact&) const = default;
};

struct Metric {
  std::string name;
  std::string expr;
  std::string data_type;
  std::optional<std::vector<std::string>> synonyms = std::nullopt;
  std::optional<std::string> description = std::nullopt;
  std::optional<std::vector<PlainValue>> sample_values = std::nullopt;

  static Metric from_plain(const PlainValue& plain);
  PlainValue to_plain(bool exclude_defaults = false) const;
  std::string to_json(std::optional<int> indent = std::nullopt,
                      bool exclude_defaults = false) const;
  bool operator==(const Metric&) const = default;
};

struct Filter {
  std::string name;
  std::string expr;
  std::optional<std::vector<std::string>> synonyms = std::nullopt;
  std::optional<std::string> description = std::nullopt;

  static Filter from_plain(const PlainValue& plain);
  PlainValue to_plain(bool exclude_defaults = false) const;
  std::string to_json(std::optional<int> indent = std::nullopt,
                      bool exclude_defaults = false) const;
  bool operator==(const Filter&) const = default;
};

struct RelationshipColumn {
  std::string left_column;
  std::string right_column;

  static RelationshipColumn from_plain(const PlainValue& plain);
  PlainValue to_plain(bool exclude_defaults = false) const;
  std::string to_json(std::optional<int> indent = std::nullopt,
                      bool exclude_defaults = false) const;
  bool operator==(const RelationshipColumn&) const = default;
};

struct Relationship {
  std::string name;
  std::string left_table;
  std::string right_table;
  std::vector<RelationshipColumn> relationship_columns;
  JoinType join_type;                  // required: no default
  RelationshipType relationship_type;  // required: no default

  static Relationship from_plain(const PlainValue& plain);
  PlainValue to_plain(bool exclude_defaults = false) const;
  std::string to_json(std::optional<int> indent = std::nullopt,
                      bool exclude_defaults = false) const;
  bool operator==(const Relationship&) const = default;
};

struct LogicalTable {
  std::string name;
  std::optional<std::string> description = std::nullopt;
  BaseTable base_table;
  std::optional<PrimaryKey> primary_key = std::nullopt;
  std::optional<std::vector<Dimension>> dimensions = std::nullopt;
  std::optional<std::vector<TimeDimension>> time_dimensions = std::nullopt;
  std::optional<std::vector<Fact>> facts = std::nullopt;
  std::optional<std::vector<Metric>> metrics = std::nullopt;
  std::optional<std::vector<Filter>> filters = std::nullopt;

  static LogicalTable from_plain(const PlainValue& plain);
  PlainValue to_plain(bool exclude_defaults = false) const;
  std::string to_json(std::optional<int> indent = std::nullopt,
                      bool exclude_defaults = false) const;
  bool operator==(const LogicalTable&) const = default;
};

struct SemanticModel {
  std::string name;
  std::optional<std::string> description = std::nullopt;
  std::vector<std::shared_ptr<LogicalTable>> tables;  // never holds a null pointer
  std::optional<std::vector<Relationship>> relationships = std::nullopt;

  static SemanticModel from_plain(const PlainValue& plain);
  PlainValue to_plain(bool exclude_defaults = false) const;
  std::string to_json(std::optional<int> indent = std::nullopt,
                      bool exclude_defaults = false) const;
  // Equal names, descriptions and relationships, and tables equal by value, in order.
  bool operator==(const SemanticModel& other) const;

  // The YAML document of the model (absent optional fields left out); throws as to_plain.
  std::string to_yaml() const;
  // Reads and validates one YAML document. Throws YamlError for unreadable YAML and
  // qsa::ValidationError for a value that is not a valid model (including an empty text).
  static SemanticModel from_yaml(std::string_view yaml_text);
};

// A JSON array of the tables, each as LogicalTable::to_json writes it; a null pointer is a
// qsa::AssertionFailure.
std::string to_json(const std::vector<std::shared_ptr<LogicalTable>>& tables,
                    std::optional<int> indent = std::nullopt, bool exclude_defaults = false);
std::string to_json(const std::vector<LogicalTable>& tables,
                    std::optional<int> indent = std::nullopt, bool exclude_defaults = false);

}  // namespace quarrix_semantic_agent
