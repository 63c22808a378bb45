// Cost of the written forms of a 30-table model with 50 columns a table.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "quarrix_semantic_agent/semantic_model.h"

namespace {

using quarrix_semantic_agent::BaseTable;
using quarrix_semantic_agent::Dimension;
using quarrix_semantic_agent::Fact;
using quarrix_semantic_agent::JoinType;
using quarrix_semantic_agent::LogicalTable;
using quarrix_semantic_agent::PrimaryKey;
using quarrix_semantic_agent::Relationship;
using quarrix_semantic_agent::RelationshipColumn;
using quarrix_semantic_agent::RelationshipType;
using quarrix_semantic_agent::SemanticModel;
using quarrix_semantic_agent::TimeDimension;

// Each table splits its 50 columns by c % 5: remainder 0 gives a time dimension, 1 a fact, and 2
// to 4 dimensions, so a table holds 10 time dimensions, 10 facts and 30 dimensions.
SemanticModel make_model() {
  SemanticModel model;
  model.name = "Benchmark model";
  model.description = "Thirty tables of fifty columns";
  // The lists are optional and are filled through ->, so they are engaged first; emplace makes
  // each present and empty.
  model.relationships.emplace();
  for (int t = 0; t < 30; ++t) {
    auto table = std::make_shared<LogicalTable>();
    const std::string name = "TABLE_" + std::to_string(t);
    table->name = name;
    table->description = "Table number " + std::to_string(t) + ": orders, returns & more";
    table->base_table = BaseTable{"ANALYTICS", "PUBLIC", name};
    table->primary_key = PrimaryKey{{"ID"}};
    table->dimensions.emplace();
    table->time_dimensions.emplace();
    table->facts.emplace();
    for (int c = 0; c < 50; ++c) {
      const std::string column = "COLUMN_" + std::to_string(c);
      const std::string description = "Column " + std::to_string(c) + " of " + name;
      if (c % 5 == 0) {
        table->time_dimensions->push_back(
            TimeDimension{column, column, "TIMESTAMP_NTZ", {}, description, {}, {}});
      } else if (c % 5 == 1) {
        table->facts->push_back(Fact{column, column, "NUMBER(38,0)", {}, description, {}, {}});
      } else {
        Dimension dimension{column, column, "VARCHAR", {}, description, {}, {}, {}, false};
        // Only columns with c % 5 == 2 carry sample values: one list mixing a string, an integer,
        // a double, a date-like text and a null, so the writers meet each kind of value.
        if (c % 5 == 2) dimension.sample_values = {{"yes", 2024, 1.5, "2024-01-31", nullptr}};
        table->dimensions->push_back(std::move(dimension));
      }
    }
    // Every table but TABLE_0 gets a many-to-one left outer relationship to TABLE_0, which gives
    // 29 relationships in all.
    if (t > 0) {
      model.relationships->push_back(Relationship{
          .name = name + "_to_TABLE_0",
          .left_table = name,
          .right_table = "TABLE_0",
          .relationship_columns = {RelationshipColumn{"COLUMN_2", "ID"}},
          .join_type = JoinType::kLeftOuter,
          .relationship_type = RelationshipType::kManyToOne,
      });
    }
    model.tables.push_back(std::move(table));
  }
  return model;
}

void BM_ToJson(benchmark::State& state) {
  // The model is built once outside the timed loop, so only the writing is measured.
  const SemanticModel model = make_model();
  for (auto _ : state) benchmark::DoNotOptimize(model.to_json(std::nullopt, true));
}
BENCHMARK(BM_ToJson)->Unit(benchmark::kMillisecond);

void BM_ToJsonIndented(benchmark::State& state) {
  const SemanticModel model = make_model();
  // Same call as BM_ToJson except that the first argument is 2 instead of nullopt.
  for (auto _ : state) benchmark::DoNotOptimize(model.to_json(2, true));
}
BENCHMARK(BM_ToJsonIndented)->Unit(benchmark::kMillisecond);

void BM_ToYaml(benchmark::State& state) {
  const SemanticModel model = make_model();
  for (auto _ : state) benchmark::DoNotOptimize(model.to_yaml());
}
BENCHMARK(BM_ToYaml)->Unit(benchmark::kMillisecond);

void BM_FromYaml(benchmark::State& state) {
  // The parsed text is the model's own to_yaml output, and bytes processed counts its length once
  // per iteration.
  const std::string yaml = make_model().to_yaml();
  state.SetBytesProcessed(0);
  for (auto _ : state) benchmark::DoNotOptimize(SemanticModel::from_yaml(yaml));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * yaml.size()));
}
BENCHMARK(BM_FromYaml)->Unit(benchmark::kMillisecond);

}  // namespace
