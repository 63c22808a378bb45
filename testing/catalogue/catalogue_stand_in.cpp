/*
 * Validates a JSON catalogue of datasets and queries, then serves it over HTTP as a GraphQL
 * endpoint for tests. CatalogueFixture::from_json checks keys, types, URNs and duplicates up
 * front, so later resolving can call at() and parse URNs without further checks. The POST handler
 * records each request, applies any configured fault, and otherwise hands the body to answer().
 * answer() parses the GraphQL request, resolves each root field through Resolver, checks its
 * selection against a fully populated template and projects the result. The recorded requests, the
 * fault, the fixture and the stopping flag are all guarded by mutex_.
 */
#include "catalogue/catalogue_stand_in.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "catalogue/graphql.h"
#include "quarrix/urn.h"

namespace qsa::testing {
namespace {

using nlohmann::json;
using qsa::quarrix::DataPlatformInstanceUrn;
using qsa::quarrix::DataPlatformUrn;
using qsa::quarrix::DatasetUrn;
using qsa::quarrix::QueryUrn;

// Declared noreturn so validation helpers need no return after calling it.
[[noreturn]] void bad_fixture(const std::string& what) {
  throw std::runtime_error("catalogue fixture: " + what);
}

// Rejects non-objects and any key outside `allowed`; it does not require any key, so presence is
// checked separately.
void check_keys(const json& object, const std::set<std::string>& allowed, const std::string& at) {
  if (!object.is_object()) bad_fixture(at + " is not an object");
  for (const auto& [key, value] : object.items()) {
    if (!allowed.count(key)) bad_fixture(at + " has the unknown key \"" + key + "\"");
  }
}

// A null value counts as absent: absent is an error only when required, while a present non-null
// value must be a string.
void check_text(const json& object, const char* key, bool required, const std::string& at) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) {
    if (required) bad_fixture(at + " has no \"" + key + "\"");
    return;
  }
  if (!it->is_string()) bad_fixture(at + "'s \"" + key + "\" is not a text");
}

// Any std::exception, from the URN parser or from at() or get() on a missing or non-string value,
// becomes a fixture error prefixed with `at`.
template <typename Parse>
void check_urn(const json& object, const char* key, const std::string& at, Parse parse) {
  try {
    parse(object.at(key).get<std::string>());
  } catch (const std::exception& e) {
    bad_fixture(at + ": " + e.what());
  }
}

// Returns a copy, with a missing key treated like an explicit null.
json value_or_null(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? json(nullptr) : *it;
}

// The name comes from parsing the URN, so a malformed URN throws here; callers pass URNs that
// validation already parsed.
json platform_object(const std::string& urn) {
  return {{"__typename", "DataPlatform"},
          {"urn", urn},
          {"type", "DATA_PLATFORM"},
          {"name", DataPlatformUrn::from_string(urn).platform_name()}};
}

json error_answer(const std::string& message) {
  return {{"errors", json::array({json{{"message", message}}})}, {"data", nullptr}};
}

