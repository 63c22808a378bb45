/*
 * Tests turning query results into JSON values. Each column is decoded from its wire text
 * according to its type and scale. The tests cover gzip or plain chunks of rows appended to an
 * existing vector, the limit on how far a chunk may inflate, malformed chunks and rows, and
 * reading the column list from a rowtype array. Errors are RuntimeError, and a value error names
 * its column.
 */
#include "snowflake/result.h"

#include <gtest/gtest.h>

#include "common/errors.h"
#include "support/test_support.h"
#include "warehouse/warehouse_stand_in.h"

namespace {

using qsa::testing::gzip;
using ::testing::HasSubstr;

using nlohmann::json;
using qsa::snowflake::Column;

// Comparing value.type() as well catches a right number of the wrong kind, such as 0 for 0.0 or
// 123 for "123".
TEST(SnowflakeResult, DecodesEveryColumnType) {
  struct Case {
    const char* type;
    int scale;
    const char* wire;
    json expected;
  };
  // Fixed values become integers while they fit int64 and decimal strings beyond. With a scale
  // they become doubles, except when the unscaled digits pass 2^53 (9007199254740993 is 2^53+1) or
  // the scale is large, where the wire text is kept exactly. Dates count days from 1970, so 19723
  // is 2024-01-01. Times count seconds of the day: 45296 is 12*3600+34*60+56. A timestamp_tz
  // carries a second field of offset minutes plus 1440, so 1560 gives +02:00 and 1110 gives
  // -05:30. The local time is shifted by that offset, and -1.250 rounds down to the earlier
  // second.
  const Case cases[] = {
      {"fixed", 0, "123", 123},
      {"fixed", 0, "-9223372036854775808", INT64_MIN},
      {"fixed", 0, "9223372036854775808", "9223372036854775808"},
      {"fixed", 0, "-99999999999999999999999999999999999999",
       "-99999999999999999999999999999999999999"},
      {"fixed", 2, "12.34", 12.34},
      {"fixed", 2, "-0.05", -0.05},
      {"fixed", 2, "1.50", 1.5},
      {"fixed", 2, "0.00", 0.0},
      {"fixed", 1, "0.1", 0.1},
      {"fixed", 2, "90071992547409.93", "90071992547409.93"},
      {"fixed", 3, "9007199254740993.000", "9007199254740993.000"},
      {"fixed", 20, "-0.12345678901234567890", "-0.12345678901234567890"},
      {"real", 0, "1.5", 1.5},
      {"real", 0, "1e300", 1e300},
      {"real", 0, "NaN", "NaN"},
      {"real", 0, "-inf", "-inf"},
      {"text", 0, "a \"quoted\" \u00e9", "a \"quoted\" \u00e9"},
      {"text", 0, "", ""},
      {"boolean", 0, "1", true},
      {"boolean", 0, "0", false},
      {"boolean", 0, "TRUE", true},
      {"date", 0, "19723", "2024-01-01"},
      {"date", 0, "0", "1970-01-01"},
      {"date", 0, "-1", "1969-12-31"},
      {"date", 0, "11016", "2000-02-29"},
      {"time", 9, "45296.123456789", "12:34:56.123456789"},
      {"time", 0, "0", "00:00:00"},
      {"timestamp_ntz", 9, "1704112496.123000000", "2024-01-01T12:34:56.123000000"},
      {"timestamp_ntz", 3, "-1.250", "1969-12-31T23:59:58.750"},
      {"timestamp_ntz", 0, "0", "1970-01-01T00:00:00"},
      {"timestamp_ltz", 9, "1704112496.000000000", "2024-01-01T12:34:56.000000000Z"},
      {"timestamp_tz", 9, "1704112496.123000000 1560", "2024-01-01T14:34:56.123000000+02:00"},
      {"timestamp_tz", 3, "1704067200.000 1110", "2023-12-31T18:30:00.000-05:30"},
      {"variant", 0, "{\n  \"a\": [1, 2]\n}", json::parse(R"({"a":[1,2]})")},
      {"array", 0, "[1, \"x\"]", json::parse(R"([1,"x"])")},
      {"object", 0, "{}", json::object()},
      {"variant", 0, "\"just text\"", "just text"},
      {"binary", 0, "DEADBEEF", "DEADBEEF"},
      {"geography", 0, "POINT(1 2)", "POINT(1 2)"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::string(test.type) + " " + test.wire);
    Column column{"C", test.type, test.scale};
    json value = qsa::snowflake::decode_value(column, test.wire);
    EXPECT_EQ(value, test.expected);
    EXPECT_EQ(value.type(), test.expected.type());
  }
}

// Every failure must name the column in quotes. In the cases, "90000" passes the 86400 seconds of
// a day and "12.5" lacks the offset field.
TEST(SnowflakeResult, RejectsValuesThatDoNotFitTheirType) {
  const std::pair<const char*, const char*> cases[] = {
      {"fixed", "12a"},         {"fixed", ""},          {"real", "x"},
      {"boolean", "yes"},       {"date", "2024-01-01"}, {"time", "90000"},
      {"timestamp_tz", "12.5"}, {"variant", "{nope"},   {"timestamp_ntz", "1.2.3"}};
  for (const auto& [type, wire] : cases) {
    SCOPED_TRACE(std::string(type) + " " + wire);
    EXPECT_THROW_THAT(qsa::snowflake::decode_value(Column{"AMOUNT", type, 0}, wire),
                      qsa::RuntimeError, HasSubstr("column \"AMOUNT\""));
  }
}

TEST(SnowflakeResult, ChunksDecodePlainOrGzipAndKeepOrder) {
  std::vector<Column> columns = {{"ID", "fixed", 0}, {"NAME", "text", 0}, {"OK", "boolean", 0}};
  // The chunk body is rows separated by commas without the outer brackets; null stays null in
  // every column type.
  std::string text = R"(["1","a\n\"b\"","1"],["2",null,"0"],["3","\u00e9",null])";
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed);
    std::vector<qsa::snowflake::Row> rows;
    // Rows already in the vector must be kept, with the chunk's rows appended after them in order.
    rows.push_back({json(0), json("first"), json(true)});
    qsa::snowflake::decode_chunk(columns, compressed ? gzip(text) : text, rows);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(json(rows[1]), json::parse(R"([1,"a\n\"b\"",true])"));
    EXPECT_EQ(json(rows[2]), json::parse(R"([2,null,false])"));
    EXPECT_EQ(json(rows[3]), json::parse(R"([3,"é",null])"));
  }
}

