// The generator's model side: LLM inference of primary keys and relationships, relationship
// validation, model assembly and the build loop.

#include <algorithm>
#include <unordered_map>

#include "common/errors.h"
#include "common/log.h"
#include "common/text.h"
#include "llm/structured.h"
#include "mlflow/tracing.h"
#include "quarrix/ordered_set.h"
#include "quarrix_semantic_agent/generate.h"

namespace quarrix_semantic_agent {

using qsa::quarrix::DatasetUrn;

namespace {

// `prompt` with each placeholder replaced by its value. Placeholders are found in the template
// only, so braces in a value are never read as placeholders.
std::string fill(std::string_view prompt,
                 const std::vector<std::pair<std::string_view, std::string_view>>& values) {
  // At each step the earliest placeholder occurrence among all values is taken, ties going to the
  // first listed; scanning resumes after the placeholder in the template, so inserted text is
  // never rescanned.
  std::string out;
  std::size_t pos = 0;
  while (pos < prompt.size()) {
    std::size_t next = std::string_view::npos;
    const std::pair<std::string_view, std::string_view>* hit = nullptr;
    for (const auto& value : values) {
      std::size_t at = prompt.find(value.first, pos);
      if (at < next) {
        next = at;
        hit = &value;
      }
    }
    // No placeholder remains after pos, so the rest of the template is copied once below.
    if (hit == nullptr) break;
    out.append(prompt.substr(pos, next - pos));
    out.append(hit->second);
    pos = next + hit->first.size();
  }
  if (pos < prompt.size()) out.append(prompt.substr(pos));
  return out;
}

// The number of code points of a UTF-8 text (bytes that are not continuation bytes).
std::size_t code_points(const std::string& text) {
  // A UTF-8 lead or ASCII byte starts each code point, so "é" (two bytes) counts as 1.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Formats like "[(0, 'msg'), (2, 'msg')]"; messages are inserted unescaped, quotes included.
std::string pairs_text(const std::vector<std::pair<std::size_t, std::string>>& pairs) {
  std::string text = "[";
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0) text += ", ";
    text += "(" + std::to_string(pairs[i].first) + ", '" + pairs[i].second + "')";
  }
  return text + "]";
}

// An exact, case-sensitive match of the column name against the key's columns.
bool in_key(const PrimaryKey& key, const std::string& column) {
  return std::find(key.columns.begin(), key.columns.end(), column) != key.columns.end();
}

}  // namespace

// The LLM is asked only when the schema gave no key; the answer is read as an array of column-name
// strings (a non-string element throws) and stored into the table in place, which is the memoized
// shared table, so later model assembly sees it.
void SemanticModelGenerator::_ensure_primary_keys(LogicalTable& logical_table) {
  if (logical_table.primary_key) return;
  qsa::log::debug("Inferring primary keys for {}", logical_table.name);
  qsa::llm::StructuredClient llm(completion());
  std::string table_json = logical_table.to_json(2, false);
  std::string prompt = fill(PRIMARY_KEY_PROMPT, {{"{logical_table}", table_json}});
  nlohmann::json answer = llm.create(kLlmModel, {SYSTEM_MESSAGE, {"user", prompt}},
                                     qsa::llm::primary_key_answer_schema());
  PrimaryKey key;
  for (const nlohmann::json& column : answer) key.columns.push_back(column.get<std::string>());
  logical_table.primary_key = std::move(key);
}