// Checks one query of a fixture, `at` naming it, and records its URN in `query_urns`.
void check_query(const json& query, const std::string& at, std::set<std::string>& query_urns) {
  // Keys are checked before values so that a misspelt key fails by name rather than as a missing
  // value.
  check_keys(query,
             {"urn", "statement", "platform", "instance", "source", "runsPercentileLast30days",
              "subjects", "comment"},
             at);
  check_text(query, "urn", true, at);
  check_urn(query, "urn", at, [](const std::string& u) { QueryUrn::from_string(u); });
  // Insertion reports false for a URN already in the set, which is how repeats are caught across
  // all queries of one fixture.
  if (!query_urns.insert(query.at("urn").get<std::string>()).second) {
    bad_fixture(at + " repeats its URN");
  }
  check_text(query, "statement", false, at);
  check_text(query, "platform", false, at);
  check_text(query, "instance", false, at);
  check_text(query, "source", false, at);
  // Optional URNs are parsed only when present and not null; check_text above has already made
  // sure they are strings.
  if (!value_or_null(query, "platform").is_null()) {
    check_urn(query, "platform", at, [](const std::string& u) { DataPlatformUrn::from_string(u); });
  }
  if (!value_or_null(query, "instance").is_null()) {
    check_urn(query, "instance", at,
              [](const std::string& u) { DataPlatformInstanceUrn::from_string(u); });
  }
  // When the key is present its value must be a number.
  if (auto runs = query.find("runsPercentileLast30days");
      runs != query.end() && !runs->is_number()) {
    bad_fixture(at + "'s runsPercentileLast30days is not a number");
  }
  const json subjects = value_or_null(query, "subjects");
  // An absent subjects key reads as null and so fails here: every query needs a list, possibly
  // empty.
  if (!subjects.is_array()) bad_fixture(at + " has no list of subjects");
  for (const json& subject : subjects) {
    check_keys(subject, {"dataset", "field"}, at + " subject");
    check_text(subject, "dataset", true, at + " subject");
    check_text(subject, "field", false, at + " subject");
    // The subject's dataset must be a valid URN but need not name a fixture dataset;
    // dataset_object answers for an unknown one from its URN alone.
    check_urn(subject, "dataset", at, [](const std::string& u) { DatasetUrn::from_string(u); });
  }
}

// Turns the fixture into the server's objects; each object carries its type in "__typename".
struct Resolver {
  // Held by reference, so a Resolver must not outlive the fixture; answer() builds one under the
  // lock for each root field.
  const CatalogueFixture& catalogue;

  // Each method returns plain JSON carrying "__typename" for graphql::project to select from; an
  // unknown URN yields null or an empty listing, never an exception.
  json resolve_root(const std::string& field, const json& arguments) const;
  json list_queries(const json& input) const;
  json dataset_object(const std::string& urn) const;
  json query_object(const json& query) const;
};

}  // namespace

CatalogueFixture CatalogueFixture::from_json(const json& fixture) {
  check_keys(fixture, {"datasets", "queries", "comment"}, "the fixture");
  CatalogueFixture out;
  if (fixture.contains("datasets")) out.datasets = fixture.at("datasets");
  if (fixture.contains("queries")) out.queries = fixture.at("queries");
  // Whatever "datasets" and "queries" hold after the copy must be arrays.
  if (!out.datasets.is_array() || !out.queries.is_array())
    bad_fixture("datasets and queries are lists");

  // Unique URNs keep lookups consistent: resolve_root returns the first match while dataset_object
  // keeps the last.
  std::set<std::string> dataset_urns;
  for (std::size_t i = 0; i < out.datasets.size(); ++i) {
    const json& dataset = out.datasets[i];
    std::string at = "dataset " + std::to_string(i);
    check_keys(dataset, {"urn", "properties", "fields", "usage"}, at);
    check_text(dataset, "urn", true, at);
    check_urn(dataset, "urn", at, [](const std::string& u) { DatasetUrn::from_string(u); });
    if (!dataset_urns.insert(dataset.at("urn").get<std::string>()).second) {
      bad_fixture(at + " repeats its URN");
    }
    // Properties may be absent or null; when present only the three text keys are allowed.
    if (auto p = dataset.find("properties"); p != dataset.end() && !p->is_null()) {
      check_keys(*p, {"name", "qualifiedName", "description"}, at + " properties");
      for (const char* key : {"name", "qualifiedName", "description"}) {
        check_text(*p, key, false, at + " properties");
      }
    }
    if (auto fields = dataset.find("fields"); fields != dataset.end()) {
      if (!fields->is_array()) bad_fixture(at + "'s fields is not a list");
      for (const json& field : *fields) {
        std::string field_at = at + " field";
        check_keys(field, {"fieldPath", "nativeDataType", "type", "description", "isPartOfKey"},
                   field_at);
        // fieldPath and type are required because dataset_object reads them with at().
        check_text(field, "fieldPath", true, field_at);
        check_text(field, "type", true, field_at);
        check_text(field, "nativeDataType", false, field_at);
        check_text(field, "description", false, field_at);
        // isPartOfKey may be absent, null or a boolean.
        if (auto key = field.find("isPartOfKey");
            key != field.end() && !key->is_null() && !key->is_boolean()) {
          bad_fixture(field_at + "'s isPartOfKey is not a boolean");
        }
      }
    }
    if (auto usage = dataset.find("usage"); usage != dataset.end()) {
      // A usage value that is not an object fails in check_keys; the value of its one key is not
      // type-checked.
      check_keys(*usage, {"queryCountPercentileLast30Days"}, at + " usage");
    }
  }

  std::set<std::string> query_urns;
  for (std::size_t i = 0; i < out.queries.size(); ++i) {
    check_query(out.queries[i], "query " + std::to_string(i), query_urns);
  }
  return out;
}

