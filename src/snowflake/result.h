#pragma once

// Decoding of JSON result sets: the wire strings of each column type into JSON values.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "http/http.h"

namespace qsa::snowflake {

// One column of a result, as the answer's `rowtype` describes it.
struct Column {
  std::string name;
  std::string type;  // lower case: fixed, real, text, boolean, date, time, timestamp_*, ...
  int scale = 0;
};

using Row = std::vector<nlohmann::json>;

// Reads an answer's `rowtype` array. Throws qsa::RuntimeError on a malformed entry.
std::vector<Column> parse_rowtype(const nlohmann::json& rowtype);

// The JSON value of one wire string of `column`: integers within 64 bits as integers and larger
// ones as exact text; decimals as numbers when a double holds them to the digit (its shortest
// form is the same decimal), else as their exact text; reals as numbers (non-finite reals as
// text); booleans; dates, times and timestamps as ISO 8601 text (timestamp_tz with its offset,
// timestamp_ltz in UTC with "Z"); variant, object and array parsed; binary and other types as the
// text itself.
// Throws qsa::RuntimeError naming the column when the text does not fit its type.
nlohmann::json decode_value(const Column& column, std::string_view text);

// Decodes one row of strings and nulls. Throws qsa::RuntimeError when the row's width differs
// from the columns'.
Row decode_row(const std::vector<Column>& columns, const nlohmann::json& row);

// Compressed data that inflates to more than the limit it was given.
class ChunkTooLarge : public RuntimeError {
 public:
  using RuntimeError::RuntimeError;
};

// Appends the rows of one result chunk: JSON rows separated by commas without the outer
// brackets, gzip-compressed or not (detected by the magic bytes). Throws qsa::RuntimeError on
// corrupt data, and ChunkTooLarge when compressed data inflates to more than `max_inflated`
// bytes (inflating no further).
void decode_chunk(const std::vector<Column>& columns, std::string_view body, std::vector<Row>& out,
                  std::size_t max_inflated = http::kMaxResponseBytes);

// Inflates gzip data. Throws qsa::RuntimeError when it is corrupt, and ChunkTooLarge when it
// inflates to more than `limit` bytes (inflating no further).
std::string gunzip(std::string_view data, std::size_t limit = http::kMaxResponseBytes);

}  // namespace qsa::snowflake
