// Throughput of parse_sql_lineage: on a corpus of realistic statements (corpus.jsonl), on one
// generated statement of several megabytes with thousands of joins, and on generated statements
// of 1, 4 and 16 MB with tens of thousands of CTEs. Reports bytes per second.

#include <benchmark/benchmark.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "sql_lineage/sql_lineage.h"

namespace {

std::vector<std::string> load_corpus() {
  std::ifstream in(QSA_BENCH_CORPUS);
  if (!in) throw std::runtime_error("cannot open " QSA_BENCH_CORPUS);
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) out.push_back(nlohmann::json::parse(line).at("sql").get<std::string>());
  }
  return out;
}

// A reporting query over `joins` tables: explicit joins, one subquery per join, a CTE and
// implicit joins in the WHERE clause.
std::string large_statement(int joins) {
  std::string sql =
      "WITH base AS (SELECT b.id, b.ref_id FROM raw.base b JOIN raw.base_ext e ON e.id = b.id)\n"
      "SELECT t0.id, COUNT(*) AS n, SUM(t0.amount::number(18,2)) AS total\nFROM base t0";
  for (int i = 1; i <= joins; ++i) {
    const std::string n = std::to_string(i);
    const std::string p = std::to_string(i - 1);
    sql += "\nLEFT JOIN sales.table_" + n + " t" + n + " ON t" + n + ".parent_id = t" + p +
           ".id AND t" + n + ".attrs:kind::string = 'x' AND t" + n +
           ".region IN (SELECT r.code FROM ref.regions r WHERE r.active)";
  }
  for (int i = 0; i < joins / 10; ++i) {
    sql += ", dim.lookup_" + std::to_string(i) + " d" + std::to_string(i);
  }
  sql += "\nWHERE t0.flag = TRUE";
  for (int i = 0; i < joins / 10; ++i) {
    sql += "\n  AND d" + std::to_string(i) + ".key = t" + std::to_string(i * 10) + ".key";
  }
  sql += "\nGROUP BY 1 ORDER BY total DESC LIMIT 100";
  return sql;
}

// A pipeline of CTEs about `bytes` long: each body joins a fact table with a one-part dimension
// name and filters on the first CTE, so every body looks up two one-part names among all the
// CTEs defined before it; the main query joins the first two.
std::string many_ctes(std::size_t bytes) {
  std::string sql = "WITH keys AS (SELECT k.k FROM ref.keys k WHERE k.active)";
  int count = 0;
  while (sql.size() < bytes) {
    const std::string n = std::to_string(++count);
    sql += ",\nstep_" + n + " AS (SELECT f.id, f.k, d.label FROM sales.fact_" + n + " f JOIN dim_" +
           std::to_string(count % 97) + " d ON f.dim_id = d.id WHERE f.k IN (SELECT k FROM keys))";
  }
  sql += "\nSELECT s1.id, s2.label FROM step_1 s1 JOIN step_2 s2 ON s1.id = s2.id";
  return sql;
}

// Decimal megabytes per second, beside Google Benchmark's binary bytes_per_second.
benchmark::Counter megabytes_per_second(const benchmark::State& state, std::size_t bytes) {
  return benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(bytes) / 1e6,
      benchmark::Counter::kIsRate);
}

void BM_Corpus(benchmark::State& state) {
  const std::vector<std::string> corpus = load_corpus();
  std::size_t bytes = 0;
  for (const auto& sql : corpus) bytes += sql.size();
  for (auto _ : state) {
    for (const auto& sql : corpus) {
      auto result =
          qsa::sql_lineage::parse_sql_lineage(sql, "snowflake", std::nullopt, "db", "sch");
      benchmark::DoNotOptimize(result);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["MB"] = megabytes_per_second(state, bytes);
  state.counters["statements"] = static_cast<double>(corpus.size());
}
BENCHMARK(BM_Corpus);

void BM_LargeStatement(benchmark::State& state) {
  const std::string sql = large_statement(static_cast<int>(state.range(0)));
  std::size_t found = 0;
  for (auto _ : state) {
    auto result = qsa::sql_lineage::parse_sql_lineage(sql, "snowflake", std::nullopt, "db", "sch");
    found = result.joins ? result.joins->size() : 0;
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sql.size()));
  state.counters["MB"] = megabytes_per_second(state, sql.size());
  state.counters["megabytes"] = static_cast<double>(sql.size()) / 1e6;
  state.counters["joins"] = static_cast<double>(found);
}
BENCHMARK(BM_LargeStatement)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Argument: the statement's size in MB.
void BM_ManyCtes(benchmark::State& state) {
  const std::string sql = many_ctes(static_cast<std::size_t>(state.range(0)) * 1'000'000);
  std::size_t found = 0;
  for (auto _ : state) {
    auto result = qsa::sql_lineage::parse_sql_lineage(sql, "snowflake", std::nullopt, "db", "sch");
    found = result.joins ? result.joins->size() : 0;
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sql.size()));
  state.counters["MB"] = megabytes_per_second(state, sql.size());
  state.counters["megabytes"] = static_cast<double>(sql.size()) / 1e6;
  state.counters["joins"] = static_cast<double>(found);
}
BENCHMARK(BM_ManyCtes)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