// Rebuilds the set from the queries already held so a repeat of any of them is rejected, and names
// the query by the index it will take. Validation comes before push_back, so a rejected query
// leaves the list unchanged.
void CatalogueFixture::add_query(const json& query) {
  std::set<std::string> query_urns;
  for (const json& known : queries) query_urns.insert(known.at("urn").get<std::string>());
  check_query(query, "query " + std::to_string(queries.size()), query_urns);
  queries.push_back(query);
}

CatalogueFixture CatalogueFixture::load(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("catalogue fixture: cannot read " + path);
  std::stringstream text;
  text << in.rdbuf();
  // Parsing with exceptions off returns a discarded value on bad JSON, which becomes the error
  // below.
  json fixture = json::parse(text.str(), nullptr, false);
  if (fixture.is_discarded())
    throw std::runtime_error("catalogue fixture: " + path + " is not JSON");
  return from_json(fixture);
}

CatalogueStandIn::CatalogueStandIn(CatalogueFixture fixture) : fixture_(std::move(fixture)) {
  // The handler captures this, so the server must stop before the object goes away; the destructor
  // calls stop() first.
  server_.server().Post("/api/graphql", [this](const httplib::Request& req,
                                               httplib::Response& res) {
    std::optional<Fault> fault;
    {
      std::unique_lock lock(mutex_);
      requests_.push_back({req.method, req.path, req.get_header_value("Authorization"), req.body});
      // The fault is copied under the lock. A count above zero is used up one request at a time,
      // so count 2 faults two requests and then clears; any other count leaves the fault until it
      // is cleared.
      if (fault_) {
        fault = fault_;
        if (fault_->count > 0 && --fault_->count == 0) fault_.reset();
      }
      // Waiting on the condition variable releases the lock during the delay and ends early once
      // stop() sets stopping_, so shutdown is not held up by a long delay. The request is recorded
      // even when it is faulted.
      if (fault && fault->delay.count() > 0) {
        stopping_cv_.wait_for(lock, fault->delay, [this] { return stopping_; });
      }
    }
    // Fault effects are tried in order (HTTP status, then truncated JSON, then GraphQL errors),
    // and only the first that applies is sent.
    if (fault && fault->status != 0) {
      res.status = fault->status;
      res.set_content(fault->body, "text/plain");
      return;
    }
    if (fault && fault->malformed_json) {
      // Deliberately cut-off JSON with the default status, to test a client's parse failure.
      res.set_content("{\"data\": {\"dataset\": ", "application/json");
      return;
    }
    if (fault && !fault->graphql_errors.empty()) {
      json errors = json::array();
      for (const auto& message : fault->graphql_errors) errors.push_back({{"message", message}});
      res.set_content(json{{"errors", errors}, {"data", nullptr}}.dump(), "application/json");
      return;
    }
    json body = json::parse(req.body, nullptr, false);
    // A body that is not a JSON object with a string "query" gets status 400 and a GraphQL-shaped
    // error.
    if (body.is_discarded() || !body.is_object() || !body.contains("query") ||
        !body["query"].is_string()) {
      res.status = 400;
      res.set_content(error_answer("the request body is not a JSON object with a \"query\"").dump(),
                      "application/json");
      return;
    }
    // The lock is no longer held here, so answer() can take it without deadlock.
    res.set_content(answer(body).dump(), "application/json");
  });
}

