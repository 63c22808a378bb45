// Generated models with hostile texts survive to_yaml followed by from_yaml exactly.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <set>

#include "common/utf8.h"
#include "quarrix_semantic_agent/semantic_model.h"

namespace quarrix_semantic_agent {

// Failure messages show models and plain values as indented JSON.
inline void PrintTo(const SemanticModel& model, std::ostream* os) { *os << model.to_json(2); }
// Google Test finds both PrintTo overloads by argument-dependent lookup, so they must stay in the
// model's namespace and not move into the anonymous one below; the kind name tells apart values
// whose JSON text alone could look alike.
inline void PrintTo(const PlainValue& value, std::ostream* os) {
  *os << value.kind_name() << " " << plain_to_json(value);
}

namespace {

const std::vector<std::string>& hostile_fragments() {
  // Built once on first call and shared by every generator; "nul\0byte" goes through the
  // length-taking string constructor so the embedded NUL byte is kept.
  static const std::vector<std::string> kFragments = {
      // YAML 1.1 keywords in every casing, and near misses.
      "yes", "Yes", "YES", "no", "No", "NO", "true", "True", "TRUE", "false", "False", "FALSE",
      "on", "On", "ON", "off", "Off", "OFF", "y", "n", "null", "Null", "NULL", "~", "nULL", "<<",
      "=",
      // Number, base-60 and date look-alikes.
      "0", "-0", "+1", "007", "09", "0x1F", "0b101", "0o17", "1_000", "1:30", "-1:30", "1:30.5",
      "190:20:30", "1e3", "1.5e+3", "1.", ".5", "-.5", ".inf", "-.Inf", "+.INF", ".nan", ".NaN",
      "2024-01-31", "2024-1-5", "2024-02-30", "2001-12-14 21:59:43.10 -5",
      "2001-12-14t21:59:43.10-05:00", "12:30:00", "99999999999999999999",
      // Indicators, blanks, quotes and line breaks.
      "", " ", "  leading", "trailing ", "a: b", "a:b", "key:", ":", "#", "#comment", "a #b",
      "'single'", "\"double\"", "it's", "- item", "-", "--- ", "---", "...", "? q", "[x]", "{y: 1}",
      "*alias", "&anchor", "!tag", "!!str", "|", ">", "%YAML", "@at", "`tick`", ",", "\n", "a\nb",
      "\r\n", "\t", "tab\there", "back\\slash", "\\n", "\\x41",
      // Non-ASCII, YAML line breaks outside ASCII, controls.
      "ñandú", "日本語", "emoji 😀", "\xc2\x85", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xef\xbb\xbf",
      "\xc2\xa0", "\x01\x7f", std::string("nul\0byte", 8), "\xc2\x9f", "\xef\xbf\xbe",
      // Ordinary words.
      "orders", "ORDER_ID", "Total revenue", "SUM(AMOUNT)"};
  return kFragments;
}

// All randomness comes from one mt19937 seeded in the constructor, so a seed reproduces its model,
// though the distributions' output may differ between standard library implementations; every draw
// shifts later ones, so reordering calls changes the model each seed yields.
class ModelGenerator {
 public:
  explicit ModelGenerator(std::uint32_t seed) : rng_(seed) {}

  // Relationships are either absent or present with zero to two entries, so a missing list and an
  // empty list are both produced.
  SemanticModel model() {
    SemanticModel m;
    m.name = text();
    m.description = maybe_text();
    const int table_count = below(4);
    for (int i = 0; i < table_count; ++i) m.tables.push_back(table());
    if (chance()) {
      m.relationships.emplace();
      for (int i = below(3); i > 0; --i) m.relationships->push_back(relationship());
    }
    return m;
  }

 private:
  // Returns 0 to n-1 inclusive; n must be at least 1.
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool chance() { return below(2) == 0; }

  // Random Unicode scalar values, weighted towards controls, C1 and the YAML-special ranges.
  std::string random_code_points() {
    // A range is picked uniformly before a code point inside it, so the small ranges weigh as much
    // as the huge supplementary one; surrogates D800 to DFFF fall outside every range, so each
    // value is encodable.
    static const std::vector<std::pair<char32_t, char32_t>> kRanges = {
        {0x00, 0x7F},    {0x80, 0xFF},     {0x2000, 0x206F},   {0xFEF0, 0xFFFF},
        {0x100, 0xD7FF}, {0xE000, 0xFFFD}, {0x10000, 0x10FFFF}};
    std::string out;
    // Between one and six code points per text.
    for (int n = below(6) + 1; n > 0; --n) {
      const auto& [lo, hi] =
          kRanges[static_cast<std::size_t>(below(static_cast<int>(kRanges.size())))];
      const auto cp = std::uniform_int_distribution<std::uint32_t>(lo, hi)(rng_);
      qsa::utf8::append(out, static_cast<char32_t>(cp));
    }
    return out;
  }

