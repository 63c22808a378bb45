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
// Written forms. `to_json` writes in nlohmann::json's layout (plain_to_json): compact (no
// whitespace outside texts) or indented, non-ASCII text as UTF-8, invalid UTF-8 replaced by U+FFFD.
// Integers are written as integers with all their digits, also beyond 64 bits; floats in nlohmann's
// shortest round-trip form (1.5, 1.0, 1e+20), and NaN or infinity, which JSON cannot hold, as null.
// `SemanticModel::to_yaml` writes the YAML document with plain_to_yaml.

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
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
// Each record lists its fields next to its members: `kRecordName` names it in validation
// messages, and `kFields` holds a Field for each field in declaration order, under its external
// key. The operations themselves are RecordOps<R>'s, written once; each record forwards to them
// rather than inheriting them, since a base class would take part in aggregate initialisation
// (`BaseTable{"d", "s", "t"}` would no longer compile, and designated initialisers would draw
// -Wmissing-field-initializers for the base).

// One field of record R: its external key and its member.
template <class R, class T>
struct Field {
  std::string_view key;
  T R::*member;
};
template <class R, class T>
Field(std::string_view, T R::*) -> Field<R, T>;

// The common operations, for the records below; each record's members of the same names forward
// here.
template <class R>
struct RecordOps {
  static R from_plain(const PlainValue& plain);
  static PlainValue to_plain(const R& record, bool exclude_defaults);
  static std::string to_json(const R& record, std::optional<int> indent, bool exclude_defaults);
};

struct BaseTable {
  std::string database;
  std::string schema_name;  // key "schema"
  std::string table;

  using Self = BaseTable;
  static constexpr std::string_view kRecordName = "BaseTable";
  static constexpr std::tuple kFields{Field{"database", &Self::database},
                                      Field{"schema", &Self::schema_name},
                                      Field{"table", &Self::table}};

  static Self from_plain(const PlainValue& plain) { return RecordOps<Self>::from_plain(plain); }
  PlainValue to_plain(bool exclude_defaults = false) const {
    return RecordOps<Self>::to_plain(*this, exclude_defaults);
  }
  std::string to_json(std::optional<int> indent = std::nullopt,
                      bool exclude_defaults = false) const {
    return RecordOps<Self>::to_json(*this, indent, exclude_defaults);
  }
  bool operator==(const Self&) const = default;
};

struct PrimaryKey {
  std::vector<std::string> columns;

  using Self = PrimaryKey;
  static constexpr std::string_view kRecordName = "PrimaryKey";
  static constexpr std::tuple kFields{Field{"columns", &Self::columns}};

  static Self from_plain(const PlainValue& plain) { return RecordOps<Self>::from_plain(plain); }
  PlainValue to_plain(bool exclude_defaults = false) const {
    return RecordOps<Self>::to_plain(*this, exclude_defaults);
  }
  std::string to_json(std::optional<int> indent = std::nullopt,
                      bool exclude_defaults = false) const {
    return RecordOps<Self>::to_json(*this, indent, exclude_defaults);
  }
  bool operator==(const Self&) const = default;
};

struct CortexSearchService {
  std::string service;
  std::optional<std::string> literal_column = std::nullopt;
  std::optional<std::string> database = std::nullopt;
  std::optional<std::string> schema_name = std::nullopt;  // key "schema"

  using Self = CortexSearchService;
  static constexpr std::string_view kRecordName = "CortexSearchService";
  static constexpr std::tuple kFields{
      Field{"service", &Self::service}, Field{"literal_column", &Self::literal_column},
      Field{"database", &Self::database}, Field{"schema", &Self::schema_name}};

  static Self from_plain(const PlainValue& plain) { return RecordOps<Self>::from_plain(plain); }
  PlainValue to_plain(bool exclude_defaults = false) const {
    return RecordOps<Self>::to_plain(*this, exclude_defaults);
  }
  std::string to_json(std::optional<int> indent = std::nullopt,
                      bool exclude_defaults = false) const {
    return RecordOps<Self>::to_json(*this, indent, exclude_defaults);
  }
  bool operator==(const Self&) const = default;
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

