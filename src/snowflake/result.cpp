/*
 * Turns JSON result data into JSON values. parse_rowtype reads the column list, decode_value
 * converts one wire string by its column's type, and decode_row handles one row given as a JSON
 * array. decode_chunk inflates a gzip chunk through gunzip under a byte limit and wraps it in
 * brackets. It then feeds it to ChunkReader, a SAX handler that decodes each cell as it is read
 * and appends finished rows to the caller's vector. Dates, times and timestamps are rendered from
 * epoch numbers, and fixed decimals are checked for exactness through decimal_of.
 */
#include "snowflake/result.h"

#include <zlib.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>

#include "common/errors.h"
#include "common/text.h"

namespace qsa::snowflake {
namespace {

// Quotes only an excerpt of the offending text, cut to 60, so a long value does not swamp the
// message.
[[noreturn]] void bad_value(const Column& column, std::string_view text) {
  throw RuntimeError("snowflake: column \"" + column.name + "\" of type " + column.type +
                     ": cannot read value \"" + excerpt(text, 60) + "\"");
}

// Splits "[-]int[.frac]" into a whole-seconds floor and the fraction digits (kept exactly).
struct EpochParts {
  // The floor of the value, so for a negative time it lies at or before the value itself.
  int64_t seconds = 0;
  // Digits after the point, never negative, with as many digits as the input had.
  std::string fraction;
};

bool split_epoch(std::string_view text, EpochParts& out) {
  bool negative = !text.empty() && text.front() == '-';
  std::string_view digits = negative ? text.substr(1) : text;
  auto dot = digits.find('.');
  std::string_view whole = digits.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? "" : digits.substr(dot + 1);
  // A text with no whole part, such as ".5" or "-", is refused. More than 18 fraction digits could
  // overflow the uint64 accumulator below.
  if (whole.empty() || fraction.size() > 18) return false;
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(whole.data(), whole.data() + whole.size(), magnitude);
  // The 2^62 cap keeps the negation below, and the minute offset that timestamp_tz adds, inside
  // int64.
  if (ec != std::errc() || end != whole.data() + whole.size() || magnitude > (uint64_t{1} << 62))
    return false;
  uint64_t frac_value = 0;
  for (char c : fraction) {
    if (c < '0' || c > '9') return false;
    frac_value = frac_value * 10 + static_cast<uint64_t>(c - '0');
  }
  int64_t seconds = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  if (negative && frac_value != 0) {
    // -1.25 is 2 seconds before the epoch plus 0.75.
    seconds -= 1;
    // Borrows one second and takes the fraction's complement within 10^n, padded back to n digits.
    // For -0.995 this gives seconds -1 and fraction "005", since 1000 - 995 is 5.
    uint64_t unit = 1;
    for (size_t i = 0; i < fraction.size(); ++i) unit *= 10;
    frac_value = unit - frac_value;
    out.fraction = std::to_string(frac_value);
    out.fraction.insert(0, fraction.size() - out.fraction.size(), '0');
  } else {
    out.fraction = std::string(fraction);
  }
  out.seconds = seconds;
  return true;
}

// Division rounded toward negative infinity: floor_div(-1, 86400) is -1 where plain division gives
// 0, so one second before the epoch lands on the previous day.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Converts days since 1970-01-01 to a proleptic Gregorian "YYYY-MM-DD". It counts in 400-year eras
// of years that start in March, so a leap day falls at the end of such a year. Day 0 gives
// "1970-01-01" and day -1 gives "1969-12-31".
std::string civil_date(int64_t days) {
  days += 719468;
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  int64_t doe = days - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t year = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t day = doy - (153 * mp + 2) / 5 + 1;
  int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February were counted in the March-based year, so they move to the next calendar
  // year.
  if (month <= 2) ++year;
  char buffer[96];
  // %04lld sets only a minimum width, so a wider or negative year prints in full.
  std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lld", static_cast<long long>(year),
                static_cast<long long>(month), static_cast<long long>(day));
  return buffer;
}

// Expects seconds_of_day in 0..86399. The fraction is appended as given, so "5" stays ".5" and
// nothing is rounded.
std::string clock_time(int64_t seconds_of_day, const std::string& fraction) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld",
                static_cast<long long>(seconds_of_day / 3600),
                static_cast<long long>(seconds_of_day / 60 % 60),
                static_cast<long long>(seconds_of_day % 60));
  std::string out = buffer;
  if (!fraction.empty()) out += "." + fraction;
  return out;
}

// Splits epoch seconds into a floored day and the seconds within it: -1 gives day -1 and 86399,
// which is "1969-12-31T23:59:59".
std::string date_time(int64_t epoch_seconds, const std::string& fraction) {
  int64_t days = floor_div(epoch_seconds, 86400);
  return civil_date(days) + "T" + clock_time(epoch_seconds - days * 86400, fraction);
}

