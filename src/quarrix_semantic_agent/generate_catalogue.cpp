// The generator's catalogue side: the candidate queue, logical tables from dataset schemas and
// join mining from recorded queries.

#include <algorithm>

#include "common/errors.h"
#include "common/log.h"
#include "quarrix_semantic_agent/generate.h"

namespace quarrix_semantic_agent {

using qsa::quarrix::DatasetUrn;
using qsa::quarrix::JoinInfo;
using qsa::quarrix::QueryUrn;

namespace {

using nlohmann::json;

// The value under `key` of a GraphQL answer object; a missing key (or a non-object) is a
// KeyError naming the key.
const json& at(const json& object, const char* key) {
  // Only a JSON object is searched; null, an array or a scalar in place of the object falls
  // through to the same KeyError as a missing key.
  if (object.is_object()) {
    if (auto it = object.find(key); it != object.end()) return *it;
  }
  throw qsa::KeyError(key);
}

// Like at(), but the value must also be a JSON string: a number, null or object under the key is
// an InvalidArgument, worded for a listQueries answer since its callers here all read one.
const std::string& text_at(const json& object, const char* key) {
  const json& value = at(object, key);
  if (!value.is_string()) {
    throw qsa::InvalidArgument(std::string("listQueries answer: \"") + key + "\" is not a text");
  }
  // The reference points into `object`, so it is valid only while that answer object lives.
  return value.get_ref<const std::string&>();
}

// An absent text becomes a null value instead of dropping the key, so every field entry built from
// it carries data_type and description.
PlainValue optional_text(const std::optional<std::string>& text) {
  return text ? PlainValue(*text) : PlainValue(nullptr);
}

}  // namespace

// Each start URN is queued through request_table as an outside request, so it gets the fixed
// priority 100 with no popularity lookup; a URN repeated in start_urns is skipped by
// request_table's queue check.
SemanticModelGenerator::SemanticModelGenerator(
    qsa::quarrix::QuarrixClient client, int max_tables,
    std::optional<std::vector<qsa::quarrix::DatasetUrn>> start_urns)
    : client_(std::move(client)), max_tables_(max_tables) {
  if (start_urns) {
    for (const DatasetUrn& urn : *start_urns) request_table(urn);
  }
}

// Results are memoized per URN and shared: a later change through any holder, such as
// _ensure_primary_keys filling the primary key, is seen by every caller.
std::shared_ptr<LogicalTable> SemanticModelGenerator::build_logical_table(const DatasetUrn& urn) {
  if (auto it = logical_table_memo_.find(urn); it != logical_table_memo_.end()) return it->second;
  qsa::log::debug("Building logical table for {}", urn.to_string());
  qsa::quarrix::Dataset dataset = client_.entities().get(urn);
  if (!dataset.qualified_name) throw qsa::AssertionFailure();
  // The qualified name is cut at its first two dots only, and the rest stays whole: "db.sch.tbl.x"
  // gives ["db", "sch", "tbl.x"], while "db.tbl" gives two parts and fails below.
  std::vector<std::string> parts;
  {
    const std::string& qualified = *dataset.qualified_name;
    std::size_t start = 0;
    while (parts.size() < 2) {
      std::size_t dot = qualified.find('.', start);
      if (dot == std::string::npos) break;
      parts.push_back(qualified.substr(start, dot - start));
      start = dot + 1;
    }
    parts.push_back(qualified.substr(start));
  }

  std::vector<std::string> pk_columns;
  // Only fields whose base schema field sets isPartOfKey count; an absent flag counts as false, so
  // a table with no flagged field gets no primary key here.
  for (const auto& field : dataset.schema) {
    if (field.base_schema_field().isPartOfKey.value_or(false))
      pk_columns.push_back(field.field_path);
  }

  const qsa::quarrix::Models& classes = models();
  std::vector<Dimension> dimensions;
  std::vector<TimeDimension> time_dimensions;
  std::vector<Fact> facts;
  for (const auto& field : dataset.schema) {
    const qsa::quarrix::SchemaObject& type = field.mapped_type.type;
    PlainValue::Map entry = {{"name", field.field_path},
                             {"expr", field.field_path},
                             {"data_type", optional_text(field.native_type)},
                             {"description", optional_text(field.description)}};
    // Time and date types become time dimensions, number types facts, and every other type a
    // dimension, which alone receives is_enum, true for enum and boolean types.
    if (is_instance(type, classes.TimeTypeClass) || is_instance(type, classes.DateTypeClass)) {
      time_dimensions.push_back(TimeDimension::from_plain(PlainValue(std::move(entry))));
    } else if (is_instance(type, classes.NumberTypeClass)) {
      facts.push_back(Fact::from_plain(PlainValue(std::move(entry))));
    } else {
      bool is_enum =
          is_instance(type, classes.EnumTypeClass) || is_instance(type, classes.BooleanTypeClass);
      entry.emplace_back("is_enum", is_enum);
      dimensions.push_back(Dimension::from_plain(PlainValue(std::move(entry))));
    }
  }

  // An absent or empty display name falls back to the name part of the dataset URN.
  std::string name = dataset.display_name && !dataset.display_name->empty() ? *dataset.display_name
                                                                            : dataset.urn.name();
  // The check comes after the dataset fetch and column pass, so a name with fewer than two dots
  // costs a fetch, throws, and leaves nothing memoized; a later call fetches again.
  if (parts.size() < 3) throw qsa::IndexError("list index out of range");
  auto table = std::make_shared<LogicalTable>(LogicalTable{
      .name = std::move(name),
      .description = dataset.description,
      .base_table = BaseTable{.database = parts[0], .schema_name = parts[1], .table = parts[2]},
      .primary_key = pk_columns.empty()
                         ? std::nullopt
                         : std::optional<PrimaryKey>(PrimaryKey{.columns = std::move(pk_columns)}),
      .dimensions = std::move(dimensions),
      .time_dimensions = std::move(time_dimensions),
      .facts = std::move(facts),
      .metrics = std::nullopt,
      .filters = std::nullopt,
  });
  // Only a fully built table is memoized.
  logical_table_memo_.emplace(urn, table);
  return table;
}

// One page of queries mentioning the dataset is requested, sorted by runsPercentileLast30days
// descending, and only URNs of queries whose dataset-level subjects number two or more are kept,
// up to MAX_QUERY_URNS_PER_TABLE.
std::vector<std::string> SemanticModelGenerator::_get_query_urns(const DatasetUrn& urn) {
  // No later pages are fetched, so the cap must fit within the single requested page.
  qsa::qsa_assert(MAX_QUERY_URNS_PER_TABLE <= kQueryPageSize);
  using ordered = nlohmann::ordered_json;
  ordered variables = {
      {"input",
       {{"start", 0},
        {"count", kQueryPageSize},
        {"source", "SYSTEM"},
        {"sortInput",
         {{"sortCriterion", {{"field", "runsPercentileLast30days"}, {"sortOrder", "DESCENDING"}}}}},
        {"orFilters",
         ordered::array(
             {{{"and", ordered::array({{{"field", "entities"},
                                        {"values", ordered::array({urn.to_string()})}}})}}})}}}};
  json data = client_.graph().execute_graphql(_list_queries_gql(), variables);
  std::vector<std::string> result;
  const json& queries = at(at(data, "listQueries"), "queries");
  if (!queries.is_array())
    throw qsa::InvalidArgument("listQueries answer: \"queries\" is not a list");
  for (const json& entry : queries) {
    const json& subjects = at(entry, "subjects");
    if (!subjects.is_array())
      throw qsa::InvalidArgument("listQueries answer: \"subjects\" is not a list");
    std::vector<std::string> datasets;
    for (const json& subject : subjects) {
      // Subjects carrying a schemaField are column-level and skipped; a subject that is not an
      // object gets a null schemaField and so reaches at(), which throws KeyError.
      json schema_field = subject.is_object() ? subject.value("schemaField", json()) : json();
      if (!schema_field.is_null()) continue;
      // The list is not deduplicated: two subjects naming the same dataset count twice towards the
      // threshold below.
      datasets.push_back(text_at(at(subject, "dataset"), "urn"));
    }
    // A query whose subjects name datasets A and B is kept; one naming only A is dropped as unable
    // to show a join.
    if (datasets.size() >= 2) result.push_back(text_at(entry, "urn"));
    // Checked after each entry, so the loop stops as soon as the cap is reached, even mid-page.
    if (result.size() == static_cast<std::size_t>(MAX_QUERY_URNS_PER_TABLE)) break;
  }
  return result;
}

// Without query properties or a platform instance on the query entity there is no SQL or platform
// to parse, so the answer is nullopt rather than an empty list.
std::optional<std::vector<SourcedJoinInfo>> SemanticModelGenerator::_infer_joins_from_sql(
    const QueryUrn& query_urn, const std::string& default_db, const std::string& default_schema) {
  qsa::quarrix::EntityAspects aspects = client_.graph().get_entity_semityped(query_urn.to_string());
  if (!aspects.queryProperties || !aspects.dataPlatformInstance) return std::nullopt;
  const std::string& sql = aspects.queryProperties->statement.value;
  // The default database and schema let the lineage parser resolve table names the SQL leaves
  // unqualified.
  qsa::quarrix::LineageResult lineage = client_.graph().parse_sql_lineage(
      sql, aspects.dataPlatformInstance->platform, aspects.dataPlatformInstance->instance,
      default_db, default_schema);
  // A missing joins list gives nullopt, while an empty one gives an empty vector; callers treat
  // both as no joins.
  if (!lineage.joins) return std::nullopt;
  std::vector<SourcedJoinInfo> joins;
  joins.reserve(lineage.joins->size());
  for (JoinInfo& join : *lineage.joins) {
    // Each join keeps the query URN and its SQL text, which _infer_joins_from_relationship uses
    // later as example SQL.
    joins.push_back(SourcedJoinInfo{query_urn, sql, std::move(join)});
  }
  return joins;
}

std::vector<SourcedJoinInfo> SemanticModelGenerator::_infer_joins_for_urn(
    const DatasetUrn& start_urn) {
  // The table is built (or taken from the memo) first, only for its database and schema, which
  // become the parse defaults for every query of this table.
  std::shared_ptr<LogicalTable> table = build_logical_table(start_urn);
  std::vector<SourcedJoinInfo> joins;
  for (const std::string& text : _get_query_urns(DatasetUrn::from_string(start_urn))) {
    QueryUrn query_urn = QueryUrn::from_string(text);
    auto found =
        _infer_joins_from_sql(query_urn, table->base_table.database, table->base_table.schema_name);
    if (!found) continue;
    for (SourcedJoinInfo& join : *found) joins.push_back(std::move(join));
  }
  return joins;
}

// Popularity is memoized per URN; it is 0 when the usage aspect or its percentile is missing, and
// capped at 100, so a reported 130 gives 100.
double SemanticModelGenerator::_get_popularity(const DatasetUrn& urn) {
  if (auto it = popularity_memo_.find(urn); it != popularity_memo_.end()) return it->second;
  std::optional<qsa::quarrix::UsageFeatures> usage =
      client_.graph().get_aspect(urn.to_string(), models().UsageFeaturesClass);
  double popularity = 0;
  if (usage && usage->queryCountPercentileLast30Days) {
    popularity = std::min(100.0, *usage->queryCountPercentileLast30Days);
  }
  popularity_memo_.emplace(urn, popularity);
  return popularity;
}

// Registered or already queued URNs are ignored, so a queued URN keeps its first priority; a
// discovered table (_is_internal) takes its popularity, at most 100, and an outside request takes
// 100, so it never ranks below a discovered one of equal centrality.
void SemanticModelGenerator::request_table(const DatasetUrn& start_urn, bool _is_internal) {
  if (_registered_tables.contains(start_urn)) return;
  if (_candidate_tables.contains(start_urn)) {
    qsa::log::debug("{} already in queue, skipping", start_urn.to_string());
    return;
  }
  qsa::log::debug("Adding {} to queue", start_urn.to_string());
  double priority = _is_internal ? _get_popularity(start_urn) : 100.0;
  _candidate_tables.insert_or_assign(start_urn, priority);
}

bool SemanticModelGenerator::_has_next_candidate() const { return !_candidate_tables.empty(); }

DatasetUrn SemanticModelGenerator::_pop_next_candidate() {
  if (_candidate_tables.empty()) throw qsa::IndexError("the candidate queue is empty");
  // Centrality is recomputed on each pop from the current joins: every member of a table pair
  // gains one point per join record stored for that pair.
  std::unordered_map<DatasetUrn, double> centrality;
  for (const auto& [group, records] : _joins.entries()) {
    for (const DatasetUrn& member : group.members()) {
      centrality[member] += static_cast<double>(records.size());
    }
  }
  const DatasetUrn* best = nullptr;
  double best_score = 0;
  // Score is centrality plus priority; with A at priority 40 in pairs holding 3 and 2 records
  // (score 45) and B at 100 with no joins (score 100), B is chosen.
  for (const auto& [urn, priority] : _candidate_tables.entries()) {
    auto it = centrality.find(urn);
    double score = (it == centrality.end() ? 0.0 : it->second) + priority;
    // The strict comparison leaves ties to the candidate met first in the queue's entry order, and
    // best == nullptr takes the first candidate whatever its score.
    if (best == nullptr || score > best_score) {
      best = &urn;
      best_score = score;
    }
  }
  qsa::qsa_assert(best != nullptr, "the candidate queue is empty");
  DatasetUrn chosen = *best;
  _candidate_tables.erase(chosen);
  return chosen;
}

}  // namespace quarrix_semantic_agent