CatalogueStandIn::~CatalogueStandIn() { stop(); }

void CatalogueStandIn::start(int port) {
  {
    std::lock_guard lock(mutex_);
    // Clears the flag so delays after a restart wait their full length.
    stopping_ = false;
  }
  server_.start(port);
}

void CatalogueStandIn::stop() {
  {
    std::lock_guard lock(mutex_);
    // The flag is set under the lock before notifying, so a waiter that wakes sees it through its
    // predicate and does not sleep again.
    stopping_ = true;
  }
  stopping_cv_.notify_all();
  // Stopping the server after waking delayed handlers lets them finish instead of holding up the
  // stop.
  server_.stop();
}

void CatalogueStandIn::set_fault(Fault fault) {
  std::lock_guard lock(mutex_);
  // A count of zero clears any fault instead of installing one that would never fire.
  if (fault.count == 0) {
    fault_.reset();
  } else {
    fault_ = std::move(fault);
  }
}

void CatalogueStandIn::clear_fault() {
  std::lock_guard lock(mutex_);
  fault_.reset();
}

void CatalogueStandIn::set_fixture(CatalogueFixture fixture) {
  // answer() resolves under the same lock, so each request sees either the old fixture or the new
  // one, never a mix.
  std::lock_guard lock(mutex_);
  fixture_ = std::move(fixture);
}

std::size_t CatalogueStandIn::request_count() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

std::vector<CatalogueStandIn::RecordedRequest> CatalogueStandIn::requests() const {
  std::lock_guard lock(mutex_);
  // Returns a copy taken under the lock, so callers can read it while requests keep arriving.
  return requests_;
}

void CatalogueStandIn::clear_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

namespace {

// A catalogue in which every field has a value, so that a selection is checked in full even
// where the real answer is null.
const CatalogueFixture& template_fixture() {
  // Built and validated once; every optional value is filled in so projecting a selection over it
  // reaches every field the selection names.
  static const CatalogueFixture fixture = CatalogueFixture::from_json(json::parse(R"json({
    "datasets": [{
      "urn": "urn:quarrix:dataset:(urn:quarrix:dataPlatform:p,db.sch.t,PROD)",
      "properties": {"name": "t", "qualifiedName": "db.sch.t", "description": "d"},
      "fields": [{"fieldPath": "f", "nativeDataType": "INT", "type": "NUMBER",
                  "description": "d", "isPartOfKey": true}],
      "usage": {"queryCountPercentileLast30Days": 1}}],
    "queries": [{
      "urn": "urn:quarrix:query:q", "statement": "SELECT 1",
      "platform": "urn:quarrix:dataPlatform:p",
      "instance": "urn:quarrix:dataPlatformInstance:(urn:quarrix:dataPlatform:p,i)",
      "runsPercentileLast30days": 1,
      "subjects": [{"dataset": "urn:quarrix:dataset:(urn:quarrix:dataPlatform:p,db.sch.t,PROD)",
                    "field": "f"}]}]})json"));
  return fixture;
}

// Throws graphql::Error when the root field's selection names what its type does not have.
void check_selection(const graphql::Selection& selection, const graphql::Request& request) {
  const CatalogueFixture& fixture = template_fixture();
  Resolver resolver{fixture};
  std::vector<json> shapes;
  if (selection.name == "dataset") {
    shapes.push_back(resolver.dataset_object(fixture.datasets[0].at("urn")));
  } else if (selection.name == "entity") {
    shapes.push_back(resolver.dataset_object(fixture.datasets[0].at("urn")));
    shapes.push_back(resolver.query_object(fixture.queries[0]));
  } else if (selection.name == "listQueries") {
    shapes.push_back(resolver.list_queries(json::object()));
  }
  // Other root fields add no shapes; resolve_root has already rejected them.
  for (const json& shape : shapes) graphql::project(shape, selection.children, request);
}

}  // namespace