Relationship SemanticModelGenerator::_infer_relationship_from_joins(
    const std::vector<SourcedJoinInfo>& joins) {
  qsa::llm::StructuredClient llm(completion());

  // Table URNs are gathered from both sides of every join in first-seen order, each built once via
  // the memo, and described together to the LLM.
  qsa::quarrix::OrderedSet<std::string> table_urns;
  for (const SourcedJoinInfo& record : joins) {
    for (const std::string& urn : record.join.left_tables) table_urns.insert(urn);
    for (const std::string& urn : record.join.right_tables) table_urns.insert(urn);
  }
  std::vector<std::shared_ptr<LogicalTable>> tables;
  for (const std::string& urn : table_urns) {
    tables.push_back(build_logical_table(DatasetUrn::from_string(urn)));
  }
  std::string tables_str = to_json(tables, std::nullopt, false);

  qsa::quarrix::OrderedSet<std::string> distinct_sqls;
  for (const SourcedJoinInfo& record : joins) distinct_sqls.insert(record.query_text);
  std::vector<std::string> candidates = distinct_sqls.items();
  // Shortest SQL first by code points, stable so equal lengths keep first-seen order, so the token
  // budget below is spent on the shortest examples.
  std::stable_sort(
      candidates.begin(), candidates.end(),
      [](const std::string& a, const std::string& b) { return code_points(a) < code_points(b); });
  std::vector<const std::string*> example_sqls;
  std::size_t total_sql_token_count = 0;
  for (const std::string& sql : candidates) {
    std::size_t count = _token_count(sql);
    // Selection stops at the first SQL that would exceed the budget: with a budget of 1000 and
    // counts 400, 500, 200 the first two are taken (900) and 900 + 200 stops it; if the shortest
    // alone exceeds, no example is sent.
    if (total_sql_token_count + count > MAX_TOKENS_EXAMPLE_SQL) break;
    example_sqls.push_back(&sql);
    total_sql_token_count += count;
  }
  std::string example_sqls_str;
  for (std::size_t i = 0; i < example_sqls.size(); ++i) {
    if (i > 0) example_sqls_str += '\n';
    example_sqls_str += "<example_sql>" + *example_sqls[i] + "</example_sql>";
  }

  std::string prompt =
      fill(RELATIONSHIP_PROMPT, {{"{tables}", tables_str}, {"{example_sqls}", example_sqls_str}});
  JoinRelationship answer = JoinRelationship::from_json(llm.create(
      kLlmModel, {SYSTEM_MESSAGE, {"user", prompt}}, qsa::llm::join_relationship_answer_schema()));
  // The relationship's name joins the LLM's table names and description, and later checks match
  // those table names against registered table names.
  return Relationship{
      .name = answer.left_table + " -> " + answer.right_table + ": " + answer.description,
      .left_table = answer.left_table,
      .right_table = answer.right_table,
      .relationship_columns = answer.relationship_columns,
      .join_type = answer.join_type,
      .relationship_type = answer.relationship_type,
  };
}

SemanticModel SemanticModelGenerator::build() {
  // The span records the finished model only when it is recording; on failure the exception is
  // attached to the span and rethrown unchanged.
  qsa::mlflow::SpanScope span("build");
  try {
    SemanticModel model = build_model();
    if (span.recording()) {
      span.set_outputs(nlohmann::json::parse(model.to_json(std::nullopt, true)));
    }
    return model;
  } catch (const std::exception& error) {
    // The trace records why the build failed, as MLflow's own tracing does.
    span.record_exception(error);
    throw;
  }
}

SemanticModel SemanticModelGenerator::build_model() {
  // Tables are registered in score order until max_tables_ is reached or the queue is empty; each
  // registered table's joins can queue new candidates, so the model grows outward from the start
  // URNs.
  while (static_cast<long long>(_registered_tables.size()) < max_tables_ && _has_next_candidate()) {
    DatasetUrn urn = _pop_next_candidate();
    qsa::log::info("Registering logical table for {}", urn.to_string());
    qsa::qsa_assert(!_registered_tables.contains(urn));
    std::shared_ptr<LogicalTable> table = build_logical_table(urn);
    // Registering before join mining makes request_table ignore this table's own URN when it
    // appears as a join member below.
    _registered_tables.insert_or_assign(urn, table);
    // Key inference runs even when the build stops after this table, so every registered table is
    // offered a primary key.
    _ensure_primary_keys(*table);
    for (SourcedJoinInfo& record : _infer_joins_for_urn(urn)) {
      // Only joins between exactly one left and one right table are stored; multi-table joins are
      // dropped.
      if (record.join.left_tables.size() != 1 || record.join.right_tables.size() != 1) continue;
      JoinedTables group({DatasetUrn::from_string(record.join.left_tables[0]),
                          DatasetUrn::from_string(record.join.right_tables[0])});
      _joins.get_or_add(group).push_back(std::move(record));
      for (const DatasetUrn& member : group.members()) request_table(member, true);
    }
  }
  // Below the limit the loop can only have ended on an empty queue.
  if (static_cast<long long>(_registered_tables.size()) < max_tables_) {
    qsa::log::debug("No more tables to add, stopping");
  } else {
    qsa::log::debug("Hit max tables, stopping");
  }
  return get_semantic_model();
}