// Accepts only a whole text that is a base-10 int64 in range. A leading "+", blanks or trailing
// characters fail.
bool parse_int64(std::string_view text, int64_t& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// A number text's decimal value: its sign, its significant digits without leading or trailing
// zeros, and the power of ten of the last of them. Nothing for a text that is no number.
struct Decimal {
  bool negative = false;
  std::string digits;
  int64_t exponent = 0;
  bool operator==(const Decimal&) const = default;
};

// Lets two spellings of a number be compared by value: "12.30" gives digits "123" with exponent
// -1, the same as "1.23e1".
std::optional<Decimal> decimal_of(std::string_view text) {
  Decimal d;
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) d.negative = text[i++] == '-';
  bool dot = false;
  bool any_digit = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      any_digit = true;
      // Leading zeros are skipped, yet each digit after the point still lowers the exponent, so
      // "0.05" gives digits "5" with exponent -2.
      if (c != '0' || !d.digits.empty()) d.digits.push_back(c);
      if (dot) --d.exponent;
    } else if (c == '.' && !dot) {
      dot = true;
    } else {
      break;
    }
  }
  if (!any_digit) return std::nullopt;
  if (i < text.size()) {
    // Anything after the digits other than an exponent means the text is no number. The exponent
    // is bounded so adding it cannot overflow.
    if (text[i] != 'e' && text[i] != 'E') return std::nullopt;
    std::string_view power = text.substr(i + 1);
    if (power.starts_with('+')) power.remove_prefix(1);
    int64_t e = 0;
    if (!parse_int64(power, e) || e > 100000 || e < -100000) return std::nullopt;
    d.exponent += e;
  }
  // Trailing zeros move into the exponent, so "1200" gives digits "12" and exponent 2.
  while (!d.digits.empty() && d.digits.back() == '0') {
    d.digits.pop_back();
    ++d.exponent;
  }
  // Every zero, including "-0" and "0.000", becomes the same non-negative empty value, so they
  // compare equal.
  if (d.digits.empty()) d = Decimal{};
  return d;
}

nlohmann::json decode_fixed(const Column& column, std::string_view text) {
  // A value that fits in int64 becomes a number. A longer plain run of digits, such as
  // "123456789012345678901", is kept as exact text rather than rounded.
  if (column.scale == 0 && text.find_first_of(".eE") == std::string_view::npos) {
    int64_t value = 0;
    if (parse_int64(text, value)) return value;
    std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
      bad_value(column, text);
    return std::string(text);
  }
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) bad_value(column, text);
  // A number only when its shortest form is the same decimal: 12.30 is 12.3, but
  // 90071992547409.93 would come back as 90071992547409.94 and is kept as its text.
  char shortest[32];
  // to_chars without a precision writes the shortest text that reads back as the same double; 32
  // bytes hold any such form.
  auto written = std::to_chars(shortest, shortest + sizeof shortest, value);
  if (written.ec != std::errc() ||
      decimal_of(std::string_view(shortest, written.ptr - shortest)) != decimal_of(text)) {
    return std::string(text);
  }
  return value;
}

}  // namespace

std::vector<Column> parse_rowtype(const nlohmann::json& rowtype) {
  if (!rowtype.is_array()) throw RuntimeError("snowflake: the answer has no column list");
  std::vector<Column> columns;
  columns.reserve(rowtype.size());
  for (const auto& entry : rowtype) {
    if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string() ||
        !entry.contains("type") || !entry["type"].is_string()) {
      throw RuntimeError("snowflake: malformed column description in the answer");
    }
    Column column;
    column.name = entry["name"].get<std::string>();
    // Types are lowered here so that decode_value can compare them with lower-case names. A
    // missing or non-integer scale leaves 0.
    column.type = ascii_lower(entry["type"].get<std::string>());
    if (entry.contains("scale") && entry["scale"].is_number_integer())
      column.scale = entry["scale"].get<int>();
    columns.push_back(std::move(column));
  }
  return columns;
}