json CatalogueStandIn::answer(const json& body) const {
  try {
    std::optional<std::string> operation_name;
    if (auto it = body.find("operationName"); it != body.end() && it->is_string()) {
      operation_name = it->get<std::string>();
    }
    // Absent or null variables become an empty object; any other non-object is an error.
    json variables = value_or_null(body, "variables");
    if (variables.is_null()) variables = json::object();
    if (!variables.is_object()) return error_answer("\"variables\" is not an object");
    graphql::Request request =
        graphql::parse(body.at("query").get<std::string>(), variables, operation_name);
    // Mutations and subscriptions are refused after parsing, with the operation type named in the
    // message.
    if (request.operation_type != "query") {
      return error_answer("this server answers queries only, not " + request.operation_type + "s");
    }
    // Taken after parsing so that malformed requests do not contend for the lock; it is held while
    // every root field is resolved.
    std::lock_guard lock(mutex_);
    json root = {{"__typename", "Query"}};
    json data = json::object();
    for (const graphql::Selection& selection : request.selections) {
      if (selection.kind != graphql::Selection::Kind::kField) {
        throw graphql::Error("fragments on the root type are not supported by this server");
      }
      // __typename on the root needs no resolving and is answered under its alias.
      if (selection.name == "__typename") {
        data[selection.alias] = "Query";
        continue;
      }
      // Resolving runs before the selection check, so an argument error or unknown root field is
      // reported ahead of a bad subfield.
      json value = Resolver{fixture_}.resolve_root(selection.name, selection.arguments);
      if (selection.has_children) {
        check_selection(selection, request);
        data[selection.alias] = graphql::project(value, selection.children, request);
      } else {
        // Every other root field returns an object, so a root field without subfields is an error.
        throw graphql::Error("Field \"" + selection.name +
                             "\" must have a selection of subfields.");
      }
    }
    return {{"data", data}};
  } catch (const graphql::Error& e) {
    // Only graphql::Error becomes an error answer; other exceptions leave answer().
    return error_answer(e.what());
  }
}

json Resolver::resolve_root(const std::string& field, const json& arguments) const {
  // Rejects any argument other than "urn" and requires "urn" to be a string.
  auto urn_argument = [&]() -> std::string {
    for (const auto& [key, value] : arguments.items()) {
      if (key != "urn")
        throw graphql::Error("Unknown argument \"" + key + "\" on \"" + field + "\".");
    }
    auto it = arguments.find("urn");
    if (it == arguments.end() || !it->is_string()) {
      throw graphql::Error("Field \"" + field + "\" needs the argument \"urn\" of type String!.");
    }
    return it->get<std::string>();
  };
  if (field == "dataset") {
    std::string urn = urn_argument();
    for (const json& dataset : catalogue.datasets) {
      if (dataset.at("urn") == urn) return dataset_object(urn);
    }
    // An unknown dataset URN answers null, not an error.
    return nullptr;
  }
  if (field == "entity") {
    std::string urn = urn_argument();
    // Datasets are searched before queries; URNs of the two kinds cannot collide because they
    // parse as different URN types.
    for (const json& dataset : catalogue.datasets) {
      if (dataset.at("urn") == urn) return dataset_object(urn);
    }
    for (const json& query : catalogue.queries) {
      if (query.at("urn") == urn) return query_object(query);
    }
    return nullptr;
  }
  if (field == "listQueries") {
    for (const auto& [key, value] : arguments.items()) {
      if (key != "input")
        throw graphql::Error("Unknown argument \"" + key + "\" on \"listQueries\".");
    }
    // A missing input reads as null, which parse_listing rejects.
    return list_queries(value_or_null(arguments, "input"));
  }
  throw graphql::Error("Cannot query field \"" + field + "\" on type \"Query\".");
}