// Tables come out in _registered_tables entry order, which get_semantic_model keeps.
std::vector<std::shared_ptr<LogicalTable>> SemanticModelGenerator::get_tables() const {
  std::vector<std::shared_ptr<LogicalTable>> tables;
  tables.reserve(_registered_tables.size());
  for (const auto& entry : _registered_tables.entries()) tables.push_back(entry.second);
  return tables;
}

// One LLM call is made per table pair whose members are all registered; pairs touching a
// discovered but never registered table give no relationship.
std::vector<Relationship> SemanticModelGenerator::get_relationships() {
  std::vector<Relationship> relationships;
  for (const auto& [group, records] : _joins.entries()) {
    bool complete =
        std::all_of(group.members().begin(), group.members().end(),
                    [&](const DatasetUrn& urn) { return _registered_tables.contains(urn); });
    if (!complete) {
      qsa::log::debug("Skipping relationship between {} because not all tables are registered",
                      group.to_string());
      continue;
    }
    relationships.push_back(_infer_relationship_from_joins(records));
  }
  return relationships;
}

SemanticModel SemanticModelGenerator::get_semantic_model() {
  std::vector<std::shared_ptr<LogicalTable>> tables = get_tables();
  std::unordered_map<std::string, const LogicalTable*> by_name;
  // Lookup is by table name, the form the LLM answers in; when two tables share a name the later
  // one wins.
  for (const auto& table : tables) by_name[table->name] = table.get();
  std::vector<Relationship> relationships = get_relationships();

  std::vector<std::pair<std::size_t, std::string>> bad_relationships;
  for (std::size_t i = 0; i < relationships.size(); ++i) {
    const Relationship& relationship = relationships[i];
    auto left_it = by_name.find(relationship.left_table);
    // The right table is looked up only when the left one was found, since either miss throws the
    // same error.
    auto right_it =
        left_it == by_name.end() ? by_name.end() : by_name.find(relationship.right_table);
    if (left_it == by_name.end() || right_it == by_name.end()) {
      // The name comes from the LLM's answer: its control characters are escaped.
      throw qsa::InvalidArgument("Relationship " + std::to_string(i) +
                                 " references table that is not in the semantic model: " +
                                 qsa::escape_controls(relationship.name));
    }
    const LogicalTable& left = *left_it->second;
    const LogicalTable& right = *right_it->second;
    if (!left.primary_key) {
      bad_relationships.emplace_back(i, "Relationship " + relationship.name + " left table " +
                                            left.name + " has no primary key");
      continue;
    }
    if (!right.primary_key) {
      bad_relationships.emplace_back(i, "Relationship " + relationship.name + " right table " +
                                            right.name + " has no primary key");
      continue;
    }
    // A left column outside the key ends the check for this relationship, but a right column miss
    // does not, so one relationship can be listed several times; all its entries share its index.
    for (const RelationshipColumn& column : relationship.relationship_columns) {
      if (!in_key(*left.primary_key, column.left_column)) {
        bad_relationships.emplace_back(
            i, "Relationship " + relationship.name + " left table references column " +
                   column.left_column + " that is not in the primary key");
        break;
      }
      if (!in_key(*right.primary_key, column.right_column)) {
        bad_relationships.emplace_back(
            i, "Relationship " + relationship.name + " right table references column " +
                   column.right_column + " that is not in the primary key");
      }
    }
  }
  // Logged on every build, as "[]" when nothing was rejected.
  qsa::log::warning("Bad relationships: {}", pairs_text(bad_relationships));

  std::vector<Relationship> retained;
  // A relationship is dropped when any rejection carries its index; the rest keep their order.
  for (std::size_t i = 0; i < relationships.size(); ++i) {
    bool bad = std::any_of(bad_relationships.begin(), bad_relationships.end(),
                           [i](const auto& pair) { return pair.first == i; });
    if (!bad) retained.push_back(std::move(relationships[i]));
  }
  return SemanticModel{
      .name = "semantic_model",
      .description = "TODO",
      .tables = std::move(tables),
      .relationships = std::move(retained),
  };
}

}  // namespace quarrix_semantic_agent