  std::string text() {
    // One text in eight is random code points; the rest join one to three pool fragments.
    if (below(8) == 0) return random_code_points();
    const auto& pool = hostile_fragments();
    std::string out = pool[static_cast<std::size_t>(below(static_cast<int>(pool.size())))];
    // extra runs from -1 to 2, so draws 0 and 1 both give a single fragment and draw 3 gives three
    // in total.
    for (int extra = below(4) - 1; extra > 0; --extra) {
      out += pool[static_cast<std::size_t>(below(static_cast<int>(pool.size())))];
    }
    return out;
  }
  std::optional<std::string> maybe_text() {
    if (chance()) return std::nullopt;
    return text();
  }
  std::optional<bool> maybe_bool() {
    // Absent, false and true each come up with probability one third.
    switch (below(3)) {
      case 0:
        return std::nullopt;
      case 1:
        return false;
      default:
        return true;
    }
  }
  std::optional<std::vector<std::string>> maybe_texts() {
    if (chance()) return std::nullopt;
    std::vector<std::string> out;
    // A present list may still be empty.
    for (int i = below(4); i > 0; --i) out.push_back(text());
    return out;
  }

  double number() {
    // Covers negative zero, the smallest subnormal, the largest finite value, both infinities and
    // NaN.
    static const std::vector<double> kSpecial = {0.0,
                                                 -0.0,
                                                 0.1,
                                                 1.5,
                                                 100.0,
                                                 1e20,
                                                 1e-7,
                                                 5e-324,
                                                 -2.5e-300,
                                                 std::numeric_limits<double>::max(),
                                                 std::numeric_limits<double>::infinity(),
                                                 -std::numeric_limits<double>::infinity(),
                                                 std::numeric_limits<double>::quiet_NaN()};
    if (chance())
      return kSpecial[static_cast<std::size_t>(below(static_cast<int>(kSpecial.size())))];
    double d;
    do {
      // Random bit patterns reach every exponent, subnormals and infinities; NaN patterns are
      // drawn again, so the only NaN produced is the quiet NaN from the list above.
      d = std::bit_cast<double>(std::uniform_int_distribution<std::uint64_t>()(rng_));
    } while (std::isnan(d));
    return d;
  }

  PlainValue sample(int depth) {
    // Cases 8 and 9 make containers and are only reachable below depth 2, so nesting stops two
    // containers deep: sample(0) list, sample(1) map, sample(2) scalar.
    switch (below(depth > 1 ? 8 : 10)) {
      case 0:
        return nullptr;
      case 1:
        return chance();
      case 2: {
        static const std::vector<std::int64_t> kInts = {0, -1, 42,
                                                        std::numeric_limits<std::int64_t>::min(),
                                                        std::numeric_limits<std::int64_t>::max()};
        // The 5 must equal the size of kInts.
        if (chance()) return kInts[static_cast<std::size_t>(below(5))];
        // The default distribution spans the whole int64 range, both extremes included.
        return std::uniform_int_distribution<std::int64_t>()(rng_);
      }
      case 3:
        return number();
      case 4:
      case 5:
        return text();
      case 6:
        // One date-only timestamp and one with fractional seconds and a negative offset.
        return chance() ? Timestamp{"2024-01-31"} : Timestamp{"2001-12-14T21:59:43.100000-05:00"};
      case 7:
        // Long strings of 1001 or 1030 characters.
        return std::string(below(2) ? 1001 : 1030, 'k');
      case 8: {
        PlainValue::List list;
        for (int i = below(3); i > 0; --i) list.push_back(sample(depth + 1));
        return list;
      }
      default: {
        PlainValue::Map map;
        std::set<std::string> keys;
        for (int i = below(4); i > 0; --i) {
          // One key in six is 1100 characters long; a duplicate key is skipped, not redrawn, so a
          // map can hold fewer entries than were drawn.
          std::string key = below(6) == 0 ? std::string(1100, 'x') : text();
          if (keys.insert(key).second) map.emplace_back(std::move(key), sample(depth + 1));
        }
        return map;
      }
    }
  }
  // Zero to four values, each starting at depth 0.
  std::optional<std::vector<PlainValue>> maybe_samples() {
    if (chance()) return std::nullopt;
    std::vector<PlainValue> out;
    for (int i = below(5); i > 0; --i) out.push_back(sample(0));
    return out;
  }

  // Fills the fields shared by TimeDimension and Fact; Column must have every member set here.
  template <class Column>
  Column column() {
    Column c;
    c.name = text();
    c.expr = text();
    c.data_type = text();
    c.synonyms = maybe_texts();
    c.description = maybe_text();
    c.unique = maybe_bool();
    c.sample_values = maybe_samples();
    return c;
  }

  Dimension dimension() {
    Dimension d;
    d.name = text();
    d.expr = text();
    d.data_type = text();
    d.synonyms = maybe_texts();
    d.description = maybe_text();
    d.unique = maybe_bool();
    d.sample_values = maybe_samples();
    if (chance()) {
      // Braced initialisation evaluates left to right, so the four draws happen in a fixed order.
      d.cortex_search_service =
          CortexSearchService{text(), maybe_text(), maybe_text(), maybe_text()};
    }
    d.is_enum = maybe_bool();
    return d;
  }

