#pragma once

// Identifiers of the metadata platform: `urn:quarrix:<entity type>:<key>`, where the key is a
// plain text or a parenthesised, comma-separated tuple whose parts may themselves be URNs. A
// dataset's name part carries `,`, `(`, `)` and `%` percent-encoded (`%2C`, `%28`, `%29`, `%25`),
// so that any table name fits in the tuple; DatasetUrn::name() gives it decoded.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qsa::quarrix {

// A parsed URN of any entity type. Equal and hashed by its text.
class Urn {
 public:
  virtual ~Urn() = default;
  Urn(const Urn&) = default;
  Urn& operator=(const Urn&) = default;
  Urn(Urn&&) noexcept = default;
  Urn& operator=(Urn&&) noexcept = default;

  // The URN of its kind (a DatasetUrn for a dataset, a QueryUrn for a query, ...), or a generic
  // Urn for any other entity type. Throws InvalidArgument quoting the text and saying what is
  // wrong. Linear in the text's length.
  static std::shared_ptr<const Urn> from_string(std::string_view text);

  // The whole text, e.g. "urn:quarrix:dataPlatform:snowflake".
  const std::string& to_string() const { return text_; }
  // The entity type, e.g. "dataset".
  const std::string& entity_type() const { return entity_type_; }
  // The key as written: a plain text or a parenthesised tuple.
  const std::string& key() const { return key_; }
  // The key's parts: the tuple's top-level parts, or the plain key alone.
  const std::vector<std::string>& key_parts() const { return parts_; }

  // Equal when the texts are equal.
  bool operator==(const Urn& other) const { return text_ == other.text_; }

  // The pieces of a URN text, as split() gives them.
  struct Parts {
    std::string text;
    std::string entity_type;
    std::string key;
    std::vector<std::string> parts;
  };

 protected:
  explicit Urn(Parts parts);
  // Splits `text` into its parts, or throws InvalidArgument. No check of the entity type's key.
  static Parts split(std::string_view text);

 private:
  std::string text_;
  std::string entity_type_;
  std::string key_;
  std::vector<std::string> parts_;
};

// `urn:quarrix:dataPlatform:<platform name>`.
class DataPlatformUrn : public Urn {
 public:
  // Throws InvalidArgument when the text is no valid data platform URN.
  static DataPlatformUrn from_string(std::string_view text);
  // The platform's name, e.g. "snowflake".
  const std::string& platform_name() const { return key(); }

 private:
  friend class Urn;
  explicit DataPlatformUrn(Parts parts);
};

// `urn:quarrix:dataPlatformInstance:(<platform urn>,<instance>)`.
class DataPlatformInstanceUrn : public Urn {
 public:
  // Throws InvalidArgument when the text is no valid data platform instance URN.
  static DataPlatformInstanceUrn from_string(std::string_view text);
  // The platform the instance belongs to.
  DataPlatformUrn get_data_platform_urn() const;
  // The instance's name.
  const std::string& instance() const { return key_parts()[1]; }

 private:
  friend class Urn;
  explicit DataPlatformInstanceUrn(Parts parts);
};

// `urn:quarrix:dataset:(<platform urn>,<name>,<env>)`.
class DatasetUrn : public Urn {
 public:
  // Throws InvalidArgument when the text is no valid dataset URN.
  static DatasetUrn from_string(std::string_view text);
  // An equal DatasetUrn. Throws InvalidArgument when `urn` is not a dataset URN.
  static DatasetUrn from_string(const Urn& urn);

  // The dataset's name within its platform, decoded, e.g. "db.sch.orders" (or "db.sch.a,b" for
  // the name part "db.sch.a%2Cb").
  const std::string& name() const { return name_; }
  // The environment, e.g. "PROD".
  const std::string& env() const { return key_parts()[2]; }
  // The dataset's data platform.
  DataPlatformUrn get_data_platform_urn() const;

 private:
  friend class Urn;
  explicit DatasetUrn(Parts parts);

  std::string name_;
};

// `urn:quarrix:query:<id>`.
class QueryUrn : public Urn {
 public:
  // Throws InvalidArgument when the text is no valid query URN.
  static QueryUrn from_string(std::string_view text);
  // The query's id.
  const std::string& id() const { return key(); }

 private:
  friend class Urn;
  explicit QueryUrn(Parts parts);
};

// `urn:quarrix:schemaField:(<dataset urn>,<field path>)`.
class SchemaFieldUrn : public Urn {
 public:
  // Throws InvalidArgument when the text is no valid schema field URN.
  static SchemaFieldUrn from_string(std::string_view text);
  // The text of the dataset URN that holds the field (parsed on demand with DatasetUrn).
  const std::string& parent() const { return key_parts()[0]; }
  // The field's path, as written.
  const std::string& field_path() const { return key_parts()[1]; }

 private:
  friend class Urn;
  explicit SchemaFieldUrn(Parts parts);
};

// `name` with `%`, `,`, `(` and `)` percent-encoded: the name part of a dataset URN text.
std::string encode_dataset_name(std::string_view name);
// The inverse of encode_dataset_name(): those four escapes decoded (hex digits in any case),
// everything else kept as it is.
std::string decode_dataset_name(std::string_view part);
// "urn:quarrix:dataset:(urn:quarrix:dataPlatform:<platform>,<encoded name>,<env>)". Never throws;
// the text parses back to a DatasetUrn whose name() is `name` for any name, when `platform` is a
// plain platform name and `env` a plain word.
std::string dataset_urn_text(std::string_view platform, std::string_view name,
                             std::string_view env);

// Hashes a URN by its text, like std::hash<std::string>.
struct UrnHash {
  std::size_t operator()(const Urn& urn) const noexcept {
    return std::hash<std::string>{}(urn.to_string());
  }
};

}  // namespace qsa::quarrix

template <>
struct std::hash<qsa::quarrix::Urn> : qsa::quarrix::UrnHash {};
template <>
struct std::hash<qsa::quarrix::DatasetUrn> : qsa::quarrix::UrnHash {};
template <>
struct std::hash<qsa::quarrix::QueryUrn> : qsa::quarrix::UrnHash {};
