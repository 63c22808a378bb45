#pragma once

// Plain data and its YAML and JSON texts.
//
// Plain data. `PlainValue` is the tree that the YAML reader yields and that records are
// validated from: null, boolean, integer (64-bit, or beyond as its exact digits), float (double),
// text, timestamp, list, or mapping with text keys in document order. The timestamp alternative
// exists because an unquoted YAML date or date-time is not text: in a text field it fails
// validation, and in `sample_values` it is kept as a timestamp and only becomes ISO 8601 text in
// the written forms.
//
// Reading. libyaml (the YAML 1.1 reference parser) turns the text into events; the values are
// ours, by the YAML 1.1 safe rules: a quoted or block scalar is text; a plain scalar resolves to
// null, boolean (yes/no/true/false/on/off in lower, Capitalised and UPPER case), integer
// (decimal, 0x, 0-prefixed octal, 0b, `_` separators, base 60), float (including .inf, .nan and
// base 60), timestamp, or else text; the standard tags !!str, !!null, !!bool, !!int, !!float,
// !!timestamp, !!seq and !!map are honoured and any other tag is an error; aliases and `<<`
// merge keys are resolved; mapping keys are taken as their scalar text (a null key as empty
// text); a repeated key keeps its last value; an integer beyond 64 bits keeps its exact value.
// Limits: nesting deeper than 1000 levels, a recursive alias, and aliases that together expand
// to more than max(10,000, 100 × the document's own nodes) nodes are errors, so that a small
// text cannot make the reader build a huge tree.
//
// Writing. `plain_to_yaml` lays out block style, two spaces per level, keys in map order; a text
// is written plain only when it is printable ASCII, starts with no indicator, holds none of
// `: # , [ ] { } ' "`, has no trailing blank and reads back as text; every other text is written
// double-quoted by libyaml's emitter (its escapes, non-ASCII kept as UTF-8). A key whose written
// form is longer than 1000 bytes uses the explicit `? key` form, since a reader takes an implicit
// key of at most 1024 characters. `plain_to_json` writes nlohmann::json's layout (texts and floats
// by nlohmann), and integers beyond 64 bits digit for digit, which no nlohmann value can hold.

#include <cstdint>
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
// value of a standard tag, too deep or too large with its aliases). Validation failures are
// qsa::ValidationError instead.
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

// An integer outside the 64-bit signed range (such as a NUMBER(38,0) value), held as its exact
// decimal text: an optional "-", then digits without leading zeros. Within the range an integer is
// always an std::int64_t, so each integer has one form.
struct BigInteger {
  std::string digits;
  bool operator==(const BigInteger&) const = default;
};

// A node of plain data (see the file comment).
class PlainValue {
 public:
  using List = std::vector<PlainValue>;
  using Map = std::vector<std::pair<std::string, PlainValue>>;
  using Variant = std::variant<std::nullptr_t, bool, std::int64_t, BigInteger, double, std::string,
                               Timestamp, List, Map>;

  PlainValue() : value_(nullptr) {}
  PlainValue(std::nullptr_t) : value_(nullptr) {}
  PlainValue(bool b) : value_(b) {}
  PlainValue(int i) : value_(std::int64_t{i}) {}
  PlainValue(std::int64_t i) : value_(i) {}
  PlainValue(BigInteger i) : value_(std::move(i)) {}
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

  // Plain data of a JSON value; an unsigned integer beyond 64-bit signed range becomes a
  // BigInteger.
  static PlainValue from_json(const nlohmann::ordered_json& json);

 private:
  Variant value_;
};

// Reads `yaml_text` as exactly one YAML 1.1 document; an empty text (or one holding only
// comments) reads as null. Throws YamlError.
PlainValue yaml_to_plain(std::string_view yaml_text);
// Writes plain data as a block-style YAML document that yaml_to_plain reads back equal (a
// timestamp is written as text, invalid UTF-8 as U+FFFD). Throws only std::bad_alloc.
std::string plain_to_yaml(const PlainValue& plain);
// Writes plain data as JSON text, compact when `indent` is empty, else with that many spaces per
// level; a timestamp becomes its ISO text, NaN and infinity null. Throws only std::bad_alloc.
std::string plain_to_json(const PlainValue& plain, std::optional<int> indent = std::nullopt);

}  // namespace quarrix_semantic_agent