json Resolver::dataset_object(const std::string& urn) const {
  const json* found = nullptr;
  for (const json& dataset : catalogue.datasets) {
    if (dataset.at("urn") == urn) found = &dataset;
  }
  // Name and platform come from the URN itself, so an unknown dataset still gets them, with
  // properties, schemaMetadata and statsSummary left null.
  DatasetUrn parsed = DatasetUrn::from_string(urn);
  json object = {{"__typename", "Dataset"},
                 {"urn", urn},
                 {"type", "DATASET"},
                 {"name", parsed.name()},
                 {"platform", platform_object(parsed.get_data_platform_urn().to_string())},
                 {"properties", nullptr},
                 {"schemaMetadata", nullptr},
                 {"statsSummary", nullptr}};
  if (found == nullptr) return object;
  if (json p = value_or_null(*found, "properties"); !p.is_null()) {
    object["properties"] = {{"__typename", "DatasetProperties"},
                            {"name", value_or_null(p, "name")},
                            {"qualifiedName", value_or_null(p, "qualifiedName")},
                            {"description", value_or_null(p, "description")}};
  }
  // schemaMetadata appears only when the fixture lists fields, and each field reports nullable as
  // false.
  if (found->contains("fields")) {
    json fields = json::array();
    for (const json& f : found->at("fields")) {
      fields.push_back({{"__typename", "SchemaField"},
                        {"fieldPath", f.at("fieldPath")},
                        {"nativeDataType", value_or_null(f, "nativeDataType")},
                        {"type", f.at("type")},
                        {"description", value_or_null(f, "description")},
                        {"isPartOfKey", value_or_null(f, "isPartOfKey")},
                        {"nullable", false}});
    }
    object["schemaMetadata"] = {{"__typename", "SchemaMetadata"}, {"fields", fields}};
  }
  if (found->contains("usage")) {
    object["statsSummary"] = {
        {"__typename", "DatasetStatsSummary"},
        {"queryCountPercentileLast30Days",
         value_or_null(found->at("usage"), "queryCountPercentileLast30Days")}};
  }
  return object;
}

json Resolver::query_object(const json& query) const {
  std::string urn = query.at("urn");
  json object = {
      {"__typename", "QueryEntity"}, {"urn", urn},          {"type", "QUERY"},
      {"properties", nullptr},       {"platform", nullptr}, {"dataPlatformInstance", nullptr},
      {"subjects", json::array()}};
  // Properties exist only when a statement is given; source defaults to SYSTEM and the language is
  // always SQL.
  if (json statement = value_or_null(query, "statement"); !statement.is_null()) {
    object["properties"] = {
        {"__typename", "QueryProperties"},
        {"statement",
         {{"__typename", "QueryStatement"}, {"value", statement}, {"language", "SQL"}}},
        {"source", query.value("source", "SYSTEM")},
        {"name", nullptr},
        {"description", nullptr}};
  }
  if (json platform = value_or_null(query, "platform"); !platform.is_null()) {
    object["platform"] = platform_object(platform.get<std::string>());
  }
  // The instance object is built from the parsed URN, so its platform always matches the one
  // inside the instance URN.
  if (json instance = value_or_null(query, "instance"); !instance.is_null()) {
    auto parsed = DataPlatformInstanceUrn::from_string(instance.get<std::string>());
    object["dataPlatformInstance"] = {
        {"__typename", "DataPlatformInstance"},
        {"urn", parsed.to_string()},
        {"instanceId", parsed.instance()},
        {"platform", platform_object(parsed.get_data_platform_urn().to_string())}};
  }
  for (const json& subject : query.at("subjects")) {
    std::string dataset = subject.at("dataset");
    json schema_field = nullptr;
    // A column subject gets a schema-field URN built from its dataset and field: dataset D and
    // field f give "urn:quarrix:schemaField:(D,f)".
    if (json field = value_or_null(subject, "field"); !field.is_null()) {
      schema_field = {
          {"__typename", "SchemaFieldEntity"},
          {"urn", "urn:quarrix:schemaField:(" + dataset + "," + field.get<std::string>() + ")"},
          {"type", "SCHEMA_FIELD"},
          {"fieldPath", field}};
    }
    // Each subject nests a full dataset object, resolved through the fixture like a root dataset.
    object["subjects"].push_back({{"__typename", "QuerySubject"},
                                  {"dataset", dataset_object(dataset)},
                                  {"schemaField", schema_field}});
  }
  return object;
}

