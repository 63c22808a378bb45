// Token counting speed in the encoding of gpt-4o-mini: MB/s on SQL texts, and the growth of
// the cost with the length of runs of one character (which should be about linear).

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tokenizer/encodings.h"
#include "tokenizer/token_count.h"

namespace {

const qsa::tokenizer::Encoding& encoding() {
  return qsa::tokenizer::encoding_for_model("gpt-4o-mini");
}

std::string read_data(const char* name) {
  std::ifstream in(std::string(QSA_TEST_DATA_DIR "/tokenizer/files/") + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void count_text(benchmark::State& state, const std::string& text) {
  if (text.empty()) {
    state.SkipWithError("missing benchmark text");
    return;
  }
  std::size_t tokens = 0;
  for (auto _ : state) {
    tokens = encoding().count(text);
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["tokens"] = static_cast<double>(tokens);
}

void BM_CountSqlSmall(benchmark::State& state) { count_text(state, read_data("sql_small.sql")); }
BENCHMARK(BM_CountSqlSmall);

void BM_CountSql200k(benchmark::State& state) { count_text(state, read_data("sql_200k.sql")); }
BENCHMARK(BM_CountSql200k);

void BM_CountMixedUnicode(benchmark::State& state) {
  count_text(state, read_data("mixed_unicode.txt"));
}
BENCHMARK(BM_CountMixedUnicode);

// A run of one character: the regex yields one long piece (or pieces of fixed size), so the
// merge work decides the growth.
template <char kChar>
void BM_CountRun(benchmark::State& state) {
  const std::string text(static_cast<std::size_t>(state.range(0)), kChar);
  for (auto _ : state) benchmark::DoNotOptimize(encoding().count(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetComplexityN(state.range(0));
}
BENCHMARK_TEMPLATE(BM_CountRun, 'a')->RangeMultiplier(10)->Range(10'000, 1'000'000)->Complexity();
BENCHMARK_TEMPLATE(BM_CountRun, ' ')->RangeMultiplier(10)->Range(10'000, 1'000'000)->Complexity();
BENCHMARK_TEMPLATE(BM_CountRun, '\n')->RangeMultiplier(10)->Range(10'000, 1'000'000)->Complexity();
BENCHMARK_TEMPLATE(BM_CountRun, '+')->RangeMultiplier(10)->Range(10'000, 1'000'000)->Complexity();

// The memoised path the generator takes for a text it has seen.
void BM_TokenCountMemoHit(benchmark::State& state) {
  const std::string text = read_data("sql_small.sql");
  qsa::tokenizer::_token_count(text);
  for (auto _ : state) benchmark::DoNotOptimize(qsa::tokenizer::_token_count(text));
}
BENCHMARK(BM_TokenCountMemoHit);

}  // namespace

BENCHMARK_MAIN();
