#pragma once

// The semantic model generator: builds a semantic model for a set of start datasets from the
// metadata catalogue. It explores joined tables in ranked order up to a table limit, turns
// dataset schemas into logical tables, mines recorded queries for joins, asks the LLM for missing
// primary keys and for the relationship behind each group of joined tables, and drops the
// relationships whose columns are not primary keys.
//
// Module state. load_generate_module() sets the process-wide names below once (the schema
// classes `models`, the traced `completion`, the query document `_list_queries_gql`, the token
// encoding); reading one before the load throws qsa::RuntimeError. After the load only the
// token-count memo changes.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "llm/completion.h"
#include "quarrix/client.h"
#include "quarrix/models.h"
#include "quarrix/urn.h"
#include "quarrix_semantic_agent/semantic_model.h"
#include "tokenizer/encoding.h"

namespace quarrix_semantic_agent {

// The most query URNs that join mining takes per table.
inline constexpr int MAX_QUERY_URNS_PER_TABLE = 10;
// The token budget of the example SQL texts of one relationship prompt.
inline constexpr std::size_t MAX_TOKENS_EXAMPLE_SQL = 15000;
// The page size of the recorded-query request; MAX_QUERY_URNS_PER_TABLE may not exceed it.
inline constexpr int kQueryPageSize = 100;
// The LLM model of every request.
inline constexpr const char* kLlmModel = "gpt-4o-mini";
// The MLflow experiment that every build's trace goes to.
inline constexpr const char* kExperimentName = "semantic_model_generation";
// The file name of the query document.
inline constexpr const char* kListQueriesFile = "list_queries.gql";

// The system message that opens every LLM request of the generator.
extern const qsa::llm::ChatMessage SYSTEM_MESSAGE;
// The user prompt asking for a table's primary key; "{logical_table}" is its one placeholder.
extern const std::string_view PRIMARY_KEY_PROMPT;
// The user prompt asking for a relationship; "{tables}" and "{example_sqls}" are its placeholders.
extern const std::string_view RELATIONSHIP_PROMPT;

// Runs the generator module's load steps once per process, in their fixed order. Throws what a
// failing step throws; start-up must stop then. Later calls after a success do nothing.
void load_generate_module();

// The schema classes chosen at load (the cloud edition's when available): the one choice of the
// process, which the metadata client is also given (QuarrixClient::from_env). Throws
// RuntimeError before the load.
const qsa::quarrix::Models& models();
// The traced LLM completion function made at load. Throws RuntimeError before the load.
const qsa::llm::CompletionFn& completion();
// The text of list_queries.gql read at load. Throws RuntimeError before the load.
const std::string& _list_queries_gql();
// The token encoding of gpt-4o-mini prepared at load. Throws RuntimeError before the load.
const qsa::tokenizer::Encoding& _token_encoding();
// The number of tokens of `text` in the encoding of gpt-4o-mini, through the process-wide memo of
// the 100 most recently used texts. Throws RuntimeError before the load.
std::size_t _token_count(std::string_view text);

// The path of list_queries.gql: `<executable dir>/list_queries.gql` when that file exists, else
// the one in `data_dir`. Never throws.
std::filesystem::path query_document_path(const std::filesystem::path& executable_dir,
                                          const std::filesystem::path& data_dir);
// The whole text of the file at `path`. Throws std::filesystem::filesystem_error with the file
// system's error when it cannot be read (a directory fails with EISDIR, as a missing file fails
// with ENOENT).
std::string read_query_document(const std::filesystem::path& path);

// One join found in one recorded query.
struct SourcedJoinInfo {
  qsa::quarrix::QueryUrn query_urn;
  std::string query_text;
  qsa::quarrix::JoinInfo join;
};

// An immutable, unordered set of dataset URNs: the tables of one join (one for a self-join).
// Equal and hashed by its members, whatever the order they were given in.
class JoinedTables {
 public:
  // The distinct URNs of `urns`, kept in first-seen order for iteration.
  explicit JoinedTables(const std::vector<qsa::quarrix::DatasetUrn>& urns);

  // The members in first-seen order.
  const std::vector<qsa::quarrix::DatasetUrn>& members() const { return members_; }
  std::size_t size() const { return members_.size(); }
  bool contains(const qsa::quarrix::DatasetUrn& urn) const;
  // "{<urn>, <urn>}", members in first-seen order.
  std::string to_string() const;

  bool operator==(const JoinedTables& other) const { return sorted_ == other.sorted_; }
  std::size_t hash() const;

 private:
  std::vector<qsa::quarrix::DatasetUrn> members_;
  std::vector<std::string> sorted_;
};

struct JoinedTablesHash {
  std::size_t operator()(const JoinedTables& tables) const { return tables.hash(); }
};

// The LLM's answer about one group of joined tables.
struct JoinRelationship {
  std::string description;
  RelationshipType relationship_type;
  JoinType join_type;
  std::string left_table;
  std::string right_table;
  std::vector<RelationshipColumn> relationship_columns;

  // Validates a JSON answer. Throws qsa::ValidationError naming the failing fields.
  static JoinRelationship from_json(const nlohmann::json& answer);
};

// A map that keeps its keys in insertion order.
template <typename K, typename V, typename Hash = std::hash<K>>
class InsertionOrderedMap {
 public:
  using Entry = std::pair<K, V>;

