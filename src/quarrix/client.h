#pragma once

// The metadata platform client: dataset, aspect and query reads and GraphQL execution against
// the platform's server (one POST of {"query", "variables"} to <base>/api/graphql per call).

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "http/http.h"
#include "quarrix/models.h"
#include "quarrix/ordered_set.h"
#include "quarrix/urn.h"
#include "sql_lineage/sql_lineage.h"

namespace qsa::quarrix {

using JoinInfo = qsa::sql_lineage::JoinInfo;
using LineageResult = qsa::sql_lineage::LineageResult;

// The answer carried a non-empty `errors` list. The message joins the errors' messages.
class GraphQLError : public ServiceError {
 public:
  GraphQLError(std::vector<std::string> messages, const std::string& message, std::string body)
      : ServiceError("quarrix", 200, message, std::move(body)), messages_(std::move(messages)) {}
  const char* kind() const noexcept override { return "GraphQLError"; }
  // The errors' messages, in the answer's order.
  const std::vector<std::string>& messages() const noexcept { return messages_; }

 private:
  std::vector<std::string> messages_;
};

// The underlying schema record of a field.
struct SchemaFieldRecord {
  std::string fieldPath;
  std::optional<std::string> nativeDataType;
  // Null when the catalogue does not say.
  std::optional<bool> isPartOfKey;
};

struct SchemaFieldDataType {
  // A value of one of the column type classes.
  SchemaObject type;
};

struct SchemaField {
  std::string field_path;
  std::optional<std::string> native_type;
  std::optional<std::string> description;
  SchemaFieldDataType mapped_type;
  SchemaFieldRecord record;

  // The field's underlying schema record.
  const SchemaFieldRecord& base_schema_field() const { return record; }
};

struct Dataset {
  DatasetUrn urn;
  std::optional<std::string> qualified_name;
  std::optional<std::string> display_name;
  std::optional<std::string> description;
  // The schema fields in catalogue order.
  std::vector<SchemaField> schema;
};

// The usage-features aspect; `schema_class` is the class it was asked for.
struct UsageFeatures : SchemaObject {
  std::optional<double> queryCountPercentileLast30Days;
};

struct QueryStatement {
  std::string value;
};

struct QueryProperties {
  QueryStatement statement;
};

struct DataPlatformInstance {
  // A data platform URN text.
  std::string platform;
  // A data platform instance URN text, or null.
  std::optional<std::string> instance;
};

// An entity's aspects by name; each is absent when the catalogue has none.
struct EntityAspects {
  std::optional<QueryProperties> queryProperties;
  std::optional<DataPlatformInstance> dataPlatformInstance;
};

struct ClientSettings {
  // Base URL of the metadata server, http:// or https://.
  std::string server_url;
  // Sent as "Authorization: Bearer <token>" when not empty. Registered as a secret
  // (common/secrets.h) while the client lives, so it is never logged or shown.
  std::string token;
  // Time limit of one request.
  std::chrono::milliseconds timeout{30000};
  // The schema classes that answers are made of; null means load_models().
  const Models* models = nullptr;
  // Retries of reads (transport failures, 429, 502-504).
  http::RetryPolicy retry;
};

class Transport;

class Entities {
 public:
  explicit Entities(std::shared_ptr<const Transport> transport);
  // The dataset with its schema. Throws LookupError when the catalogue has no such dataset, and
  // ServiceError (GraphQLError) when the request fails.
  Dataset get(const DatasetUrn& urn) const;

 private:
  std::shared_ptr<const Transport> transport_;
};

class Graph {
 public:
  explicit Graph(std::shared_ptr<const Transport> transport);
  // Runs a GraphQL document and returns the answer's `data`. Reads are retried; a document
  // whose first operation is a mutation is not. Throws ServiceError (GraphQLError for an answer
  // with errors).
  nlohmann::json execute_graphql(const std::string& query,
                                 const nlohmann::json& variables = nlohmann::json::object()) const;
  // As above, with the variables' keys sent in the order that `variables` holds them.
  nlohmann::json execute_graphql(const std::string& query,
                                 const nlohmann::ordered_json& variables) const;
  // The aspects of the entity `urn` (all absent when the catalogue does not know it). Throws
  // ServiceError.
  EntityAspects get_entity_semityped(std::string_view urn) const;
  // The aspect of class `aspect_class` (a usage-features class) of the dataset `urn`, or null
  // when the catalogue has none. Throws InvalidArgument for another class, ServiceError when
  // the request fails.
  std::optional<UsageFeatures> get_aspect(std::string_view urn,
                                          const SchemaClass* aspect_class) const;
  // The joins of one SQL statement, from the SQL join extractor. Never throws on any SQL text.
  LineageResult parse_sql_lineage(const std::string& sql, const std::string& platform,
                                  const std::optional<std::string>& platform_instance,
                                  const std::optional<std::string>& default_db,
                                  const std::optional<std::string>& default_schema) const;

 private:
  std::shared_ptr<const Transport> transport_;
};

// One client serves the process; its calls may run on several threads at once.
class QuarrixClient {
 public:
  // Throws InvalidArgument when the server URL is missing or not an http(s) URL, and what
  // load_models() throws when `settings.models` is null.
  explicit QuarrixClient(ClientSettings settings);
  // Settings from QUARRIX_SERVER_URL (required), QUARRIX_TOKEN and QUARRIX_TIMEOUT_SECONDS
  // (default 30), answering with `models`: the schema classes the process chose once, so that the
  // classes the client makes are the ones its caller tests against. Throws InvalidArgument for a
  // missing or malformed value.
  static QuarrixClient from_env(const Models& models);

  // Entity reads.
  const Entities& entities() const { return entities_; }
  // GraphQL execution, aspect reads and SQL lineage.
  const Graph& graph() const { return graph_; }
  // The server's base URL, without a trailing "/".
  const std::string& server_url() const;

 private:
  std::shared_ptr<const Transport> transport_;
  Entities entities_;
  Graph graph_;
};

}  // namespace qsa::quarrix