// Each branch returns or calls bad_value, which never returns, so a boolean text that matches
// nothing ends there. An unknown type falls through to the text itself.
nlohmann::json decode_value(const Column& column, std::string_view text) {
  const std::string& type = column.type;
  if (type == "text") return std::string(text);
  if (type == "fixed") return decode_fixed(column, text);
  if (type == "real") {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) bad_value(column, text);
    // from_chars reads "inf" and "nan", which a JSON number cannot hold, so they go back as text.
    if (!std::isfinite(value)) return std::string(text);
    return value;
  }
  if (type == "boolean") {
    if (text == "1" || text == "true" || text == "TRUE") return true;
    if (text == "0" || text == "false" || text == "FALSE") return false;
    bad_value(column, text);
  }
  if (type == "date") {
    int64_t days = 0;
    // The bound keeps civil_date's arithmetic within range.
    if (!parse_int64(text, days) || days > 1'000'000'000 || days < -1'000'000'000)
      bad_value(column, text);
    return civil_date(days);
  }
  if (type == "time") {
    EpochParts parts;
    // The time must fall within one day: "3600.25" gives "01:00:00.25".
    if (!split_epoch(text, parts) || parts.seconds < 0 || parts.seconds >= 86400)
      bad_value(column, text);
    return clock_time(parts.seconds, parts.fraction);
  }
  if (type == "timestamp_ntz" || type == "timestamp_ltz") {
    EpochParts parts;
    if (!split_epoch(text, parts)) bad_value(column, text);
    std::string out = date_time(parts.seconds, parts.fraction);
    // An LTZ value is rendered in UTC and marked with "Z"; an NTZ value gets no zone suffix.
    if (type == "timestamp_ltz") out += 'Z';
    return out;
  }
  if (type == "timestamp_tz") {
    // The text is "<epoch> <index>", where the index is the offset in minutes plus 1440. "0 1500"
    // gives offset +60, wall time "1970-01-01T01:00:00" and zone "+01:00"; index 1380 gives
    // "-01:00".
    auto blank = text.find(' ');
    EpochParts parts;
    int64_t index = 0;
    if (blank == std::string_view::npos || !split_epoch(text.substr(0, blank), parts) ||
        !parse_int64(text.substr(blank + 1), index) || index < 0 || index > 2880) {
      bad_value(column, text);
    }
    int64_t offset = index - 1440;
    char zone[64];
    int64_t magnitude = offset < 0 ? -offset : offset;
    std::snprintf(zone, sizeof zone, "%c%02lld:%02lld", offset < 0 ? '-' : '+',
                  static_cast<long long>(magnitude / 60), static_cast<long long>(magnitude % 60));
    return date_time(parts.seconds + offset * 60, parts.fraction) + zone;
  }
  if (type == "variant" || type == "object" || type == "array" || type == "map") {
    // Parsing with no callback and exceptions off yields a discarded value for bad JSON, which is
    // then reported as a bad value.
    auto value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) bad_value(column, text);
    return value;
  }
  return std::string(text);
}

Row decode_row(const std::vector<Column>& columns, const nlohmann::json& row) {
  if (!row.is_array() || row.size() != columns.size()) {
    throw RuntimeError("snowflake: a result row has " +
                       std::to_string(row.is_array() ? row.size() : 0) + " values for " +
                       std::to_string(columns.size()) + " columns");
  }
  Row out;
  out.reserve(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    const auto& cell = row[i];
    if (cell.is_null()) {
      out.emplace_back(nullptr);
    } else if (cell.is_string()) {
      out.push_back(decode_value(columns[i], cell.get_ref<const std::string&>()));
    } else {
      // A non-string cell such as a number or boolean is decoded from its dumped text, so true
      // reaches decode_value as "true".
      out.push_back(decode_value(columns[i], cell.dump()));
    }
  }
  return out;
}

namespace {

// Streams a chunk's rows straight into decoded values, without building a document first.
class ChunkReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  // Holds references to the caller's columns and output, which must outlive the parse; each row is
  // appended to `out` when its array ends. depth_ counts open arrays: 1 is the bracket
  // decode_chunk adds, 2 is a row.
  ChunkReader(const std::vector<Column>& columns, std::vector<Row>& out)
      : columns_(columns), out_(out) {}

