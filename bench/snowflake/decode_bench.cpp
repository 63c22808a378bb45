// Decoding a 1,000,000-row, 6-column JSON result that arrives in gzip chunks into JSON rows.
// Reports rows per second and the process's peak resident memory.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "snowflake/result.h"
#include "warehouse/warehouse_stand_in.h"

namespace {

using qsa::testing::gzip;

// The inner loop always writes kChunkRows rows from each start, so the total stays exactly kRows
// only while kRows is a multiple of it: here 20 chunks.
constexpr size_t kRows = 1'000'000;
constexpr size_t kChunkRows = 50'000;

const std::vector<qsa::snowflake::Column>& columns() {
  // The order matches the six values of each generated row.
  static const std::vector<qsa::snowflake::Column> value = {
      {"ID", "fixed", 0},  {"AMOUNT", "fixed", 2},    {"RATIO", "real", 0},
      {"NAME", "text", 0}, {"ORDER_DATE", "date", 0}, {"CREATED_AT", "timestamp_ntz", 9}};
  return value;
}

// The chunks as a server sends them: rows without the outer brackets, gzip-compressed.
const std::vector<std::string>& chunks() {
  // Built once on the first call and kept for the program's life, so generating and compressing
  // stay outside the timed iterations.
  static const std::vector<std::string> value = [] {
    std::vector<std::string> out;
    for (size_t start = 0; start < kRows; start += kChunkRows) {
      std::string text;
      for (size_t i = start; i < start + kChunkRows; ++i) {
        if (i > start) text += ',';
        // Every value is a JSON string, except ORDER_DATE on every tenth row, which is null; row
        // 12 gives ["12","12.22","1.714286","customer 12","19012","1700000012.123456789"].
        text +=
            "[\"" + std::to_string(i) + "\",\"" + std::to_string(i % 100000) + "." +
            std::to_string(10 + i % 90) + "\",\"" + std::to_string(static_cast<double>(i) / 7) +
            "\",\"customer " + std::to_string(i % 977) + "\"," +
            (i % 10 == 0 ? std::string("null") : "\"" + std::to_string(19000 + i % 1000) + "\"") +
            ",\"" + std::to_string(1700000000 + i) + ".123456789\"]";
      }
      out.push_back(gzip(text));
    }
    return out;
  }();
  return value;
}

void BM_DecodeChunkedResult(benchmark::State& state) {
  const auto& input = chunks();
  for (auto _ : state) {
    std::vector<qsa::snowflake::Row> rows;
    // Reserving the full count keeps vector growth out of the timing; each decode_chunk appends to
    // rows.
    rows.reserve(kRows);
    for (const auto& chunk : input) qsa::snowflake::decode_chunk(columns(), chunk, rows);
    benchmark::DoNotOptimize(rows.data());
    // A wrong count marks the run as failed.
    if (rows.size() != kRows) state.SkipWithError("row count differs");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
  rusage usage{};
  // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes; it is the peak of the
  // whole process, the cached chunks included.
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

BENCHMARK(BM_DecodeChunkedResult)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