namespace {

// A listQueries request, read from its "input" object.
struct QueryListing {
  // Defaults when the input omits start or count.
  int start = 0;
  int count = 20;
  std::optional<std::string> source;
  // Each filter is a list of criteria that must all hold; a query passes when any filter holds.
  std::vector<std::vector<std::set<std::string>>> filters;
  bool sort = false;
  bool descending = false;
};

// Reads listQueries' input; throws graphql::Error for an input it does not support.
QueryListing parse_listing(const json& input) {
  // The input must be an object; absent input arrives as null and fails here.
  if (!input.is_object()) throw graphql::Error("listQueries needs its \"input\" object");
  for (const auto& [key, value] : input.items()) {
    if (key != "start" && key != "count" && key != "source" && key != "sortInput" &&
        key != "orFilters") {
      throw graphql::Error("listQueries: unsupported input field \"" + key + "\"");
    }
  }
  QueryListing request;
  // Null falls back to the default; otherwise an integer from 0 to 10000 is required, which keeps
  // start plus count well within int and size_t.
  auto integer = [&](const char* key, int fallback) {
    json value = value_or_null(input, key);
    if (value.is_null()) return fallback;
    if (!value.is_number_integer() || value.get<long long>() < 0 ||
        value.get<long long>() > 10000) {
      throw graphql::Error(std::string("listQueries: \"") + key + "\" is not a count");
    }
    return value.get<int>();
  };
  request.start = integer("start", 0);
  request.count = integer("count", 20);

  if (json value = value_or_null(input, "source"); !value.is_null()) {
    // Any source other than these two is rejected rather than matching nothing.
    if (value != "SYSTEM" && value != "MANUAL") {
      throw graphql::Error("listQueries: \"source\" is neither SYSTEM nor MANUAL");
    }
    request.source = value.get<std::string>();
  }

  if (json or_filters = value_or_null(input, "orFilters"); !or_filters.is_null()) {
    if (!or_filters.is_array()) throw graphql::Error("listQueries: \"orFilters\" is not a list");
    for (const json& filter : or_filters) {
      // Each filter must be exactly {"and": [...]}; nothing else is accepted.
      if (!filter.is_object() || filter.size() != 1 || !filter.contains("and") ||
          !filter["and"].is_array()) {
        throw graphql::Error(
            "listQueries: each of \"orFilters\" is an object with one \"and\" list");
      }
      std::vector<std::set<std::string>> criteria;
      for (const json& criterion : filter["and"]) {
        if (!criterion.is_object() || criterion.value("field", "") != "entities") {
          throw graphql::Error("listQueries: only the filter field \"entities\" is supported");
        }
        // Only field, values, condition EQUAL and negated false are accepted, so each criterion
        // means a plain membership test.
        for (const auto& [key, value] : criterion.items()) {
          bool plain = key == "field" || key == "values" ||
                       (key == "condition" && value == "EQUAL") ||
                       (key == "negated" && value == false);
          if (!plain)
            throw graphql::Error("listQueries: unsupported criterion key \"" + key + "\"");
        }
        const json values = value_or_null(criterion, "values");
        if (!values.is_array()) throw graphql::Error("listQueries: \"values\" is not a list");
        // An empty values list makes a criterion that no query meets, since any_of over an empty
        // set is false.
        std::set<std::string> set;
        for (const json& value : values) {
          if (!value.is_string()) throw graphql::Error("listQueries: a value is not a text");
          set.insert(value.get<std::string>());
        }
        criteria.push_back(std::move(set));
      }
      request.filters.push_back(std::move(criteria));
    }
  }

  if (json sort_input = value_or_null(input, "sortInput"); !sort_input.is_null()) {
    // A sortInput that is not an object reads as a missing criterion and fails the check below.
    json criterion = sort_input.is_object() ? value_or_null(sort_input, "sortCriterion") : json();
    if (!criterion.is_object() || criterion.value("field", "") != "runsPercentileLast30days") {
      throw graphql::Error(
          "listQueries: only sortInput.sortCriterion.field \"runsPercentileLast30days\" is "
          "supported");
    }
    // An absent sortOrder means ascending.
    std::string order = criterion.value("sortOrder", "ASCENDING");
    if (order != "ASCENDING" && order != "DESCENDING") {
      throw graphql::Error("listQueries: sortOrder is neither ASCENDING nor DESCENDING");
    }
    request.sort = true;
    request.descending = order == "DESCENDING";
  }

  return request;
}

// A query's entities are its subjects: the datasets and, for column subjects, the columns'
// datasets too, so a query on columns only is listed for its tables.
bool listed(const QueryListing& request, const json& query) {
  // Queries without a source count as SYSTEM, the same default query_object reports.
  if (request.source && query.value("source", "SYSTEM") != *request.source) return false;
  // No filters, including an empty orFilters list, lists every query that passed the source check.
  if (request.filters.empty()) return true;
  std::set<std::string> entities;
  for (const json& subject : query.at("subjects")) {
    entities.insert(subject.at("dataset").get<std::string>());
  }
  for (const auto& criteria : request.filters) {
    // A filter whose "and" list is empty holds for every query, because all_of over nothing is
    // true.
    bool all = std::all_of(criteria.begin(), criteria.end(), [&](const auto& values) {
      return std::any_of(values.begin(), values.end(),
                         [&](const std::string& v) { return entities.count(v) > 0; });
    });
    if (all) return true;
  }
  return false;
}

}  // namespace

