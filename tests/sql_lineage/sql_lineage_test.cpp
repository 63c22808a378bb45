/*
 * Tests parse_sql_lineage on generated SQL and on what it logs. A text it cannot read must give no
 * joins and a reason, plus one debug line carrying that reason but none of the SQL; a readable
 * text logs nothing. The other tests probe the limits: nesting just under and at kMaxParseDepth,
 * parentheses deep enough to be refused rather than crash, deep expression parentheses that stay
 * readable, thousands of joins kept in order, and join lists or CTE references whose size grows
 * with the square. Every call uses platform snowflake, no instance, database db and schema sch.
 */
#include "sql_lineage/sql_lineage.h"

#include <gtest/gtest.h>

#include <string>

#include "common/log.h"

namespace {

using qsa::sql_lineage::kMaxParseDepth;
using qsa::sql_lineage::parse_sql_lineage;

// The URN a bare table name resolves to under database db and schema sch, e.g. "a" gives
// "urn:quarrix:dataset:(urn:quarrix:dataPlatform:snowflake,db.sch.a,PROD)".
std::string urn(const std::string& table) {
  return "urn:quarrix:dataset:(urn:quarrix:dataPlatform:snowflake,db.sch." + table + ",PROD)";
}

// Derived tables nested `depth` deep around a two-table join.
std::string nested(int depth) {
  // Depth 2 gives "SELECT * FROM (SELECT * FROM (SELECT * FROM a JOIN b ON a.id = b.id) d0) d1",
  // and depth 0 gives the bare join.
  std::string sql;
  for (int i = 0; i < depth; ++i) sql += "SELECT * FROM (";
  sql += "SELECT * FROM a JOIN b ON a.id = b.id";
  for (int i = 0; i < depth; ++i) sql += ") d" + std::to_string(i);
  return sql;
}

TEST(SqlLineage, UnreadableTextIsLoggedAtDebugUnderItsOwnLogger) {
  // Collects what the loggers write while it lives.
  qsa::log::Capture capture;
  auto logger = qsa::log::named(qsa::sql_lineage::kLoggerName);
  // Saved so it can be restored as soon as the call returns, before the checks, which leaves other
  // tests at their usual level.
  const auto level = logger->level();
  logger->set_level(spdlog::level::debug);
  // Offset 24 is where "DROP" starts, just after "; ". The second statement is what makes the text
  // unreadable.
  const auto result = parse_sql_lineage("SELECT 'secret' FROM a; DROP TABLE a", "snowflake",
                                        std::nullopt, "db", "sch");
  logger->set_level(level);

  EXPECT_FALSE(result.joins.has_value());
  EXPECT_EQ(result.error, "more than one statement at offset 24");
  EXPECT_NE(capture.text().find("debug sql_parser Cannot read the SQL text: "
                                "more than one statement at offset 24"),
            std::string::npos)
      << capture.text();
  // The string literal from the SQL must not appear anywhere in the log.
  EXPECT_EQ(capture.text().find("secret"), std::string::npos);
}

TEST(SqlLineage, ReadableTextLogsNothing) {
  qsa::log::Capture capture;
  auto logger = qsa::log::named(qsa::sql_lineage::kLoggerName);
  const auto level = logger->level();
  logger->set_level(spdlog::level::debug);
  const auto result = parse_sql_lineage("SELECT 1", "snowflake", std::nullopt, "db", "sch");
  logger->set_level(level);
  EXPECT_TRUE(result.joins.has_value());
  // A text that reads fully writes nothing, even at debug level.
  EXPECT_EQ(capture.text(), "");
}

TEST(SqlLineage, NestingUpToTheLimitIsRead) {
  // Each derived table adds one level; the outermost query is one more.
  const auto result =
      parse_sql_lineage(nested(kMaxParseDepth - 1), "snowflake", std::nullopt, "db", "sch");
  // The ASSERT stops the test before joins is dereferenced when the text was unreadable.
  ASSERT_TRUE(result.joins.has_value()) << result.error;
  ASSERT_EQ(result.joins->size(), 1u);
  EXPECT_EQ(result.joins->front().left_tables, std::vector<std::string>{urn("a")});
  EXPECT_EQ(result.joins->front().right_tables, std::vector<std::string>{urn("b")});
}

// The limit must hold however the depth is reached: derived tables exactly at kMaxParseDepth and
// far beyond it, parentheses around a whole query, and parentheses around a single table name.
TEST(SqlLineage, DeeperNestingIsUnreadableNotACrash) {
  for (const std::string& sql :
       {nested(kMaxParseDepth), nested(100000),
        std::string(200000, '(') + "SELECT 1" + std::string(200000, ')'),
        "SELECT * FROM " + std::string(200000, '(') + "a" + std::string(200000, ')')}) {
    const auto result = parse_sql_lineage(sql, "snowflake", std::nullopt, "db", "sch");
    EXPECT_FALSE(result.joins.has_value());
    EXPECT_NE(result.error.find("nesting deeper than the parse limit"), std::string::npos)
        << result.error;
  }
}

// Parentheses around expressions, in the select list and in the WHERE clause, do not count toward
// the limit. The comma join of a and b with its WHERE condition still gives one join.
TEST(SqlLineage, DeepParenthesesInsideAnExpressionAreFine) {
  const std::string sql = "SELECT " + std::string(100000, '(') + "1" + std::string(100000, ')') +
                          " FROM a, b WHERE " + std::string(50000, '(') + "a.id = b.id" +
                          std::string(50000, ')');
  const auto result = parse_sql_lineage(sql, "snowflake", std::nullopt, "db", "sch");
  ASSERT_TRUE(result.joins.has_value()) << result.error;
  ASSERT_EQ(result.joins->size(), 1u);
}

// With an ON condition, each join's left list holds only the previous table: the i-th join pairs
// t(i-1) with t(i), and the joins come back in statement order.
TEST(SqlLineage, LargeStatementGivesEveryJoinInOrder) {
  constexpr int kJoins = 3000;
  std::string sql = "SELECT * FROM t0";
  for (int i = 1; i <= kJoins; ++i) {
    sql += " JOIN t" + std::to_string(i) + " ON t" + std::to_string(i - 1) + ".id = t" +
           std::to_string(i) + ".id";
  }
  const auto result = parse_sql_lineage(sql, "snowflake", std::nullopt, "db", "sch");
  ASSERT_TRUE(result.joins.has_value()) << result.error;
  ASSERT_EQ(result.joins->size(), static_cast<std::size_t>(kJoins));
  for (int i = 1; i <= kJoins; ++i) {
    const auto& join = (*result.joins)[static_cast<std::size_t>(i - 1)];
    ASSERT_EQ(join.left_tables, std::vector<std::string>{urn("t" + std::to_string(i - 1))});
    ASSERT_EQ(join.right_tables, std::vector<std::string>{urn("t" + std::to_string(i))});
  }
}

// Joins without conditions: the k-th lists all k earlier tables on its left.
std::string unconditioned_joins(int joins) {
  std::string sql = "SELECT * FROM t0";
  for (int i = 1; i <= joins; ++i) sql += " JOIN t" + std::to_string(i);
  return sql;
}

// The left lists add up to 1+2+…+600 = 180300 names for 600 joins and 320400 for 800. The first is
// read in full, and the second is refused with the reason.
TEST(SqlLineage, JoinListsGrowingWithTheSquareAreBounded) {
  const auto within =
      parse_sql_lineage(unconditioned_joins(600), "snowflake", std::nullopt, "db", "sch");
  ASSERT_TRUE(within.joins.has_value()) << within.error;
  ASSERT_EQ(within.joins->size(), 600u);
  EXPECT_EQ(within.joins->back().left_tables.size(), 600u);

  const auto beyond =
      parse_sql_lineage(unconditioned_joins(800), "snowflake", std::nullopt, "db", "sch");
  EXPECT_FALSE(beyond.joins.has_value());
  EXPECT_NE(beyond.error.find("the joins name too many tables"), std::string::npos) << beyond.error;
}

// c reads 4000 tables and is referenced 4001 times (x0 to x4000), so following every reference
// would visit 4001 × 4000 = 16004000 tables; the parser must refuse instead.
TEST(SqlLineage, RepeatedReferencesToALargeCteAreBounded) {
  std::string sql = "WITH c AS (SELECT * FROM t0";
  for (int i = 1; i < 4000; ++i) sql += ", t" + std::to_string(i);
  sql += ") SELECT * FROM c x0";
  for (int i = 1; i <= 4000; ++i) sql += ", c x" + std::to_string(i);
  const auto result = parse_sql_lineage(sql, "snowflake", std::nullopt, "db", "sch");
  EXPECT_FALSE(result.joins.has_value());
  EXPECT_NE(result.error.find("too many table references to follow"), std::string::npos)
      << result.error;
}

}  // namespace