TEST(SnowflakeResult, ChunksInflateToTheLimitAndNoFurther) {
  std::vector<Column> columns = {{"NAME", "text", 0}};
  // A short text, and one that inflates from far fewer bytes than it has.
  for (const std::string& text :
       {std::string(R"(["abcdefgh"])"), "[\"" + std::string(100000, 'a') + "\"]"}) {
    SCOPED_TRACE(text.size());
    std::vector<qsa::snowflake::Row> rows;
    // The limit is in inflated bytes: a limit equal to the text's length succeeds, and one byte
    // less throws. The 100000-character text makes the compressed size far smaller than that
    // limit.
    qsa::snowflake::decode_chunk(columns, gzip(text), rows, text.size());
    ASSERT_EQ(rows.size(), 1u);
    // The decoded string is the text without its four characters of brackets and quotes.
    EXPECT_EQ(rows[0][0].get<std::string>().size(), text.size() - 4);
    EXPECT_THROW_MSG(qsa::snowflake::decode_chunk(columns, gzip(text), rows, text.size() - 1),
                     qsa::snowflake::ChunkTooLarge,
                     "snowflake: a result chunk inflates to more than " +
                         std::to_string(text.size() - 1) + " bytes");
  }
}

TEST(SnowflakeResult, MalformedChunksFail) {
  std::vector<Column> columns = {{"ID", "fixed", 0}, {"NAME", "text", 0}};
  std::vector<qsa::snowflake::Row> rows;
  // Cases in order: a row with too few values, a trailing comma, a nested array as a value, an
  // object instead of rows, and a body that starts with the gzip magic bytes but is not gzip.
  for (const char* body : {R"(["1","a"],["2"])", R"(["1","a"],)", R"(["1",["x"]])", R"({"a":1})",
                           "\x1f\x8bnot gzip"}) {
    SCOPED_TRACE(body);
    EXPECT_THROW(qsa::snowflake::decode_chunk(columns, body, rows), qsa::RuntimeError);
  }
  EXPECT_THROW(qsa::snowflake::decode_row(columns, json::parse(R"(["1"])")), qsa::RuntimeError);
}

TEST(SnowflakeResult, RowtypeIsReadInOrder) {
  // Type names are lower-cased, a null scale is accepted, and the columns keep the array's order.
  auto columns = qsa::snowflake::parse_rowtype(json::parse(
      R"([{"name":"A","type":"FIXED","scale":2},{"name":"b","type":"text","scale":null}])"));
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(columns[0].name, "A");
  EXPECT_EQ(columns[0].type, "fixed");
  EXPECT_EQ(columns[0].scale, 2);
  EXPECT_EQ(columns[1].name, "b");
  // An entry without a type is rejected.
  EXPECT_THROW(qsa::snowflake::parse_rowtype(json::parse(R"([{"name":"A"}])")), qsa::RuntimeError);
}

}  // namespace
