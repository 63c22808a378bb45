#include "quarrix_semantic_agent/semantic_model.h"

#include <fmt/format.h>

#include <type_traits>

namespace quarrix_semantic_agent {
std::string_view to_string(JoinType join_type) {
  switch (join_type) {
    case JoinType::kLeftOuter:
      return "left_outer";
    case JoinType::kInner:
      return "inner";
  }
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

template <class T>
struct RecordInfo {
  static constexpr bool kIsRecord = false;
};

// Each specialisation lists the record's fields in declaration order under their external keys.
template <>
struct RecordInfo<BaseTable> {
  static constexpr bool kIsRecord = true;
  static constexpr std::string_view kName = "BaseTable";
  template <class R, class V>
  static void fields(R& r, V&& v) {
    v("database", r.database);
    v("schema", r.schema_name);
    v("table", r.table);
  }
};

template <>
struct RecordInfo<PrimaryKey> {
  static constexpr bool kIsRecord = true;
  static constexpr std::string_view kName = "PrimaryKey";
  template <class R, class V>
  static void fields(R& r, V&& v) {
    v("columns", r.columns);
  }
};

template <>
struct RecordInfo<CortexSearchService> {
  static constexpr bool kIsRecord = true;
  static constexpr std::string_view kName = "CortexSearchService";
  template <class R, class V>
  static void fields(R& r, V&& v) {
    v("service", r.service);
    v("literal_column", r.literal_column);
    v("database", r.database);
    v("schema", r.schema_name);
  }
};

template <>
struct RecordInfo<Dimension> {
  static constexpr bool kIsRecord = true;
  static constexpr std::string_view kName = "Dimension";
  template <class R, class V>
  static void fields(R& r, V&& v) {
    v("name", r.name);
    v("expr", r.expr);
    v("data_type", r.data_type);
    v("synonyms", r.synonyms);
    v("description", r.description);
    v("unique", r.unique);
    v("sample_values", r.sample_values);
    v("cortex_search_service", r.cortex_search_service);
    v("is_enum", r.is_enum);
  }
};

// TimeDimension and Fact share their fields.
template <class T>
struct SevenFieldInfo {
  static constexpr bool kIsRecord = true;
  template <class R, class V>
  static void fields(R& r, V&& v) {
    v("name", r.name);
    v("expr", r.expr);
    v("data_type", r.data_type);
    v("synonyms", r.synonyms);
    v("description", r.description);
    v("unique", r.unique);
    v("sample_values", r.sample_values);
  }
};

template <>
struct RecordInfo<TimeDimension> : SevenFieldInfo<TimeDimension> {
  static constexpr std::string_view kName = "TimeDimension";
};

template <>
struct RecordInfo<Fact> : SevenFieldInfo<Fact> {
  static constexpr std::string_view kName = "Fact";
};

template <>
struct RecordInfo<Metric> {
  static constexpr bool kIsRecord = true;
  static constexpr std::string_view kName = "Metric";
  template <class R, class V>
  static void fields(R& r, V&& v) {
    v("name", r.name);
    v("expr", r.expr);
    v("data_type", r.data_type);
    v("synonyms", r.synonyms);
    v("description", r.description);
    v("sample_values", r.sample_values);
  }
};

template <>
struct RecordInfo<Filter> {
  static constexpr bool kIsRecord = true;
  static constexpr std::string_view kName = "Filter";
  template <class R, class V>
  static void fields(R& r, V&& v) {
    v("name", r.name);
    v("expr", r.expr);
    v("synonyms", r.synonyms);
    v("description", r.description);
  }
};

template <>
struct RecordInfo<RelationshipColumn> {
  static constexpr bool kIsRecord = true;
  static constexpr std::string_view kName = "RelationshipColumn";
  template <class R, class V>
  static void fields(R& r, V&& v) {
    v("left_column", r.left_column);
    v("right_column", r.right_column);
  }
};

template <>
struct RecordInfo<Relationship> {
  static constexpr bool kIsRecord = true;
  static constexpr std::string_view kName = "Relationship";
  template <class R, class V>
  static void fields(R& r, V&& v) {
    v("name", r.name);
    v("left_table", r.left_table);
    v("right_table", r.right_table);
    v("relationship_columns", r.relationship_columns);
    v("join_type", r.join_type);
    v("relationship_type", r.relationship_type);
  }
};

template <>
struct RecordInfo<LogicalTable> {
  static constexpr bool kIsRecord = true;
  static constexpr std::string_view kName = "LogicalTable";
  template <class R, class V>
  static void fields(R& r, V&& v) {
    v("name", r.name);
    v("description", r.description);
    v("base_table", r.base_table);
    v("primary_key", r.primary_key);
    v("dimensions", r.dimensions);
    v("time_dimensions", r.time_dimensions);
    v("facts", r.facts);
    v("metrics", r.metrics);
    v("filters", r.filters);
  }
};

template <>
struct RecordInfo<SemanticModel> {
  static constexpr bool kIsRecord = true;
  static constexpr std::string_view kName = "SemanticModel";
  template <class R, class V>
  static void fields(R& r, V&& v) {
    v("name", r.name);
    v("description", r.description);
    v("tables", r.tables);
    v("relationships", r.relationships);
  }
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

class Errors {
 public:
  void add(const std::string& path, std::string message) {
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

std::string join_path(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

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
    out.resize(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      read_value(list[i], out[i], join_path(path, std::to_string(i)), errors);
    }
  } else if constexpr (IsSharedPtr<T>::value) {
    out = std::make_shared<typename T::element_type>();
    read_value(v, *out, path, errors);
  } else {
    static_assert(RecordInfo<T>::kIsRecord);
    read_record(v, out, path, errors);
  }
}

template <class R>
void read_record(const PlainValue& plain, R& out, const std::string& path, Errors& errors) {
  if (!plain.is<PlainValue::Map>()) {
    errors.add(path, fmt::format("expected a mapping, got {}", plain.kind_name()));
    return;
  }
  RecordInfo<R>::fields(out, [&](std::string_view key, auto& field) {
    using F = std::decay_t<decltype(field)>;
    const PlainValue* v = plain.find(key);
    const std::string field_path = join_path(path, key);
    if (v == nullptr || v->is_null()) {
      if constexpr (IsOptional<F>::value) {
        field.reset();
      } else {
        errors.add(field_path, "field required");
      }
      return;
    }
    if constexpr (IsOptional<F>::value) {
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
  if (!errors.empty()) errors.raise(RecordInfo<R>::kName);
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
    static_assert(RecordInfo<T>::kIsRecord);
    return write_record(v, exclude_defaults);
  }
}

template <class R>
PlainValue write_record(const R& record, bool exclude_defaults) {
  PlainValue::Map map;
  RecordInfo<R>::fields(record, [&](std::string_view key, const auto& field) {
    using F = std::decay_t<decltype(field)>;
    if constexpr (IsOptional<F>::value) {
      if (!field) {
        if (!exclude_defaults) map.emplace_back(std::string(key), PlainValue());
        return;
      }
      map.emplace_back(std::string(key), write_value(*field, exclude_defaults));
    } else {
      if constexpr (std::is_enum_v<F>) {
        if (to_string(field).empty()) {
          throw qsa::ValidationError(fmt::format("1 validation error for {}\n  {}: field required",
                                                 RecordInfo<R>::kName, key));
        }
      }
      map.emplace_back(std::string(key), write_value(field, exclude_defaults));
    }
  });
  return PlainValue(std::move(map));
}

}  // namespace

#define QSA_RECORD_OPERATIONS(R)                                                   \
  R R::from_plain(const PlainValue& plain) { return validate<R>(plain); }          \
  PlainValue R::to_plain(bool exclude_defaults) const {                            \
    return write_record(*this, exclude_defaults);                                  \
  }                                                                                \
  std::string R::to_json(std::optional<int> indent, bool exclude_defaults) const { \
    return plain_to_json(to_plain(exclude_defaults), indent);                      \
  }

QSA_RECORD_OPERATIONS(BaseTable)
QSA_RECORD_OPERATIONS(PrimaryKey)
QSA_RECORD_OPERATIONS(CortexSearchService)
QSA_RECORD_OPERATIONS(Dimension)
QSA_RECORD_OPERATIONS(TimeDimension)
QSA_RECORD_OPERATIONS(Fact)
QSA_RECORD_OPERATIONS(Metric)
QSA_RECORD_OPERATIONS(Filter)
QSA_RECORD_OPERATIONS(RelationshipColumn)
QSA_RECORD_OPERATIONS(Relationship)
QSA_RECORD_OPERATIONS(LogicalTable)
QSA_RECORD_OPERATIONS(SemanticModel)

#undef QSA_RECORD_OPERATIONS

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

std::string SemanticModel::to_yaml() const { return plain_to_yaml(to_plain(true)); }

SemanticModel SemanticModel::from_yaml(std::string_view yaml_text) {
  return from_plain(yaml_to_plain(yaml_text));
}

std::string to_json(const std::vector<std::shared_ptr<LogicalTable>>& tables,
                    std::optional<int> indent, bool exclude_defaults) {
  return plain_to_json(write_value(tables, exclude_defaults), indent);
}

std::string to_json(const std::vector<LogicalTable>& tables, std::optional<int> indent,
                    bool exclude_defaults) {
  return plain_to_json(write_value(tables, exclude_defaults), indent);
}

}  // namespace quarrix_semantic_agent
