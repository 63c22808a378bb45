/*
 * Tests URN parsing and the typed URN classes. Urn::from_string returns a pointer to an object
 * whose class follows the entity type, splits the key into parts, and keeps the text so that
 * to_string gives it back unchanged. Each typed class's from_string accepts either text or an
 * already parsed Urn, and rejects other kinds. Dataset names are escaped into their key part and
 * decoded from it. Errors are qsa::InvalidArgument, with a message that quotes the text and gives
 * the reason, and OrderedSet is checked to keep first-seen order and to deduplicate URNs by their
 * equality and hash.
 */
#include "quarrix/urn.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_set>

#include "common/errors.h"
#include "quarrix/ordered_set.h"
#include "support/test_support.h"

namespace {

using qsa::quarrix::DataPlatformInstanceUrn;
using qsa::quarrix::DataPlatformUrn;
using qsa::quarrix::DatasetUrn;
using qsa::quarrix::OrderedSet;
using qsa::quarrix::QueryUrn;
using qsa::quarrix::SchemaFieldUrn;
using qsa::quarrix::Urn;

// A dataset URN whose first key part is itself a data platform URN. This nesting is what makes the
// splitting rules matter, and most tests reuse it.
const std::string kOrders =
    "urn:quarrix:dataset:(urn:quarrix:dataPlatform:snowflake,db.sch.orders,PROD)";

// parts holds the key parts as written in the text, escapes included, not decoded values.
struct ValidCase {
  std::string text;
  std::string entity_type;
  std::vector<std::string> parts;
};

// A key that starts with a parenthesis is a tuple split only at commas of its outermost level, so
// "(a,(b,c),d)" gives a, (b,c) and d. Any other key is one part taken whole, which is why
// "query:a:b" has the single part "a:b".
TEST(Urn, ParsesValidTextsIntoTheirParts) {
  const std::vector<ValidCase> cases = {
      {kOrders, "dataset", {"urn:quarrix:dataPlatform:snowflake", "db.sch.orders", "PROD"}},
      {"urn:quarrix:dataPlatform:snowflake", "dataPlatform", {"snowflake"}},
      {"urn:quarrix:dataPlatformInstance:(urn:quarrix:dataPlatform:snowflake,acme)",
       "dataPlatformInstance",
       {"urn:quarrix:dataPlatform:snowflake", "acme"}},
      {"urn:quarrix:query:abc-123", "query", {"abc-123"}},
      {"urn:quarrix:schemaField:(" + kOrders + ",customer_id)",
       "schemaField",
       {kOrders, "customer_id"}},
      // A comma inside a nested part does not split the tuple; a dotted path stays whole.
      {"urn:quarrix:schemaField:(" + kOrders + ",address.(city,zip))",
       "schemaField",
       {kOrders, "address.(city,zip)"}},
      {"urn:quarrix:corpuser:jdoe", "corpuser", {"jdoe"}},
      {"urn:quarrix:tag:(a,(b,c),d)", "tag", {"a", "(b,c)", "d"}},
      {"urn:quarrix:query:a:b", "query", {"a:b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto urn = Urn::from_string(c.text);
    // Parsing keeps the exact text, so printing returns it unchanged.
    EXPECT_EQ(urn->to_string(), c.text);
    EXPECT_EQ(urn->entity_type(), c.entity_type);
    EXPECT_EQ(urn->key_parts(), c.parts);
  }
}

// The entity type picks the class: dataset, query, dataPlatform and schemaField each get their own
// class, while a type such as corpuser gets an object that is neither a dataset nor a query URN.
TEST(Urn, GivesTheClassOfItsKind) {
  EXPECT_NE(dynamic_cast<const DatasetUrn*>(Urn::from_string(kOrders).get()), nullptr);
  EXPECT_NE(dynamic_cast<const QueryUrn*>(Urn::from_string("urn:quarrix:query:q1").get()), nullptr);
  EXPECT_NE(dynamic_cast<const DataPlatformUrn*>(
                Urn::from_string("urn:quarrix:dataPlatform:snowflake").get()),
            nullptr);
  EXPECT_NE(dynamic_cast<const SchemaFieldUrn*>(
                Urn::from_string("urn:quarrix:schemaField:(" + kOrders + ",a)").get()),
            nullptr);
  auto generic = Urn::from_string("urn:quarrix:corpuser:jdoe");
  EXPECT_EQ(dynamic_cast<const DatasetUrn*>(generic.get()), nullptr);
  EXPECT_EQ(dynamic_cast<const QueryUrn*>(generic.get()), nullptr);
}

struct InvalidCase {
  std::string text;
  std::string reason;
};

// The cases go from the outside in: a case-sensitive "urn:" prefix, the "quarrix" namespace, a
// non-empty entity type without parentheses, a non-empty key, balanced parentheses with nothing
// after the closing one, no empty tuple part, and then the rules of each kind. A plain key counts
// as one part, so "dataset:db.sch.orders" fails the three-part rule rather than a syntax rule.
TEST(Urn, RejectsMalformedTextsSayingWhy) {
  const std::vector<InvalidCase> cases = {
      {"", "no \"urn:\" prefix"},
      {"quarrix:dataset:x", "no \"urn:\" prefix"},
      {"URN:quarrix:query:x", "no \"urn:\" prefix"},
      {"urn:other:dataset:(a,b,c)", "wrong namespace"},
      {"urn:quarrix", "wrong namespace"},
      {"urn:quarrix::abc", "empty entity type"},
      {"urn:quarrix:", "empty entity type"},
      {"urn:quarrix:query", "empty key"},
      {"urn:quarrix:query:", "empty key"},
      {"urn:quarrix:da(ta:x", "the entity type is not a name"},
      {"urn:quarrix:dataset:(urn:quarrix:dataPlatform:snowflake,db.t,PROD",
       "unbalanced parentheses"},
      {"urn:quarrix:dataset:urn:quarrix:dataPlatform:snowflake,db.t,PROD)",
       "unbalanced parentheses"},
      {"urn:quarrix:tag:())(", "unbalanced parentheses"},
      {"urn:quarrix:tag:(a,b)c", "text after the key's closing parenthesis"},
      {"urn:quarrix:tag:(a,,b)", "empty part in the key"},
      {"urn:quarrix:dataset:(urn:quarrix:dataPlatform:snowflake,db.t)",
       "a dataset key needs three parts"},
      {"urn:quarrix:dataset:(urn:quarrix:dataPlatform:snowflake,db.t,PROD,x)",
       "a dataset key needs three parts"},
      {"urn:quarrix:dataset:db.sch.orders", "a dataset key needs three parts"},
      {"urn:quarrix:dataset:(snowflake,db.t,PROD)", "is not a data platform URN"},
      {"urn:quarrix:dataset:(urn:quarrix:query:q,db.t,PROD)", "is not a data platform URN"},
      {"urn:quarrix:dataPlatform:(a,b)", "a data platform key is a plain name"},
      {"urn:quarrix:dataPlatformInstance:(urn:quarrix:dataPlatform:snowflake)", "needs two parts"},
      {"urn:quarrix:query:(a,b)", "a query key is a plain id"},
      {"urn:quarrix:schemaField:(urn:quarrix:query:q,col)", "is not a dataset URN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // StartsWith fixes the quoted prefix exactly, while HasSubstr lets other wording surround the
    // reason.
    EXPECT_THROW_THAT(Urn::from_string(c.text), qsa::InvalidArgument,
                      ::testing::AllOf(::testing::StartsWith("invalid URN \"" + c.text + "\": "),
                                       ::testing::HasSubstr(c.reason)));
  }
}

// dataset_urn_text escapes the four characters that would break the tuple (comma, both parentheses
// and the percent sign) as %2C, %28, %29 and %25. Escaping % as well keeps decoding unambiguous: a
// name holding "%2C" is written "%252C" and reads back as "%2C", not as a comma.
TEST(DatasetUrn, AnyTableNameRoundTripsThroughItsText) {
  struct Case {
    std::string name;
    std::string part;  // as written in the URN text
  };
  const Case cases[] = {
      {"db.sch.orders", "db.sch.orders"},
      {"db.sch.a,b", "db.sch.a%2Cb"},
      {"db.sch.f(x)", "db.sch.f%28x%29"},
      {"db.sch.)(,", "db.sch.%29%28%2C"},
      {"db.sch.100%", "db.sch.100%25"},
      {"db.sch.%2C not an escape", "db.sch.%252C not an escape"},
      {"db.sch.\"quoted, (odd)\" 50%", "db.sch.\"quoted%2C %28odd%29\" 50%25"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = qsa::quarrix::dataset_urn_text("snowflake", c.name, "PROD");
    EXPECT_EQ(text, "urn:quarrix:dataset:(urn:quarrix:dataPlatform:snowflake," + c.part + ",PROD)");
    DatasetUrn urn = DatasetUrn::from_string(text);
    EXPECT_EQ(urn.name(), c.name);
    EXPECT_EQ(urn.to_string(), text);
    // The raw key part stays escaped, and only name() decodes it.
    EXPECT_EQ(urn.key_parts()[1], c.part);
    EXPECT_EQ(urn.get_data_platform_urn().platform_name(), "snowflake");
    EXPECT_EQ(urn.env(), "PROD");
    // Building from the parsed generic URN gives a value equal to the one parsed from text.
    EXPECT_EQ(DatasetUrn::from_string(*Urn::from_string(text)), urn);
  }
}

// Decoding turns only %2C, %28, %29 and %25 back into characters, with hex digits in either case,
// so "%2c" becomes a comma. Any other escape, or one that is cut off, is kept as written, and
// decode_dataset_name agrees with name() on every case.
TEST(DatasetUrn, NamePartDecodesOnlyItsFourEscapes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"db.sch.a%2cb%28%29", "db.sch.a,b()"},  // hex digits in either case
      {"db.sch.a%20b%2", "db.sch.a%20b%2"},    // other escapes and a cut one stay as written
      {"db.sch.f(x)", "db.sch.f(x)"},          // balanced parentheses as written before
      {"db.sch.%zz%", "db.sch.%zz%"},
  };
  for (const auto& [part, name] : cases) {
    SCOPED_TRACE(part);
    EXPECT_EQ(DatasetUrn::from_string("urn:quarrix:dataset:(urn:quarrix:dataPlatform:snowflake," +
                                      part + ",PROD)")
                  .name(),
              name);
    EXPECT_EQ(qsa::quarrix::decode_dataset_name(part), name);
  }
}

// A typed parser refuses another kind whether it gets text or a parsed Urn, and its message names
// the kind it wanted, as in "not a query URN".
TEST(Urn, TypedParsersRejectOtherKinds) {
  EXPECT_THROW(DatasetUrn::from_string("urn:quarrix:query:q1"), qsa::InvalidArgument);
  EXPECT_THROW(QueryUrn::from_string(kOrders), qsa::InvalidArgument);
  EXPECT_THROW(DatasetUrn::from_string(*Urn::from_string("urn:quarrix:query:q1")),
               qsa::InvalidArgument);
  try {
    QueryUrn::from_string(kOrders);
  } catch (const qsa::InvalidArgument& e) {
    EXPECT_EQ(std::string(e.what()), "invalid URN \"" + kOrders + "\": not a query URN");
  }
}

TEST(Urn, StaysLinearAndSafeOnHostileInput) {
  // Deep nesting and long texts: answered (or refused) without recursion or quadratic work.
  std::string deep = "urn:quarrix:tag:" + std::string(200000, '(') + std::string(200000, ')');
  // The outer pair forms a tuple whose only part is all the remaining nested parentheses, so there
  // is exactly one part.
  EXPECT_EQ(Urn::from_string(deep)->key_parts().size(), 1u);
  std::string unbalanced = "urn:quarrix:tag:" + std::string(200000, '(');
  EXPECT_THROW(Urn::from_string(unbalanced), qsa::InvalidArgument);
  std::string many = "urn:quarrix:tag:(" + std::string(100000, ',') + ")";
  // The 100000 commas make only empty parts, so the text is refused.
  EXPECT_THROW(Urn::from_string(many), qsa::InvalidArgument);
  try {
    Urn::from_string("x" + std::string(100000, 'y'));
  } catch (const qsa::InvalidArgument& e) {
    EXPECT_LT(std::string(e.what()).size(), 400u);  // the quoted text is an excerpt
  }

  // The fixed seed makes the run repeatable. Half of the 20000 texts start with "urn:quarrix:" to
  // get past the prefix checks, and each adds up to 59 characters from an alphabet rich in URN
  // syntax. Each text must either throw qsa::InvalidArgument or round-trip exactly; any other
  // exception fails the test.
  std::mt19937 random(42);
  const std::string alphabet = "urn:quarrix:dataset(),Platformsnowflake.PROD x";
  for (int i = 0; i < 20000; ++i) {
    std::string text = i % 2 == 0 ? "urn:quarrix:" : "";
    std::size_t length = random() % 60;
    for (std::size_t j = 0; j < length; ++j) text += alphabet[random() % alphabet.size()];
    try {
      auto urn = Urn::from_string(text);
      EXPECT_EQ(urn->to_string(), text);
    } catch (const qsa::InvalidArgument&) {
    }
  }
}

TEST(DatasetUrn, ReadsNamePlatformAndEnv) {
  auto urn = DatasetUrn::from_string(kOrders);
  EXPECT_EQ(urn.name(), "db.sch.orders");
  EXPECT_EQ(urn.env(), "PROD");
  EXPECT_EQ(urn.get_data_platform_urn().platform_name(), "snowflake");
  EXPECT_EQ(urn.get_data_platform_urn().to_string(), "urn:quarrix:dataPlatform:snowflake");
  auto bigquery =
      DatasetUrn::from_string("urn:quarrix:dataset:(urn:quarrix:dataPlatform:Snowflake,a.b.c,DEV)");
  // The platform name keeps its case, so "Snowflake" is not lowered.
  EXPECT_EQ(bigquery.get_data_platform_urn().platform_name(), "Snowflake");

  // An instance key is a data platform URN followed by the instance name.
  auto instance = DataPlatformInstanceUrn::from_string(
      "urn:quarrix:dataPlatformInstance:(urn:quarrix:dataPlatform:snowflake,acme)");
  EXPECT_EQ(instance.instance(), "acme");
  EXPECT_EQ(instance.get_data_platform_urn().platform_name(), "snowflake");
}

// Equality and hashing go by the text: the hash equals that of the text string, so the two equal
// values take one slot and the set holds two entries.
TEST(DatasetUrn, FromTextOrParsedUrnIsEqualAndHashesByText) {
  auto from_text = DatasetUrn::from_string(kOrders);
  auto parsed = Urn::from_string(kOrders);
  auto from_urn = DatasetUrn::from_string(*parsed);
  EXPECT_EQ(from_text, from_urn);
  EXPECT_EQ(from_text.to_string(), kOrders);
  EXPECT_EQ(std::hash<DatasetUrn>{}(from_text), std::hash<std::string>{}(kOrders));

  auto other = DatasetUrn::from_string(
      "urn:quarrix:dataset:(urn:quarrix:dataPlatform:snowflake,db.sch.customers,PROD)");
  EXPECT_NE(from_text, other);
  std::unordered_set<DatasetUrn> set = {from_text, from_urn, other};
  EXPECT_EQ(set.size(), 2u);

  auto query = QueryUrn::from_string("urn:quarrix:query:q1");
  EXPECT_EQ(query.id(), "q1");
  EXPECT_EQ(query, QueryUrn::from_string("urn:quarrix:query:q1"));
}

TEST(OrderedSet, KeepsEachItemOnceInFirstSeenOrder) {
  std::vector<std::string> items = {"b", "a", "b", "c", "a"};
  // Construction keeps the first of each duplicate, so b, a, b, c, a becomes b, a, c.
  OrderedSet<std::string> set(items);
  EXPECT_EQ(set.items(), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_TRUE(set.contains("c"));
  // insert reports whether the item was new: false for the existing "a", true for "d".
  EXPECT_FALSE(set.insert("a"));
  EXPECT_TRUE(set.insert("d"));
  EXPECT_EQ(set.size(), 4u);

  // DatasetUrn works as an item through its equality and hash, so the second copy is dropped.
  OrderedSet<DatasetUrn> urns{DatasetUrn::from_string(kOrders), DatasetUrn::from_string(kOrders)};
  EXPECT_EQ(urns.size(), 1u);
}

}  // namespace