  using Self = Dimension;
  static constexpr std::string_view kRecordName = "Dimension";
  static constexpr std::tuple kFields{Field{"name", &Self::name},
                                      Field{"expr", &Self::expr},
                                      Field{"data_type", &Self::data_type},
                                      Field{"synonyms", &Self::synonyms},
                                      Field{"description", &Self::description},
                                      Field{"unique", &Self::unique},
                                      Field{"sample_values", &Self::sample_values},
                                      Field{"cortex_search_service", &Self::cortex_search_service},
                                      Field{"is_enum", &Self::is_enum}};

  static Self from_plain(const PlainValue& plain) { return RecordOps<Self>::from_plain(plain); }
  PlainValue to_plain(bool exclude_defaults = false) const {
    return RecordOps<Self>::to_plain(*this, exclude_defaults);
  }
  std::string to_json(std::optional<int> indent = std::nullopt,
                      bool exclude_defaults = false) const {
    return RecordOps<Self>::to_json(*this, indent, exclude_defaults);
  }
  bool operator==(const Self&) const = default;
};

// A time dimension and a fact hold the same fields; `Name::kValue` is the record's name.
template <class Name>
struct ColumnRecord {
  std::string name;
  std::string expr;
  std::string data_type;
  std::optional<std::vector<std::string>> synonyms = std::nullopt;
  std::optional<std::string> description = std::nullopt;
  std::optional<bool> unique = std::nullopt;
  std::optional<std::vector<PlainValue>> sample_values = std::nullopt;

  using Self = ColumnRecord;
  static constexpr std::string_view kRecordName = Name::kValue;
  static constexpr std::tuple kFields{Field{"name", &Self::name},
                                      Field{"expr", &Self::expr},
                                      Field{"data_type", &Self::data_type},
                                      Field{"synonyms", &Self::synonyms},
                                      Field{"description", &Self::description},
                                      Field{"unique", &Self::unique},
                                      Field{"sample_values", &Self::sample_values}};

  static Self from_plain(const PlainValue& plain) { return RecordOps<Self>::from_plain(plain); }
  PlainValue to_plain(bool exclude_defaults = false) const {
    return RecordOps<Self>::to_plain(*this, exclude_defaults);
  }
  std::string to_json(std::optional<int> indent = std::nullopt,
                      bool exclude_defaults = false) const {
    return RecordOps<Self>::to_json(*this, indent, exclude_defaults);
  }
  bool operator==(const Self&) const = default;
};

struct TimeDimensionName {
  static constexpr std::string_view kValue = "TimeDimension";
};
struct FactName {
  static constexpr std::string_view kValue = "Fact";
};
using TimeDimension = ColumnRecord<TimeDimensionName>;
using Fact = ColumnRecord<FactName>;

struct Metric {
  std::string name;
  std::string expr;
  std::string data_type;
  std::optional<std::vector<std::string>> synonyms = std::nullopt;
  std::optional<std::string> description = std::nullopt;
  std::optional<std::vector<PlainValue>> sample_values = std::nullopt;

  using Self = Metric;
  static constexpr std::string_view kRecordName = "Metric";
  static constexpr std::tuple kFields{Field{"name", &Self::name},
                                      Field{"expr", &Self::expr},
                                      Field{"data_type", &Self::data_type},
                                      Field{"synonyms", &Self::synonyms},
                                      Field{"description", &Self::description},
                                      Field{"sample_values", &Self::sample_values}};

  static Self from_plain(const PlainValue& plain) { return RecordOps<Self>::from_plain(plain); }
  PlainValue to_plain(bool exclude_defaults = false) const {
    return RecordOps<Self>::to_plain(*this, exclude_defaults);
  }
  std::string to_json(std::optional<int> indent = std::nullopt,
                      bool exclude_defaults = false) const {
    return RecordOps<Self>::to_json(*this, indent, exclude_defaults);
  }
  bool operator==(const Self&) const = default;
};

struct Filter {
  std::string name;
  std::string expr;
  std::optional<std::vector<std::string>> synonyms = std::nullopt;
  std::optional<std::string> description = std::nullopt;

  using Self = Filter;
  static constexpr std::string_view kRecordName = "Filter";
  static constexpr std::tuple kFields{Field{"name", &Self::name}, Field{"expr", &Self::expr},
                                      Field{"synonyms", &Self::synonyms},
                                      Field{"description", &Self::description}};