json Resolver::list_queries(const json& input) const {
  const QueryListing request = parse_listing(input);
  std::vector<const json*> selected;
  for (const json& query : catalogue.queries) {
    if (listed(request, query)) selected.push_back(&query);
  }
  if (request.sort) {
    // A query without the key sorts as 0; stable_sort keeps fixture order among ties.
    auto runs = [](const json* q) { return q->value("runsPercentileLast30days", 0.0); };
    std::stable_sort(selected.begin(), selected.end(), [&](const json* a, const json* b) {
      return request.descending ? runs(a) > runs(b) : runs(a) < runs(b);
    });
  }
  json queries = json::array();
  const auto start = static_cast<std::size_t>(request.start);
  const auto count = static_cast<std::size_t>(request.count);
  // Pages over the selected queries: with 5 selected, start 3 and count 20 return indices 3 and 4;
  // a start beyond the end returns none.
  for (std::size_t i = start; i < selected.size() && i < start + count; ++i) {
    queries.push_back(query_object(*selected[i]));
  }
  // count is the size of the returned page and total the number selected before paging, so the
  // example above reports count 2 and total 5.
  return {{"__typename", "ListQueriesResult"},
          {"start", request.start},
          {"count", queries.size()},
          {"total", selected.size()},
          {"queries", queries}};
}

}  // namespace qsa::testing
