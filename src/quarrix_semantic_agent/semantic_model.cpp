/*
 * Validates plain data into the semantic-model records and writes records back to plain data, both
 * driven by each record's kFields tuple. Reading runs from_plain → validate → read_record, which
 * visits every field through for_each_field and recurses via read_value into lists, shared
 * pointers, enums and nested records. Each failure is collected in Errors under a dotted path and
 * thrown once at the end as a single qsa::ValidationError. Writing runs write_record →
 * write_value, and json_compatible turns sample-value timestamps into ISO text. SemanticModel's
 * YAML entry point chains these with the plain_yaml.h reader and writer, and its JSON entry points
 * with plain_to_json.
 */
#include "quarrix_semantic_agent/semantic_model.h"

#include <fmt/format.h>

#include <tuple>
#include <type_traits>

namespace quarrix_semantic_agent {
std::string_view to_string(JoinType join_type) {
  switch (join_type) {
    case JoinType::kLeftOuter:
      return "left_outer";
    case JoinType::kInner:
      return "inner";
  }
  // Reached only for a value that is no enumerator, such as a value-initialised 0; write_record
  // treats the empty result as an unset field.
  return "";
}

std::string_view to_string(RelationshipType relationship_type) {
  switch (relationship_type) {
    case RelationshipType::kManyToOne:
      return "many_to_one";
    case RelationshipType::kOneToOne:
      return "one_to_one";
  }
  return "";
}

namespace {

// Any type with kRecordName counts as a record, so read_value and write_value hand it to the
// record path; any other unhandled type fails the static_assert there.
template <class T>
concept Record = requires {
  T::kRecordName;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

// Calls visit(key, member pointer) for each field of record R, in declaration order.
template <class R, class Visit>
void for_each_field(Visit&& visit) {
  // std::apply unpacks kFields and the comma fold calls visit in tuple order, so error lines and
  // written mappings follow declaration order.
  std::apply([&](const auto&... field) { (visit(field.key, field.member), ...); }, R::kFields);
}

// Gathers one indented line per failure so that a single exception reports all of them; two
// failures in a BaseTable give "2 validation errors for BaseTable" followed by both lines.
class Errors {
 public:
  void add(const std::string& path, std::string message) {
    // An empty path means the record being validated itself.
    lines_.push_back(fmt::format("  {}: {}", path.empty() ? "(root)" : path, message));
  }
  bool empty() const { return lines_.empty(); }
  [[noreturn]] void raise(std::string_view record) const {
    throw qsa::ValidationError(fmt::format("{} validation error{} for {}\n{}", lines_.size(),
                                           lines_.size() == 1 ? "" : "s", record,
                                           fmt::join(lines_, "\n")));
  }

 private:
  std::vector<std::string> lines_;
};

// Builds dotted paths step by step: "" and "tables" give "tables", then "tables" and "0" give
// "tables.0".
std::string join_path(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

// Compares the text exactly with each enumerator's name; `allowed` is only complete when nothing
// matched, which is the only case that uses it. On failure `out` keeps its prior value and the
// text is shown excerpted to 80 characters.
template <class E>
void read_enum(const PlainValue& v, E& out, std::initializer_list<E> values,
               const std::string& path, Errors& errors) {
  std::string allowed;
  for (E e : values) {
    if (v.is<std::string>() && v.as<std::string>() == to_string(e)) {
      out = e;
      return;
    }
    allowed += fmt::format("{}'{}'", allowed.empty() ? "" : ", ", to_string(e));
  }
  if (v.is<std::string>()) {
    errors.add(path, fmt::format("expected one of {}, got \"{}\"", allowed,
                                 qsa::excerpt(v.as<std::string>(), 80)));
  } else {
    errors.add(path, fmt::format("expected one of {}, got {}", allowed, v.kind_name()));
  }
}

template <class R>
void read_record(const PlainValue& plain, R& out, const std::string& path, Errors& errors);

// On a kind mismatch `out` is left as it was and reading goes on, so sibling fields still report
// their own errors. A PlainValue is copied as is, which keeps timestamps in sample values.
template <class T>
void read_value(const PlainValue& v, T& out, const std::string& path, Errors& errors) {
  if constexpr (std::is_same_v<T, std::string>) {
    if (v.is<std::string>()) {
      out = v.as<std::string>();
    } else {
      errors.add(path, fmt::format("expected text, got {}", v.kind_name()));
    }
  } else if constexpr (std::is_same_v<T, bool>) {
    if (v.is<bool>()) {
      out = v.as<bool>();
    } else {
      errors.add(path, fmt::format("expected a boolean, got {}", v.kind_name()));
    }
  } else if constexpr (std::is_same_v<T, PlainValue>) {
    out = v;
  } else if constexpr (std::is_same_v<T, JoinType>) {
    read_enum(v, out, {JoinType::kLeftOuter, JoinType::kInner}, path, errors);
  } else if constexpr (std::is_same_v<T, RelationshipType>) {
    read_enum(v, out, {RelationshipType::kManyToOne, RelationshipType::kOneToOne}, path, errors);
  } else if constexpr (IsVector<T>::value) {
    if (!v.is<PlainValue::List>()) {
      errors.add(path, fmt::format("expected a list, got {}", v.kind_name()));
      return;
    }
    const auto& list = v.as<PlainValue::List>();
    // Each element gets a slot before it is read, and its index becomes a path segment, e.g.
    // "columns.1".
    out.resize(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      read_value(list[i], out[i], join_path(path, std::to_string(i)), errors);
    }
  } else if constexpr (IsSharedPtr<T>::value) {
    // A fresh object is made even if filling it fails, so the vector never holds a null pointer
    // after reading.
    out = std::make_shared<typename T::element_type>();
    read_value(v, *out, path, errors);
  } else {
    static_assert(Record<T>);
    read_record(v, out, path, errors);
  }
}

// Keys of the mapping that are not in kFields are ignored. A non-mapping yields one error and no
// per-field errors.
template <class R>
void read_record(const PlainValue& plain, R& out, const std::string& path, Errors& errors) {
  if (!plain.is<PlainValue::Map>()) {
    errors.add(path, fmt::format("expected a mapping, got {}", plain.kind_name()));
    return;
  }
  for_each_field<R>([&](std::string_view key, auto member) {
    auto& field = out.*member;
    using F = std::decay_t<decltype(field)>;
    const PlainValue* v = plain.find(key);
    const std::string field_path = join_path(path, key);
    // An explicit null counts as absent, so "description:" leaves an optional empty but fails a
    // required field.
    if (v == nullptr || v->is_null()) {
      if constexpr (IsOptional<F>::value) {
        field.reset();
      } else {
        errors.add(field_path, "field required");
      }
      return;
    }
    if constexpr (IsOptional<F>::value) {
      // The optional is engaged before reading, so a failed read leaves it holding a default
      // value; the whole validation throws in that case anyway.
      read_value(*v, field.emplace(), field_path, errors);
    } else {
      read_value(*v, field, field_path, errors);
    }
  });
}

template <class R>
R validate(const PlainValue& plain) {
  R record{};
  Errors errors;
  read_record(plain, record, "", errors);
  // Raised only after every field was visited, so all failures appear together.
  if (!errors.empty()) errors.raise(R::kRecordName);
  return record;
}

// The JSON-compatible form of a sample value: timestamps become ISO text at any depth.
PlainValue json_compatible(const PlainValue& v) {
  if (v.is<Timestamp>()) return PlainValue(v.as<Timestamp>().iso);
  if (v.is<PlainValue::List>()) {
    PlainValue::List list;
    list.reserve(v.as<PlainValue::List>().size());
    for (const auto& element : v.as<PlainValue::List>()) list.push_back(json_compatible(element));
    return PlainValue(std::move(list));
  }
  if (v.is<PlainValue::Map>()) {
    PlainValue::Map map;
    map.reserve(v.as<PlainValue::Map>().size());
    for (const auto& [key, element] : v.as<PlainValue::Map>()) {
      map.emplace_back(key, json_compatible(element));
    }
    return PlainValue(std::move(map));
  }
  return v;
}

template <class R>
PlainValue write_record(const R& record, bool exclude_defaults);

template <class T>
PlainValue write_value(const T& v, bool exclude_defaults) {
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool>) {
    return PlainValue(v);
  } else if constexpr (std::is_same_v<T, PlainValue>) {
    // Routing sample values through json_compatible is what keeps to_plain free of timestamps.
    return json_compatible(v);
  } else if constexpr (std::is_enum_v<T>) {
    return PlainValue(std::string(to_string(v)));
  } else if constexpr (IsVector<T>::value) {
    PlainValue::List list;
    list.reserve(v.size());
    for (const auto& element : v) list.push_back(write_value(element, exclude_defaults));
    return PlainValue(std::move(list));
  } else if constexpr (IsSharedPtr<T>::value) {
    qsa::qsa_assert(v != nullptr, "semantic model holds a null logical table");
    return write_value(*v, exclude_defaults);
  } else {
    static_assert(Record<T>);
    return write_record(v, exclude_defaults);
  }
}

// An absent optional is left out when exclude_defaults is set, else written as null; required
// fields are always written.
template <class R>
PlainValue write_record(const R& record, bool exclude_defaults) {
  PlainValue::Map map;
  for_each_field<R>([&](std::string_view key, auto member) {
    const auto& field = record.*member;
    using F = std::decay_t<decltype(field)>;
    if constexpr (IsOptional<F>::value) {
      if (!field) {
        if (!exclude_defaults) map.emplace_back(std::string(key), PlainValue());
        return;
      }
      map.emplace_back(std::string(key), write_value(*field, exclude_defaults));
    } else {
      if constexpr (std::is_enum_v<F>) {
        // An enum still holding 0 throws a message shaped like validate's single-error message,
        // naming the bare key: a Relationship whose join_type was never set gives "1 validation
        // error for Relationship" then "  join_type: field required".
        if (to_string(field).empty()) {
          throw qsa::ValidationError(
              fmt::format("1 validation error for {}\n  {}: field required", R::kRecordName, key));
        }
      }
      map.emplace_back(std::string(key), write_value(field, exclude_defaults));
    }
  });
  return PlainValue(std::move(map));
}

}  // namespace

template <class R>
R RecordOps<R>::from_plain(const PlainValue& plain) {
  return validate<R>(plain);
}

template <class R>
PlainValue RecordOps<R>::to_plain(const R& record, bool exclude_defaults) {
  return write_record(record, exclude_defaults);
}

template <class R>
std::string RecordOps<R>::to_json(const R& record, std::optional<int> indent,
                                  bool exclude_defaults) {
  return plain_to_json(to_plain(record, exclude_defaults), indent);
}

// The RecordOps members are defined in this file, so each record used through the header's
// forwarding members needs an explicit instantiation here to link.
template struct RecordOps<BaseTable>;
template struct RecordOps<PrimaryKey>;
template struct RecordOps<CortexSearchService>;
template struct RecordOps<Dimension>;
template struct RecordOps<TimeDimension>;
template struct RecordOps<Fact>;
template struct RecordOps<Metric>;
template struct RecordOps<Filter>;
template struct RecordOps<RelationshipColumn>;
template struct RecordOps<Relationship>;
template struct RecordOps<LogicalTable>;
template struct RecordOps<SemanticModel>;

// Tables are compared by pointer first (the same pointer, or both null, counts as equal) and
// otherwise by pointee; shared_ptr's own == would compare addresses only.
bool SemanticModel::operator==(const SemanticModel& other) const {
  if (name != other.name || description != other.description ||
      relationships != other.relationships || tables.size() != other.tables.size()) {
    return false;
  }
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const auto& a = tables[i];
    const auto& b = other.tables[i];
    if (a == b) continue;
    if (a == nullptr || b == nullptr || !(*a == *b)) return false;
  }
  return true;
}

// exclude_defaults is true, so absent optional fields do not appear in the YAML.
std::string SemanticModel::to_yaml() const { return plain_to_yaml(to_plain(true)); }

SemanticModel SemanticModel::from_yaml(std::string_view yaml_text) {
  // An empty text reads as null, which read_record reports as "(root): expected a mapping, got
  // null".
  return from_plain(yaml_to_plain(yaml_text));
}

std::string to_json(const std::vector<std::shared_ptr<LogicalTable>>& tables,
                    std::optional<int> indent, bool exclude_defaults) {
  // write_value over the vector yields a list of table mappings, each written as write_record
  // writes one table.
  return plain_to_json(write_value(tables, exclude_defaults), indent);
}

std::string to_json(const std::vector<LogicalTable>& tables, std::optional<int> indent,
                    bool exclude_defaults) {
  return plain_to_json(write_value(tables, exclude_defaults), indent);
}

}  // namespace quarrix_semantic_agent