  static Self from_plain(const PlainValue& plain) { return RecordOps<Self>::from_plain(plain); }
  PlainValue to_plain(bool exclude_defaults = false) const {
    return RecordOps<Self>::to_plain(*this, exclude_defaults);
  }
  std::string to_json(std::optional<int> indent = std::nullopt,
                      bool exclude_defaults = false) const {
    return RecordOps<Self>::to_json(*this, indent, exclude_defaults);
  }
  bool operator==(const Self&) const = default;
};

struct RelationshipColumn {
  std::string left_column;
  std::string right_column;

  using Self = RelationshipColumn;
  static constexpr std::string_view kRecordName = "RelationshipColumn";
  static constexpr std::tuple kFields{Field{"left_column", &Self::left_column},
                                      Field{"right_column", &Self::right_column}};

  static Self from_plain(const PlainValue& plain) { return RecordOps<Self>::from_plain(plain); }
  PlainValue to_plain(bool exclude_defaults = false) const {
    return RecordOps<Self>::to_plain(*this, exclude_defaults);
  }
  std::string to_json(std::optional<int> indent = std::nullopt,
                      bool exclude_defaults = false) const {
    return RecordOps<Self>::to_json(*this, indent, exclude_defaults);
  }
  bool operator==(const Self&) const = default;
};

struct Relationship {
  std::string name;
  std::string left_table;
  std::string right_table;
  std::vector<RelationshipColumn> relationship_columns;
  JoinType join_type;                  // required: no default
  RelationshipType relationship_type;  // required: no default

  using Self = Relationship;
  static constexpr std::string_view kRecordName = "Relationship";
  static constexpr std::tuple kFields{Field{"name", &Self::name},
                                      Field{"left_table", &Self::left_table},
                                      Field{"right_table", &Self::right_table},
                                      Field{"relationship_columns", &Self::relationship_columns},
                                      Field{"join_type", &Self::join_type},
                                      Field{"relationship_type", &Self::relationship_type}};

  static Self from_plain(const PlainValue& plain) { return RecordOps<Self>::from_plain(plain); }
  PlainValue to_plain(bool exclude_defaults = false) const {
    return RecordOps<Self>::to_plain(*this, exclude_defaults);
  }
  std::string to_json(std::optional<int> indent = std::nullopt,
                      bool exclude_defaults = false) const {
    return RecordOps<Self>::to_json(*this, indent, exclude_defaults);
  }
  bool operator==(const Self&) const = default;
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

  using Self = LogicalTable;
  static constexpr std::string_view kRecordName = "LogicalTable";
  static constexpr std::tuple kFields{Field{"name", &Self::name},
                                      Field{"description", &Self::description},
                                      Field{"base_table", &Self::base_table},
                                      Field{"primary_key", &Self::primary_key},
                                      Field{"dimensions", &Self::dimensions},
                                      Field{"time_dimensions", &Self::time_dimensions},
                                      Field{"facts", &Self::facts},
                                      Field{"metrics", &Self::metrics},
                                      Field{"filters", &Self::filters}};

  static Self from_plain(const PlainValue& plain) { return RecordOps<Self>::from_plain(plain); }
  PlainValue to_plain(bool exclude_defaults = false) const {
    return RecordOps<Self>::to_plain(*this, exclude_defaults);
  }
  std::string to_json(std::optional<int> indent = std::nullopt,
                      bool exclude_defaults = false) const {
    return RecordOps<Self>::to_json(*this, indent, exclude_defaults);
  }
  bool operator==(const Self&) const = default;
};

struct SemanticModel {
  std::string name;
  std::optional<std::string> description = std::nullopt;
  std::vector<std::shared_ptr<LogicalTable>> tables;  // never holds a null pointer
  std::optional<std::vector<Relationship>> relationships = std::nullopt;

  using Self = SemanticModel;
  static constexpr std::string_view kRecordName = "SemanticModel";
  static constexpr std::tuple kFields{
      Field{"name", &Self::name}, Field{"description", &Self::description},
      Field{"tables", &Self::tables}, Field{"relationships", &Self::relationships}};

  static Self from_plain(const PlainValue& plain) { return RecordOps<Self>::from_plain(plain); }
  PlainValue to_plain(bool exclude_defaults = false) const {
    return RecordOps<Self>::to_plain(*this, exclude_defaults);
  }
  std::string to_json(std::optional<int> indent = std::nullopt,
                      bool exclude_defaults = false) const {
    return RecordOps<Self>::to_json(*this, indent, exclude_defaults);
  }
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
