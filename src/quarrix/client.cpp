/*
 * Connects the metadata client to its server. A Transport is built once from ClientSettings and
 * shared by Entities and Graph through a shared_ptr. It validates the base URL, registers the
 * token as a secret for its lifetime, and turns each call into one JSON POST to the GraphQL
 * endpoint. Transport::post checks the HTTP status, the JSON shape and the GraphQL errors list
 * before handing back only the answer's data, so a failure surfaces as ServiceError or
 * GraphQLError. Entities and Graph read typed records out of that data and map column type names
 * onto the chosen Models edition.
 */
#include "quarrix/client.h"

#include <cctype>
#include <cmath>
#include <utility>

#include "common/env.h"
#include "common/log.h"
#include "common/secrets.h"
#include "common/text.h"
#include "quarrix/graphql_documents.h"

namespace qsa::quarrix {
namespace {

using nlohmann::json;

// The service name passed to the HTTP layer and stored in every ServiceError raised in this file.
constexpr std::string_view kService = "quarrix";
// The most characters of a response body or error message quoted into an exception text, so one
// large answer cannot swell the message.
constexpr std::size_t kExcerpt = 300;

// Returns the URL with trailing slashes removed, or throws InvalidArgument. Whitespace, control
// characters, '?' and '#' are rejected anywhere, so endpoint_ can be built by plain concatenation.
std::string validated_base_url(std::string url) {
  if (url.empty()) throw InvalidArgument("quarrix: the server URL (QUARRIX_SERVER_URL) is not set");
  std::size_t host_start = 0;
  if (url.starts_with("http://")) {
    host_start = 7;
  } else if (url.starts_with("https://")) {
    host_start = 8;
  }
  std::size_t host_end = url.find('/', host_start);
  // host_start stays 0 without a known scheme, which alone rules the URL out. When a '/' directly
  // follows the scheme, find returns host_start itself and the empty host is refused. A bare
  // scheme fails host_start < size.
  bool has_host = host_start > 0 && host_end != host_start && host_start < url.size();
  bool has_blank = false;
  for (unsigned char c : url) has_blank = has_blank || std::isspace(c) || std::iscntrl(c);
  if (!has_host || has_blank || url.find_first_of("?#") != std::string::npos) {
    // The URL in the message passes through origin_of and is cut to 200 characters.
    throw InvalidArgument("quarrix: the server URL \"" + excerpt(http::origin_of(url), 200) +
                          "\" is not an http:// or https:// URL of a host");
  }
  while (url.size() > host_start && url.back() == '/') url.pop_back();
  return url;
}

// The first keyword of a document, skipping blanks, commas and comments.
std::string_view first_keyword(std::string_view document) {
  std::size_t i = 0;
  while (i < document.size()) {
    char c = document[i];
    // A '#' comment runs to the end of its line; the newline is then skipped as a blank.
    if (c == '#') {
      while (i < document.size() && document[i] != '\n') ++i;
    } else if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
      ++i;
    } else {
      break;
    }
  }
  // A document starting with '{' (the query shorthand) yields an empty keyword, which
  // execute_graphql treats as a read.
  std::size_t start = i;
  while (i < document.size() &&
         (std::isalnum(static_cast<unsigned char>(document[i])) || document[i] == '_')) {
    ++i;
  }
  return document.substr(start, i - start);
}

// Used when a field of an otherwise successful answer has the wrong shape; the status is 200
// because the HTTP exchange itself succeeded.
[[noreturn]] void unexpected(const std::string& what) {
  throw ServiceError(std::string(kService), 200, "quarrix: unexpected answer: " + what);
}

// Returns null for a non-object parent, a missing key or an explicit JSON null, so callers treat
// null and absent alike.
const json* member(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

// Absent or null gives nullopt; any other non-string value throws via unexpected rather than being
// converted.
std::optional<std::string> optional_text(const json& object, const char* key) {
  const json* value = member(object, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) unexpected(std::string("\"") + key + "\" is not a text");
  return value->get<std::string>();
}

// Like optional_text, except that absence or null is also an error.
std::string required_text(const json& object, const char* key) {
  auto value = optional_text(object, key);
  if (!value) unexpected(std::string("\"") + key + "\" is missing");
  return *value;
}

// Maps the type name the server sends for a field onto the class of the given edition by
// pointer-to-member, so one table serves both editions. "STRUCT" maps to RecordTypeClass. An
// unlisted name gives null, which Entities::get reports as an unexpected answer.
const SchemaClass* type_class(const Models& models, const std::string& type) {
  static const std::pair<const char*, const SchemaClass * Models::*> kTypes[] = {
      {"BOOLEAN", &Models::BooleanTypeClass}, {"FIXED", &Models::FixedTypeClass},
      {"STRING", &Models::StringTypeClass},   {"BYTES", &Models::BytesTypeClass},
      {"NUMBER", &Models::NumberTypeClass},   {"DATE", &Models::DateTypeClass},
      {"TIME", &Models::TimeTypeClass},       {"ENUM", &Models::EnumTypeClass},
      {"NULL", &Models::NullTypeClass},       {"MAP", &Models::MapTypeClass},
      {"ARRAY", &Models::ArrayTypeClass},     {"UNION", &Models::UnionTypeClass},
      {"STRUCT", &Models::RecordTypeClass},
  };
  for (const auto& [name, cls] : kTypes) {
    if (type == name) return models.*cls;
  }
  return nullptr;
}

// Walks the class and its parents comparing names rather than pointers, so the open class and a
// class derived from one of that name both pass; a null class gives false.
bool names_usage_features(const SchemaClass* cls) {
  for (; cls != nullptr; cls = cls->parent) {
    if (std::string_view(cls->name) == "UsageFeaturesClass") return true;
  }
  return false;
}

}  // namespace

// Holds everything one request needs. It is const after construction and shared read-only by
// Entities and Graph, and post keeps no state between calls.
class Transport {
 public:
  // Members are initialised in declaration order, and each initialiser reads an earlier one
  // (base_url_ from settings_, endpoint_ and origin_ from base_url_), so the field order at the
  // end of the class must not change. If URL validation or load_models() throws, the token is
  // never registered and the destructor does not run, so add and remove stay paired.
  explicit Transport(ClientSettings settings)
      : settings_(std::move(settings)),
        base_url_(validated_base_url(settings_.server_url)),
        endpoint_(base_url_ + "/api/graphql"),
        origin_(http::origin_of(base_url_)),
        models_(settings_.models != nullptr ? settings_.models : &load_models()) {
    // A server that echoes the request back must not carry the token into an error or a log.
    secrets::add(settings_.token);
  }
  // Unregisters the token that the constructor added.
  ~Transport() { secrets::remove(settings_.token); }
  // Copying is deleted because each copy would remove the same token again when destroyed.
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  const std::string& base_url() const { return base_url_; }
  const Models& models() const { return *models_; }