  bool null() override { return cell(nullptr); }
  // Booleans become "1" or "0", which the boolean branch of decode_value accepts.
  bool boolean(bool value) override { return cell(value ? "1" : "0"); }
  bool number_integer(number_integer_t value) override { return cell(std::to_string(value)); }
  bool number_unsigned(number_unsigned_t value) override { return cell(std::to_string(value)); }
  // The number's text from the input is decoded, not the parsed double, so no digits are lost
  // before decode_fixed checks them.
  bool number_float(number_float_t, const string_t& text) override { return cell(text); }
  bool string(string_t& value) override { return cell(value); }
  // Returning false stops the SAX parse, and problem_ keeps the reason for decode_chunk's message.
  bool binary(binary_t&) override { return fail("binary value"); }
  bool start_object(std::size_t) override { return fail("object in a row"); }
  bool key(string_t&) override { return fail("object in a row"); }
  bool end_object() override { return fail("object in a row"); }
  bool start_array(std::size_t) override {
    ++depth_;
    // Each array at depth 2 starts a fresh row; an array inside a row is refused.
    if (depth_ == 2) {
      row_.clear();
      row_.reserve(columns_.size());
    } else if (depth_ > 2) {
      return fail("nested array in a row");
    }
    return true;
  }
  bool end_array() override {
    if (depth_ == 2) {
      // A row closes only with exactly one value per column. The moved-from row_ is then reset to
      // a known empty state.
      if (row_.size() != columns_.size()) return fail("row width differs from the columns");
      out_.push_back(std::move(row_));
      row_ = Row();
    }
    --depth_;
    return true;
  }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception&) override {
    return fail("invalid JSON at byte " + std::to_string(position));
  }

  const std::string& problem() const { return problem_; }

 private:
  bool cell(const char* text) { return cell(std::string_view(text)); }
  bool cell(std::nullptr_t) {
    // Rejects a scalar directly in the outer list and a value past the last column. This also
    // keeps columns_[row_.size()] in range below.
    if (depth_ != 2 || row_.size() >= columns_.size()) return fail("value outside a row");
    row_.emplace_back(nullptr);
    return true;
  }
  bool cell(std::string_view text) {
    if (depth_ != 2 || row_.size() >= columns_.size()) return fail("value outside a row");
    // A RuntimeError from decode_value for a bad value escapes the parse unchanged.
    row_.push_back(decode_value(columns_[row_.size()], text));
    return true;
  }
  bool fail(std::string problem) {
    problem_ = std::move(problem);
    return false;
  }

  const std::vector<Column>& columns_;
  std::vector<Row>& out_;
  Row row_;
  int depth_ = 0;
  std::string problem_;
};

}  // namespace

std::string gunzip(std::string_view data, std::size_t limit) {
  // 16 + MAX_WBITS makes zlib expect a gzip header and trailer instead of a bare zlib stream.
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
    throw RuntimeError("snowflake: zlib init failed");
  // Room for one byte over the limit tells output that fills the limit from output that passes it.
  const size_t cap = limit < std::numeric_limits<size_t>::max() ? limit + 1 : limit;
  // Frees zlib's state before returning the exception, so each too-large path releases it.
  auto too_large = [&] {
    inflateEnd(&stream);
    return ChunkTooLarge("snowflake: a result chunk inflates to more than " +
                         std::to_string(limit) + " bytes");
  };
  std::string out;
  // Starts at four times the compressed size, at least 1024 bytes and never above cap. A 1000-byte
  // input under a large limit starts with 4000 bytes.
  out.resize(std::min(std::max<size_t>(data.size() * 4, 1024), cap));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    // The buffer is full. It grows by doubling up to cap; once it already holds cap bytes, more
    // output would pass the limit.
    if (stream.total_out >= out.size()) {
      if (out.size() >= cap) throw too_large();
      out.resize(std::min(out.size() * 2, cap));
    }
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + stream.total_out);
    stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
    status = inflate(&stream, Z_NO_FLUSH);
    if (status == Z_STREAM_END) break;
    // Besides a zlib error, input that runs out while output room is left means the stream ended
    // early.
    if (status != Z_OK || (stream.avail_in == 0 && stream.avail_out != 0)) {
      inflateEnd(&stream);
      throw RuntimeError("snowflake: a result chunk is not valid gzip data");
    }
  }
  // Output of exactly cap bytes that still reached the stream end is one byte over the limit.
  if (stream.total_out > limit) throw too_large();
  out.resize(stream.total_out);
  inflateEnd(&stream);
  return out;
}

void decode_chunk(const std::vector<Column>& columns, std::string_view body, std::vector<Row>& out,
                  std::size_t max_inflated) {
  std::string text;
  // Only data starting with the gzip magic bytes is inflated; anything else is taken as plain JSON
  // text.
  if (body.size() >= 2 && static_cast<unsigned char>(body[0]) == 0x1f &&
      static_cast<unsigned char>(body[1]) == 0x8b) {
    text = gunzip(body, max_inflated);
  } else {
    text.assign(body);
  }
  // Adds the outer brackets the chunk lacks: "[1,2],[3,4]" becomes "[[1,2],[3,4]]".
  text.insert(text.begin(), '[');
  text.push_back(']');
  ChunkReader reader(columns, out);
  try {
    // Rows finished before a failure stay appended to `out`.
    if (!nlohmann::json::sax_parse(text, &reader)) {
      throw RuntimeError("snowflake: malformed result chunk: " + reader.problem());
    }
  } catch (const nlohmann::json::exception&) {
    throw RuntimeError("snowflake: malformed result chunk: " + reader.problem());
  }
}

}  // namespace qsa::snowflake
