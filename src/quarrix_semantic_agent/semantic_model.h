#pragma once

// The records of a Cortex Analyst semantic model, their validation from plain data, and their
// YAML and JSON forms.
//
// Plain data. `PlainValue` is the tree that the YAML reader yields and that records are
// validated from: null, boolean, integer (64-bit), float (double), text, timestamp, list, or
// mapping with text keys in document order. The timestamp alternative exists because an unquoted
// YAML date or date-time is not text: in a text field it fails validation, and in
// `sample_values` it is kept as a timestamp and only becomes ISO 8601 text in the written forms.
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
// which JSON cannot hold, as null. `SemanticModel::to_yaml` writes block style, double-quoting
// every text that would not read back as that same text.
//
// YAML reading follows the YAML 1.1 safe rules: a quoted scalar is text; a plain scalar resolves
// to null, boolean (yes/no/true/false/on/off in lower, Capitalised and UPPER case), integer
// (decimal, 0x, 0-prefixed octal, 0b, `_` separators, base 60), float (including .inf, .nan and
// base 60), timestamp, or else text; the standard tags !!str, !!null, !!bool, !!int, !!float,
// !!timestamp, !!seq and !!map are honoured and any other tag is an error; aliases and `<<` merge
// keys are resolved; mapping keys are taken as their scalar text (a null key as empty text); a
// repeated key keeps its last value; an integer beyond 64 bits is read as a float.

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

namespace quarrix_semantic_agent {

// A YAML text that cannot be read (bad syntax, several documents, an unknown tag, a malformed
// value of a standard tag). Validation failures are qsa::ValidationError instead.
class YamlError : public qsa::InvalidArgument {
 public:
  using qsa::InvalidArgument::InvalidArgument;
  const char* kind() const noexcept override { return "YamlError"; }
};

// A YAML 1.1 date or date-time, held as its ISO 8601 text: "2024-01-31" for a date,
// "2024-01-31T10:20:30[.ffffff][+HH:MM]" for a date-time (fraction in microseconds, only when
// not zero; offset only when the source gave one, "Z" as "+00:00").
struct Timestamp {
  std::string iso;
  bool operator==(const Timestamp&) const = default;
};

// A node of plain data (see the file comment).
class PlainValue {
 public:
  using List = std::vector<PlainValue>;
  using Map = std::vector<std::pair<std::string, PlainValue>>;
  using Variant =
      std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, Timestamp, List, Map>;

  PlainValue() : value_(nullptr) {}
  PlainValue(std::nullptr_t) : value_(nullptr) {}
  PlainValue(bool b) : value_(b) {}
  PlainValue(int i) : value_(std::int64_t{i}) {}
  PlainValue(std::int64_t i) : value_(i) {}
  PlainValue(double d) : value_(d) {}
  PlainValue(std::string s) : value_(std::move(s)) {}
  PlainValue(const char* s) : value_(std::string(s)) {}
  PlainValue(Timestamp t) : value_(std::move(t)) {}
  PlainValue(List l) : value_(std::move(l)) {}
  PlainValue(Map m) : value_(std::move(m)) {}

  const Variant& value() const { return value_; }
  Variant& value() { return value_; }

  bool is_null() const { return std::holds_alternative<std::nullptr_t>(value_); }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(value_);
  }
  template <class T>
  const T& as() const {
    return std::get<T>(value_);
  }
  template <class T>
  T& as() {
    return std::get<T>(value_);
  }

  // The value under `key` of a mapping; null when this is no mapping or has no such key.
  const PlainValue* find(std::string_view key) const;

  // The name of this value's kind for messages: "null", "boolean", "integer", "float", "text",
  // "timestamp", "list" or "mapping".
  const char* kind_name() const;

  // Structural equality; unlike IEEE comparison, NaN equals NaN. An integer never equals a float.
  bool operator==(const PlainValue& other) const;

  // Plain data of a JSON value; an unsigned integer beyond 64-bit signed range becomes a float.
  static PlainValue from_json(const nlohmann::ordered_json& json);
  // The JSON value; a timestamp becomes its ISO text.
  nlohmann::ordered_json to_json() const;

 private:
  Variant value_;
};

// Reads `yaml_text` as exactly one YAML 1.1 document; an empty text (or one holding only
// comments) reads as null. Throws YamlError.
PlainValue yaml_to_plain(std::string_view yaml_text);
// Writes plain data as a block-style YAML document that yaml_to_plain reads back equal (a
// timestamp is written as text). Never throws.
std::string plain_to_yaml(const PlainValue& plain);
// Writes plain data as JSON text, compact when `indent` is empty, else with that many spaces per
// level. Never throws.
std::string plain_to_json(const PlainValue& plain, std::optional<int> indent = std::nullopt);

enum class JoinType { kLeftOuter, kInner };
enum class RelationshipType { kManyToOne, kOneToOne };

// "left_outer" / "inner".
std::string_view to_string(JoinType join_type);
// "many_to_one" / "one_to_one".
std::string_view to_string(RelationshipType relationship_type);

// Common operations of every record R below:
//   static R from_plain(const PlainValue&)   validates plain data; throws qsa::ValidationError.
//   PlainValue to_plain(bool exclude_defaults = false) const
//       a mapping of the fields in declaration order; an absent optional field is left out when
//       `exclude_defaults`, else written as null. Throws only qsa::AssertionFailure, for a null
//       table pointer in a SemanticModel.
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
  JoinType join_type = JoinType::kLeftOuter;
  RelationshipType relationship_type = RelationshipType::kManyToOne;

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