  // The `data` of the answer to one document. Throws ServiceError / GraphQLError.
  // Variables are sent with their keys in the order they hold: a `json` gives them sorted.
  json post(std::string_view document, const nlohmann::ordered_json& variables, bool retry) const {
    // Content-Type and Accept are both JSON; the bearer header is added only for a non-empty
    // token.
    http::Request request;
    request.method = "POST";
    request.url = endpoint_;
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    if (!settings_.token.empty()) {
      request.headers.emplace_back("Authorization", "Bearer " + settings_.token);
    }
    // The body holds "query" then "variables", with the variables' keys in the order the
    // ordered_json keeps them.
    request.body = nlohmann::ordered_json{{"query", document}, {"variables", variables}}.dump();
    request.timeout = settings_.timeout;
    // Logs the origin plus the path, never the headers that carry the token.
    log::debug("quarrix: POST {}/api/graphql", origin_);

    http::Response response;
    // Reads pass retry=true and use the settings' retry policy. Mutations are sent once, so a
    // write is not repeated by a retry.
    if (retry) {
      response = http::perform_with_retries(request, kService, settings_.retry);
    } else {
      response = http::perform(request, kService);
    }
    // Any status from 400 up is a ServiceError with that status and a 300-character excerpt of the
    // body; the whole body is kept in the exception.
    if (response.status >= 400) {
      throw ServiceError(std::string(kService), response.status,
                         "quarrix: request to " + origin_ + " failed: HTTP " +
                             std::to_string(response.status) + ": " +
                             excerpt(response.body, kExcerpt),
                         response.body);
    }
    // Parsing with exceptions off returns a discarded value for invalid JSON instead of throwing,
    // so bad JSON and a non-object answer get the same ServiceError.
    json answer = json::parse(response.body, nullptr, false);
    if (answer.is_discarded() || !answer.is_object()) {
      throw ServiceError(std::string(kService), response.status,
                         "quarrix: the answer of " + origin_ +
                             " is not a JSON object: " + excerpt(response.body, kExcerpt),
                         response.body);
    }
    // An empty errors array counts as no errors. A non-empty array, or any other non-null value,
    // throws even when data is also present.
    if (const json* errors = member(answer, "errors");
        errors != nullptr && !(errors->is_array() && errors->empty())) {
      throw_graphql_errors(*errors, response);
    }
    // A missing or null data with no errors is still a failure.
    const json* data = member(answer, "data");
    if (data == nullptr) {
      throw ServiceError(std::string(kService), response.status,
                         "quarrix: the answer of " + origin_ + " has no data", response.body);
    }
    return *data;
  }