  template <class T, class Make>
  std::optional<std::vector<T>> maybe_list(Make make) {
    if (chance()) return std::nullopt;
    std::vector<T> out;
    for (int i = below(3); i > 0; --i) out.push_back(make());
    return out;
  }

  std::shared_ptr<LogicalTable> table() {
    auto t = std::make_shared<LogicalTable>();
    t->name = text();
    t->description = maybe_text();
    // Three required texts, drawn left to right.
    t->base_table = BaseTable{text(), text(), text()};
    if (chance()) {
      // A present primary key may still have no columns.
      t->primary_key.emplace();
      for (int i = below(3); i > 0; --i) t->primary_key->columns.push_back(text());
    }
    t->dimensions = maybe_list<Dimension>([this] { return dimension(); });
    t->time_dimensions = maybe_list<TimeDimension>([this] { return column<TimeDimension>(); });
    t->facts = maybe_list<Fact>([this] { return column<Fact>(); });
    t->metrics = maybe_list<Metric>([this] {
      // Braced initialisation keeps the draw order fixed, which keeps seeds reproducible.
      return Metric{text(), text(), text(), maybe_texts(), maybe_text(), maybe_samples()};
    });
    t->filters = maybe_list<Filter>([this] {
      return Filter{text(), text(), maybe_texts(), maybe_text()};
    });
    return t;
  }

  Relationship relationship() {
    Relationship r;
    r.name = text();
    r.left_table = text();
    r.right_table = text();
    for (int i = below(3); i > 0; --i) r.relationship_columns.push_back({text(), text()});
    // Each enum uses only these two values.
    r.join_type = chance() ? JoinType::kInner : JoinType::kLeftOuter;
    r.relationship_type = chance() ? RelationshipType::kOneToOne : RelationshipType::kManyToOne;
    return r;
  }

  std::mt19937 rng_;
};

// Checks 400 seeds: the parsed model must equal the expected one, and writing it again must give
// the same YAML text.
TEST(SemanticModelRoundTrip, HostileModelsSurviveYaml) {
  for (std::uint32_t seed = 1; seed <= 400; ++seed) {
    const SemanticModel model = ModelGenerator(seed).model();
    // Timestamps in sample_values come back as their ISO text; everything else unchanged.
    const SemanticModel expected = SemanticModel::from_plain(model.to_plain(true));
    const std::string yaml = model.to_yaml();
    SemanticModel back;
    try {
      // A parse error reports its seed and the YAML; FAIL returns from the test, so later seeds
      // are not run.
      back = SemanticModel::from_yaml(yaml);
    } catch (const std::exception& e) {
      FAIL() << "seed " << seed << ": " << e.what() << "\n" << yaml;
    }
    // ASSERT stops at the first bad seed, keeping the output down to one reproducible case.
    ASSERT_EQ(back, expected) << "seed " << seed << "\n" << yaml;
    // The YAML must be a fixed point: writing the parsed model yields identical text.
    ASSERT_EQ(back.to_yaml(), yaml) << "seed " << seed;
  }
}

// JSON has no infinity or NaN: the writers put null in their place.
PlainValue finite_only(const PlainValue& v) {
  // isfinite is false for both infinities and NaN, so all three become null.
  if (v.is<double>() && !std::isfinite(v.as<double>())) return nullptr;
  if (v.is<PlainValue::List>()) {
    PlainValue::List out;
    for (const auto& e : v.as<PlainValue::List>()) out.push_back(finite_only(e));
    return out;
  }
  if (v.is<PlainValue::Map>()) {
    PlainValue::Map out;
    // Map is a sequence of pairs, so entry order is kept and comparisons stay order-sensitive.
    for (const auto& [k, e] : v.as<PlainValue::Map>()) out.emplace_back(k, finite_only(e));
    return out;
  }
  return v;
}

// Checks 150 seeds with defaults both kept and excluded, comparing the parsed compact JSON to the
// plain form and both JSON layouts to nlohmann's own dumps.
TEST(SemanticModelRoundTrip, JsonFormsParseBackToThePlainForm) {
  for (std::uint32_t seed = 1; seed <= 150; ++seed) {
    const SemanticModel model = ModelGenerator(seed).model();
    for (bool exclude_defaults : {false, true}) {
      const PlainValue expected = finite_only(model.to_plain(exclude_defaults));
      // Passing no indent asks for compact output.
      const std::string compact = model.to_json(std::nullopt, exclude_defaults);
      // ordered_json keeps object keys in document order, so a reordered map would fail the
      // comparison.
      const auto parsed = nlohmann::ordered_json::parse(compact);
      ASSERT_EQ(PlainValue::from_json(parsed), expected) << "seed " << seed << "\n" << compact;
      // Compact means nothing between tokens: a re-dump without whitespace gives the same text.
      EXPECT_EQ(parsed.dump(), compact) << "seed " << seed;
      // The indented form is laid out as nlohmann::json lays it out.
      EXPECT_EQ(parsed.dump(2), model.to_json(2, exclude_defaults)) << "seed " << seed;
    }
  }
}

}  // namespace
}  // namespace quarrix_semantic_agent