  bool contains(const K& key) const { return index_.count(key) > 0; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // The value under `key`, added at the end (default-made) when missing.
  V& get_or_add(const K& key) {
    if (auto it = index_.find(key); it != index_.end()) return entries_[it->second].second;
    index_.emplace(key, entries_.size());
    entries_.emplace_back(key, V{});
    return entries_.back().second;
  }
  // Adds `key` at the end with `value`, or replaces the value in place.
  void insert_or_assign(const K& key, V value) { get_or_add(key) = std::move(value); }
  // The value under `key`, or null.
  const V* find(const K& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  // Removes `key`; linear in the map's size.
  void erase(const K& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(it->second));
    index_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first, i);
  }
  // The entries in insertion order.
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
  std::unordered_map<K, std::size_t, Hash> index_;
};

class SemanticModelGenerator {
 public:
  // The table limit when none is given.
  static constexpr int kDefaultMaxTables = 30;

  // A generator over `client` that registers at most `max_tables` tables, starting from
  // `start_urns` (each queued with priority 100). Reads nothing from the catalogue.
  explicit SemanticModelGenerator(
      qsa::quarrix::QuarrixClient client, int max_tables = kDefaultMaxTables,
      std::optional<std::vector<qsa::quarrix::DatasetUrn>> start_urns = std::nullopt);

  // The logical table of a dataset, built once per generator and URN and shared afterwards.
  // Throws AssertionFailure (no message) for a dataset without a qualified name, IndexError
  // "list index out of range" for a qualified name with fewer than two dots, ValidationError for
  // a field without a native type, and the catalogue's errors.
  std::shared_ptr<LogicalTable> build_logical_table(const qsa::quarrix::DatasetUrn& urn);
  // The texts of at most MAX_QUERY_URNS_PER_TABLE recorded queries of `urn` that name at least
  // two datasets as subjects, in the catalogue's order. Throws KeyError for a missing key in the
  // answer and the catalogue's errors.
  std::vector<std::string> _get_query_urns(const qsa::quarrix::DatasetUrn& urn);
  // The joins of one recorded query, or nothing when it lacks its statement or platform or the
  // parser cannot read it. Throws the catalogue's errors.
  std::optional<std::vector<SourcedJoinInfo>> _infer_joins_from_sql(
      const qsa::quarrix::QueryUrn& query_urn, const std::string& default_db,
      const std::string& default_schema);
  // The relationship behind one group of joins, from one LLM request. Throws the LLM client's and
  // the catalogue's errors.
  Relationship _infer_relationship_from_joins(const std::vector<SourcedJoinInfo>& joins);
  // Every join of the recorded queries of `start_urn`, query by query. Throws as the two above.
  std::vector<SourcedJoinInfo> _infer_joins_for_urn(const qsa::quarrix::DatasetUrn& start_urn);
  // The dataset's usage percentile, at most 100, 0 when unknown; read once per generator and
  // URN. Throws the catalogue's errors.
  double _get_popularity(const qsa::quarrix::DatasetUrn& urn);
  // Queues a table unless it is registered or queued: with priority 100, or its popularity when
  // `_is_internal`. Throws the catalogue's errors.
  void request_table(const qsa::quarrix::DatasetUrn& start_urn, bool _is_internal = false);
  // Whether a candidate waits in the queue.
  bool _has_next_candidate() const;
  // Removes and returns the queued table with the highest centrality plus priority, the
  // earliest queued on a tie. Throws IndexError when the queue is empty.
  qsa::quarrix::DatasetUrn _pop_next_candidate();

  // Builds the semantic model (one MLflow trace; a failure is recorded in it as an "exception"
  // event). Throws the failures of the catalogue, the LLM and relationship validation.
  SemanticModel build();

  // Asks the LLM for the primary key of a table that has none and stores the answer in it.
  // Throws the LLM client's errors (the table is then left without a key).
  void _ensure_primary_keys(LogicalTable& logical_table);
  // The registered logical tables in registration order (the shared records themselves).
  std::vector<std::shared_ptr<LogicalTable>> get_tables() const;
  // One inferred relationship per joined-table group whose tables are all registered. Throws as
  // _infer_relationship_from_joins.
  std::vector<Relationship> get_relationships();
  // The model of the registered tables and the relationships that hold. Throws InvalidArgument
  // for a relationship naming a table outside the model, and what get_relationships throws.
  SemanticModel get_semantic_model();

  const qsa::quarrix::QuarrixClient& client() const { return client_; }
  int max_tables() const { return max_tables_; }

 private:
  friend class SemanticModelGeneratorPeer;  // tests read and seed the state

  // The build loop and the model assembly, inside build()'s span.
  SemanticModel build_model();

  qsa::quarrix::QuarrixClient client_;
  int max_tables_;
  InsertionOrderedMap<qsa::quarrix::DatasetUrn, std::shared_ptr<LogicalTable>> _registered_tables;
  InsertionOrderedMap<JoinedTables, std::vector<SourcedJoinInfo>, JoinedTablesHash> _joins;
  InsertionOrderedMap<qsa::quarrix::DatasetUrn, double> _candidate_tables;
  std::unordered_map<qsa::quarrix::DatasetUrn, std::shared_ptr<LogicalTable>> logical_table_memo_;
  std::unordered_map<qsa::quarrix::DatasetUrn, double> popularity_memo_;
};

}  // namespace quarrix_semantic_agent