 private:
  // Each message is cut to 300 characters and passed through secrets::mask, so a server that
  // echoes the token cannot place it in the exception. An entry without a string message is dumped
  // whole as JSON instead. A non-array errors value is treated as one error.
  [[noreturn]] void throw_graphql_errors(const json& errors, const http::Response& response) const {
    std::vector<std::string> messages;
    auto add = [&](const json& error) {
      const json* message = member(error, "message");
      if (message != nullptr && message->is_string()) {
        messages.push_back(secrets::mask(excerpt(message->get<std::string>(), kExcerpt)));
      } else {
        messages.push_back(secrets::mask(excerpt(error.dump(), kExcerpt)));
      }
    };
    if (errors.is_array()) {
      for (const auto& error : errors) add(error);
    } else {
      add(errors);
    }
    // For example, messages "a" and "b" give "quarrix: GraphQL errors: a; b".
    std::string text = "quarrix: GraphQL errors: ";
    for (std::size_t i = 0; i < messages.size(); ++i) {
      if (i > 0) text += "; ";
      text += messages[i];
    }
    throw GraphQLError(std::move(messages), text, response.body);
  }

  ClientSettings settings_;
  std::string base_url_;
  std::string endpoint_;
  std::string origin_;
  // Not owned; points at a Models that lives for the process, either the one from the settings or
  // the one from load_models().
  const Models* models_;
};

Entities::Entities(std::shared_ptr<const Transport> transport) : transport_(std::move(transport)) {}

// Sends the URN text as the only variable, so the sorted key order of json does not matter. A null
// or absent dataset is a LookupError; name, description and schema are each optional.
Dataset Entities::get(const DatasetUrn& urn) const {
  json data = transport_->post(graphql::kGetDataset, json{{"urn", urn.to_string()}}, true);
  const json* dataset = member(data, "dataset");
  if (dataset == nullptr) {
    throw LookupError("quarrix: dataset \"" + escape_controls(urn.to_string()) + "\" not found");
  }
  Dataset result{urn, std::nullopt, std::nullopt, std::nullopt, {}};
  if (const json* properties = member(*dataset, "properties")) {
    result.qualified_name = optional_text(*properties, "qualifiedName");
    result.display_name = optional_text(*properties, "name");
    result.description = optional_text(*properties, "description");
  }
  // No schemaMetadata, or no fields within it, leaves the schema empty rather than failing.
  const json* metadata = member(*dataset, "schemaMetadata");
  const json* fields = metadata != nullptr ? member(*metadata, "fields") : nullptr;
  if (fields == nullptr) return result;
  if (!fields->is_array()) unexpected("\"fields\" is not a list");
  // Fields keep the server's order. fieldPath and type are required, so one malformed field fails
  // the whole call.
  for (const json& field : *fields) {
    SchemaField out;
    out.field_path = required_text(field, "fieldPath");
    out.native_type = optional_text(field, "nativeDataType");
    out.description = optional_text(field, "description");
    std::string type = required_text(field, "type");
    out.mapped_type.type.schema_class = type_class(transport_->models(), type);
    if (out.mapped_type.type.schema_class == nullptr) {
      unexpected("field \"" + excerpt(out.field_path, 200) + "\" has the unknown type \"" +
                 excerpt(type, 50) + "\"");
    }
    // The record repeats the path and native type so that base_schema_field() is complete on its
    // own.
    out.record.fieldPath = out.field_path;
    out.record.nativeDataType = out.native_type;
    // An absent or null isPartOfKey leaves the record's value as nullopt.
    if (const json* key = member(field, "isPartOfKey")) {
      if (!key->is_boolean()) unexpected("\"isPartOfKey\" is not a boolean");
      out.record.isPartOfKey = key->get<bool>();
    }
    result.schema.push_back(std::move(out));
  }
  return result;
}

Graph::Graph(std::shared_ptr<const Transport> transport) : transport_(std::move(transport)) {}

// Converting a json to ordered_json keeps json's sorted key order, so this overload sends the
// variables alphabetically.
json Graph::execute_graphql(const std::string& query, const json& variables) const {
  return execute_graphql(query, nlohmann::ordered_json(variables));
}

json Graph::execute_graphql(const std::string& query,
                            const nlohmann::ordered_json& variables) const {
  // Only a document whose first keyword is exactly "mutation" is sent without retries; a query, a
  // subscription or a shorthand document is retried.
  bool read = first_keyword(query) != "mutation";
  return transport_->post(query, variables, read);
}

EntityAspects Graph::get_entity_semityped(std::string_view urn) const {
  json data = transport_->post(graphql::kGetQueryEntity, json{{"urn", urn}}, true);
  EntityAspects aspects;
  const json* entity = member(data, "entity");
  // A missing entity returns every aspect absent rather than throwing.
  if (entity == nullptr) return aspects;
  const json* properties = member(*entity, "properties");
  const json* statement = properties != nullptr ? member(*properties, "statement") : nullptr;
  // A statement present without a string value throws through required_text.
  if (statement != nullptr) {
    aspects.queryProperties = QueryProperties{QueryStatement{required_text(*statement, "value")}};
  }
  // The platform instance is read only when a platform is present, so an instance without a
  // platform is ignored.
  if (const json* platform = member(*entity, "platform")) {
    DataPlatformInstance instance{required_text(*platform, "urn"), std::nullopt};
    if (const json* platform_instance = member(*entity, "dataPlatformInstance")) {
      instance.instance = required_text(*platform_instance, "urn");
    }
    aspects.dataPlatformInstance = std::move(instance);
  }
  return aspects;
}

std::optional<UsageFeatures> Graph::get_aspect(std::string_view urn,
                                               const SchemaClass* aspect_class) const {
  // The class is checked before any request is sent.
  if (!names_usage_features(aspect_class)) {
    throw InvalidArgument(std::string("quarrix: get_aspect reads UsageFeaturesClass only, not ") +
                          (aspect_class != nullptr ? aspect_class->name : "a null class"));
  }
  json data = transport_->post(graphql::kGetUsageFeatures, json{{"urn", urn}}, true);
  const json* dataset = member(data, "dataset");
  const json* summary = dataset != nullptr ? member(*dataset, "statsSummary") : nullptr;
  // No dataset or no statsSummary gives nullopt. A summary without the percentile gives a value
  // whose percentile is nullopt.
  if (summary == nullptr) return std::nullopt;
  UsageFeatures features;
  // The result carries the class the caller asked for, so an is_instance test against that
  // edition's class succeeds.
  features.schema_class = aspect_class;
  if (const json* value = member(*summary, "queryCountPercentileLast30Days")) {
    if (!value->is_number() || !std::isfinite(value->get<double>())) {
      unexpected("\"queryCountPercentileLast30Days\" is not a number");
    }
    features.queryCountPercentileLast30Days = value->get<double>();
  }
  return features;
}

// Forwards to the SQL lineage module; no request reaches the server.
LineageResult Graph::parse_sql_lineage(const std::string& sql, const std::string& platform,
                                       const std::optional<std::string>& platform_instance,
                                       const std::optional<std::string>& default_db,
                                       const std::optional<std::string>& default_schema) const {
  return sql_lineage::parse_sql_lineage(sql, platform, platform_instance, default_db,
                                        default_schema);
}

// transport_ is declared before entities_ and graph_, so it exists when they copy the pointer; all
// three share one Transport.
QuarrixClient::QuarrixClient(ClientSettings settings)
    : transport_(std::make_shared<const Transport>(std::move(settings))),
      entities_(transport_),
      graph_(transport_) {}

// Only the address of models is stored, so the referenced Models must outlive the client.
QuarrixClient QuarrixClient::from_env(const Models& models) {
  ClientSettings settings;
  settings.models = &models;
  // A missing QUARRIX_SERVER_URL becomes an empty string, which the Transport constructor rejects.
  settings.server_url = env::get("QUARRIX_SERVER_URL").value_or("");
  settings.token = env::get("QUARRIX_TOKEN").value_or("");
  // An unset or empty timeout keeps the 30000 ms default.
  if (auto timeout = env::get("QUARRIX_TIMEOUT_SECONDS"); timeout && !timeout->empty()) {
    double seconds = 0;
    std::size_t used = 0;
    try {
      seconds = std::stod(*timeout, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    // used differs from the length when text trails the number: "30s" parses 2 of its 3
    // characters. A failed parse sets used to 0, which also fails because the text is non-empty.
    // Accepted values lie in (0, 86400] seconds.
    if (used != timeout->size() || !std::isfinite(seconds) || seconds <= 0 || seconds > 86400) {
      throw InvalidArgument("quarrix: QUARRIX_TIMEOUT_SECONDS \"" + excerpt(*timeout, 50) +
                            "\" is not a number of seconds between 0 and 86400");
    }
    // Seconds round up to whole milliseconds: 1.5 gives 1500 ms and 0.0004 gives 1 ms, so a
    // positive timeout never becomes zero.
    settings.timeout = std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000)));
  }
  return QuarrixClient(std::move(settings));
}

const std::string& QuarrixClient::server_url() const { return transport_->base_url(); }

}  // namespace qsa::quarrix
