#include "tokenizer/encoding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"
#include "tokenizer/encodings.h"

namespace qsa::tokenizer {
namespace {

const std::string kDataDir = QSA_TEST_DATA_DIR "/tokenizer";

using qsa::testing::read_file;

// The installed o200k_base ranks; the counts below come from the reference tokenizer.
const Encoding& o200k() { return encoding_for_model("gpt-4o-mini"); }

TEST(EncodingCount, MatchesReferenceOnCaseTable) {
  const auto cases = nlohmann::json::parse(read_file(kDataDir + "/cases.json"));
  ASSERT_GT(cases.size(), 50U);
  for (const auto& c : cases) {
    std::string text;
    const int repeat = c.value("repeat", 1);
    for (int i = 0; i < repeat; ++i) text += c.at("text").get<std::string>();
    EXPECT_EQ(o200k().count(text), c.at("count").get<std::size_t>()) << c.at("name");
  }
}

TEST(EncodingCount, MatchesReferenceOnFiles) {
  std::istringstream table(read_file(kDataDir + "/expected_file_counts.tsv"));
  std::string line;
  int files = 0;
  while (std::getline(table, line)) {
    const auto tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const std::string name = line.substr(0, tab);
    EXPECT_EQ(o200k().count(read_file(kDataDir + "/" + name)), std::stoul(line.substr(tab + 1)))
        << name;
    ++files;
  }
  EXPECT_GE(files, 6);
}

TEST(EncodingCount, SpecialTokenTextsAreOrdinaryText) {
  EXPECT_EQ(o200k().count("<|endoftext|>"), 7U);
  EXPECT_EQ(o200k().count("SELECT '<|endoftext|>' AS x; -- <|endofprompt|>"), 19U);
}

TEST(EncodingCount, InvalidUtf8CountsAsReplacementCharacters) {
  // One U+FFFD per maximal invalid subpart: "\xE2\x82" is one subpart, "\xC0\xAF" two.
  EXPECT_EQ(o200k().count("a\xE2\x82z"), o200k().count("a\xEF\xBF\xBDz"));
  EXPECT_EQ(o200k().count("a\xC0\xAFz"), o200k().count("a\xEF\xBF\xBD\xEF\xBF\xBDz"));
  EXPECT_EQ(o200k().count(std::string_view("\xff\x00\xfe", 3)),
            o200k().count(std::string_view("\xEF\xBF\xBD\x00\xEF\xBF\xBD", 7)));
}

// The reference fails on runs this long, so there is no reference count. A long run splits into
// copies of the run's longest token plus a rest, as the 10,000-character runs of cases.json show
// against the reference; these counts are that split for a million characters.
TEST(EncodingCount, CountsMillionCharacterRuns) {
  struct Case {
    char c;
    std::size_t count;
  };
  for (const Case c : {Case{'a', 125000}, Case{' ', 7813}, Case{'\n', 62500}, Case{'\t', 62500},
                       Case{'+', 31250}, Case{'/', 15625}, Case{'1', 333334}}) {
    EXPECT_EQ(o200k().count(std::string(1'000'000, c.c)), c.count) << int(c.c);
  }
}

TEST(EncodingCount, SharedAcrossThreadsGivesSameCounts) {
  const std::string text = read_file(kDataDir + "/files/sql_10k.sql");
  const std::size_t expected = o200k().count(text);
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        if (o200k().count(text) != expected) ++mismatches;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace qsa::tokenizer
