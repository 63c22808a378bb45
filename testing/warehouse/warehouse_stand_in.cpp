/*
 * Runs an HTTPS server that answers a warehouse driver's login, query, result-polling,
 * token-renewal, heartbeat, session-close, chunk-download, abort and analyst-message requests,
 * running statements against a SQLite file. Every route first records the request and may be held
 * as stalled, and the query and result routes also pass their answer through an optional rewrite
 * hook. A statement's result goes from read_table through describe and wire_rows to page, which
 * keeps the first rows inline and stores the rest as chunks that the chunk route serves under a
 * fixed key. mutex_ guards sessions, counters, chunks, scripted behaviour and recordings, while
 * db_mutex_ guards SQLite, and run_sql takes db_mutex_ before page takes mutex_. Every blocking
 * wait uses stopping_cv_, which stop() releases and which an abort releases for running
 * statements.
 */
#include "warehouse/warehouse_stand_in.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sqlite3.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

#include "common/text.h"

namespace qsa::testing {
namespace {

using nlohmann::json;

// Sets the status before the body so that callers can pass a failure status alongside the JSON
// envelope.
void send_json(httplib::Response& res, const json& body, int status = 200) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

// Builds the failure envelope with success false. data defaults to JSON null, and query failures
// put sqlState and queryId there.
json failure(const std::string& code, const std::string& message, json data = nullptr) {
  return {{"success", false}, {"code", code}, {"message", message}, {"data", std::move(data)}};
}

// Builds the success envelope. An empty code becomes JSON null rather than an empty string, and
// message is always null.
json success(json data, const std::string& code = "") {
  return {{"success", true},
          {"code", code.empty() ? json(nullptr) : json(code)},
          {"message", nullptr},
          {"data", std::move(data)}};
}

// Window bits of 15+16 make zlib expect a gzip header and trailer instead of a raw zlib stream.
std::string gunzip(const std::string& data) {
  z_stream stream{};
  inflateInit2(&stream, 15 + 16);
  std::string out;
  char buffer[16384];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  int status = Z_OK;
  // Inflates through a 16 KiB buffer until inflate stops returning Z_OK. That happens at
  // Z_STREAM_END or on an error, so truncated or corrupt input yields whatever bytes were produced
  // up to that point.
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    // The bytes produced in this round are the buffer size minus what inflate left unused in
    // avail_out.
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  inflateEnd(&stream);
  return out;
}

// Request bodies are inflated only when they start with the gzip magic bytes 0x1f 0x8b, so plain
// JSON bodies pass through unchanged.
std::string maybe_gunzip(const std::string& body) {
  if (body.size() >= 2 && static_cast<unsigned char>(body[0]) == 0x1f &&
      static_cast<unsigned char>(body[1]) == 0x8b)
    return gunzip(body);
  return body;
}

// Accepts both the standard and the URL-safe alphabets ('+'/'-' give 62, '/'/'_' give 63), as JWT
// segments use the latter. Decoding stops at the first '=', and any other character makes the
// whole result empty.
std::string base64_decode(std::string_view text) {
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    int value;
    if (c >= 'A' && c <= 'Z')
      value = c - 'A';
    else if (c >= 'a' && c <= 'z')
      value = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      value = c - '0' + 52;
    else if (c == '+' || c == '-')
      value = 62;
    else if (c == '/' || c == '_')
      value = 63;
    else if (c == '=')
      break;
    else
      return {};
    // Collects 6 bits per character and emits a byte whenever 8 or more are pending. For example,
    // "TQ" gives 12 bits: 'T' (19) and 'Q' (16) make one byte 0x4D, and the leftover 4 bits are
    // dropped.
    buffer = (buffer << 6) | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

// The output is sized for padded base64 plus one, because EVP_EncodeBlock also writes a
// terminating NUL. The resize then keeps only the n characters it reports, without the NUL.
std::string base64_encode(const unsigned char* data, size_t size) {
  std::string out(4 * ((size + 2) / 3) + 1, '\0');
  int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string new_id(long n, const char* prefix) {
  thread_local unsigned long long salt = std::hash<std::thread::id>()(std::this_thread::get_id());
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%s-%06ld-%016llx", prefix, n,
                salt ^ static_cast<unsigned long long>(
                           std::chrono::steady_clock::now().time_since_epoch().count()));
  return buffer;
}

// The account name that drivers send at login: the identifier without region or cloud.
std::string account_name(const std::string& account_id) {
  // When the identifier contains ".global", the name is everything before its first '-'. Otherwise
  // it is everything before the first '.', so "xy12345.us-east-2.aws" gives "xy12345", and an
  // identifier without dots is returned whole.
  if (account_id.find(".global") != std::string::npos)
    return account_id.substr(0, account_id.find('-'));
  return account_id.substr(0, account_id.find('.'));
}

// Extracts the quoted token from the Authorization header after the fixed prefix. The header must
// end in a closing quote, and any other form yields an empty string, which matches no session.
std::string session_token_of(const httplib::Request& req) {
  std::string header = req.get_header_value("Authorization");
  const std::string prefix = "Snowflake Token=\"";
  if (!header.starts_with(prefix) || header.size() < prefix.size() + 1 || header.back() != '"')
    return {};
  return header.substr(prefix.size(), header.size() - prefix.size() - 1);
}

// Days since 1970-01-01 of a civil date.
long long days_from_civil(long long y, unsigned m, unsigned d) {
  // Shifts January and February to the end of the previous year, so that leap days fall at the end
  // of each 400-year era's year. Starting from the epoch day itself, the steps give era 4, yoe
  // 369, doy 306 and doe 135080, and 4*146097+135080-719468 is 0.
  y -= m <= 2;
  long long era = (y >= 0 ? y : y - 399) / 400;
  long long yoe = y - era * 400;
  long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// "HH:MM:SS[.frac]" at `text` → seconds and 9 fraction digits; returns characters read.
size_t parse_clock(const std::string& text, size_t at, long long& seconds, std::string& fraction) {
  // Each field is at most two digits. Fewer than three fields read means no clock, and returning 0
  // tells callers to keep the text as it was.
  int h = 0, m = 0, s = 0, read = 0;
  if (std::sscanf(text.c_str() + at, "%2d:%2d:%2d%n", &h, &m, &s, &read) < 3) return 0;
  seconds = h * 3600LL + m * 60LL + s;
  size_t pos = at + static_cast<size_t>(read);
  fraction.clear();
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])))
      fraction += text[pos++];
  }
  // Pads or truncates the fraction to exactly 9 digits (nanoseconds). For example, "12:34:56.5"
  // gives seconds 45296 and fraction "500000000", and returns 10 characters read.
  fraction.resize(9, '0');
  return pos - at;
}

// Writes seconds.nanoseconds with the fraction counted upward from the integer part. A negative
// time with a fraction borrows one second: seconds -2 with fraction 500000000 means -1.5 and is
// written "-1.500000000".
std::string epoch_text(long long seconds, const std::string& fraction) {
  long long nanos = std::stoll(fraction);
  if (seconds < 0 && nanos > 0) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "-%lld.%09lld", -(seconds + 1), 1000000000LL - nanos);
    return buffer;
  }
  return std::to_string(seconds) + "." + fraction;
}

// Snowflake's rowtype type for a declared SQLite type; empty when the values decide.
std::string declared_type(std::string decl, int& scale) {
  // The order of tests matters because they match substrings. TIMESTAMP_TZ and TIMESTAMP_LTZ are
  // checked before TIMESTAMP, and TIMESTAMP/DATETIME before DATE and TIME. NUMBER/DECIMAL/NUMERIC
  // are checked before the bare INT test, and unrecognised names return empty so the values
  // decide.
  decl = ascii_upper(decl);
  scale = 0;
  if (decl.empty()) return {};
  if (decl.find("TIMESTAMP_TZ") != std::string::npos) return "timestamp_tz";
  if (decl.find("TIMESTAMP_LTZ") != std::string::npos) return "timestamp_ltz";
  if (decl.find("TIMESTAMP") != std::string::npos || decl.find("DATETIME") != std::string::npos)
    return "timestamp_ntz";
  if (decl.find("DATE") != std::string::npos) return "date";
  if (decl.find("TIME") != std::string::npos) return "time";
  if (decl.find("BOOL") != std::string::npos) return "boolean";
  if (decl.find("VARIANT") != std::string::npos) return "variant";
  if (decl.find("OBJECT") != std::string::npos) return "object";
  if (decl.find("ARRAY") != std::string::npos) return "array";
  if (decl.find("BINARY") != std::string::npos || decl.find("BLOB") != std::string::npos)
    return "binary";
  if (decl.find("NUMBER") != std::string::npos || decl.find("DECIMAL") != std::string::npos ||
      decl.find("NUMERIC") != std::string::npos) {
    auto comma = decl.find(',');
    // Scale is the number after the first comma, so "NUMBER(10,2)" gives fixed with scale 2. atoi
    // skips the leading blank in "NUMBER(10, 2)" and stops at the ')'. Without a comma the scale
    // stays 0.
    if (comma != std::string::npos) scale = std::atoi(decl.c_str() + comma + 1);
    return "fixed";
  }
  if (decl.find("INT") != std::string::npos) return "fixed";
  if (decl.find("REAL") != std::string::npos || decl.find("FLOA") != std::string::npos ||
      decl.find("DOUB") != std::string::npos)
    return "real";
  if (decl.find("CHAR") != std::string::npos || decl.find("TEXT") != std::string::npos ||
      decl.find("CLOB") != std::string::npos || decl.find("STRING") != std::string::npos)
    return "text";
  return {};
}

// One SQLite value. kind is the SQLite storage class, and text holds the raw bytes for both TEXT
// and BLOB values.
struct Cell {
  int kind = SQLITE_NULL;
  long long integer = 0;
  double real = 0;
  std::string text;
};

// Two uppercase hex digits per byte, so bytes 0x0A 0xFF become "0AFF". This matches the HEX binary
// output format that describe announces.
std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Turns one cell into its wire string for the column's type. Dates become day counts, timestamps
// become epoch seconds with 9 fraction digits, and timestamp_tz also gets an offset suffix. Null
// cells are JSON null for every type.
json wire_value(const Cell& cell, const std::string& type, int scale) {
  if (cell.kind == SQLITE_NULL) return nullptr;
  char buffer[128];
  if (type == "fixed") {
    if (cell.kind == SQLITE_TEXT) return cell.text;
    // With scale 0, integers are printed exactly, and floats are rounded with %.0f so that no
    // decimal point appears.
    if (scale == 0) {
      if (cell.kind == SQLITE_INTEGER) return std::to_string(cell.integer);
      std::snprintf(buffer, sizeof buffer, "%.0f", cell.real);
      return std::string(buffer);
    }
    double value = cell.kind == SQLITE_INTEGER ? static_cast<double>(cell.integer) : cell.real;
    // A scaled column prints every value with exactly scale decimals. For example, integer 5 at
    // scale 2 gives "5.00", and 3.14159 gives "3.14".
    std::snprintf(buffer, sizeof buffer, "%.*f", scale, value);
    return std::string(buffer);
  }
  if (type == "real") {
    if (cell.kind == SQLITE_INTEGER) return std::to_string(cell.integer);
    if (cell.kind == SQLITE_TEXT) return cell.text;
    std::snprintf(buffer, sizeof buffer, "%.17g", cell.real);
    return std::string(buffer);
  }
  if (type == "boolean") {
    // Text booleans count as true only when they read "TRUE" in any case. Every other text is "0",
    // and numeric cells are true when non-zero (a float cell's integer field stays 0).
    if (cell.kind == SQLITE_TEXT) return ascii_upper(cell.text) == "TRUE" ? "1" : "0";
    return cell.integer != 0 ? "1" : "0";
  }
  if (type == "binary") return hex(cell.text);
  // Numeric cells in date, time or text columns are sent as their number. Only text cells go
  // through the date and time parsing below.
  if (cell.kind != SQLITE_TEXT) {
    return cell.kind == SQLITE_INTEGER ? std::to_string(cell.integer) : [&] {
      std::snprintf(buffer, sizeof buffer, "%.17g", cell.real);
      return std::string(buffer);
    }();
  }
  const std::string& text = cell.text;
  if (type == "date" || type.starts_with("timestamp")) {
    int y = 0, m = 0, d = 0, read = 0;
    // Text that does not start with Y-M-D is sent unchanged. %n records where the date ended, so
    // the clock part can be found after it.
    if (std::sscanf(text.c_str(), "%d-%d-%d%n", &y, &m, &d, &read) < 3) return text;
    long long days = days_from_civil(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
    if (type == "date") return std::to_string(days);
    long long clock = 0;
    std::string fraction = "000000000";
    size_t pos = static_cast<size_t>(read);
    // The date and the clock may be separated by a space or a 'T'. A date without a clock counts
    // as midnight with a zero fraction.
    if (pos < text.size() && (text[pos] == ' ' || text[pos] == 'T')) {
      size_t used = parse_clock(text, pos + 1, clock, fraction);
      pos += 1 + used;
    }
    long long local = days * 86400 + clock;
    if (type != "timestamp_tz") return epoch_text(local, fraction);
    int offset = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
      int oh = 0, om = 0;
      std::sscanf(text.c_str() + pos + 1, "%d:%d", &oh, &om);
      // The offset is in minutes, and a '-' sign makes it negative. For example, "+05:30" gives
      // 330.
      offset = (oh * 60 + om) * (text[pos] == '-' ? -1 : 1);
    }
    // The epoch is the local time minus the offset, and the suffix is the offset plus 1440. For
    // example, "+05:30" shifts the value back 19800 seconds and appends " 1770", while UTC appends
    // " 1440".
    return epoch_text(local - offset * 60LL, fraction) + " " + std::to_string(1440 + offset);
  }
  if (type == "time") {
    long long seconds = 0;
    std::string fraction;
    // A time column is sent as seconds since midnight with 9 fraction digits, so "01:00:00"
    // becomes "3600.000000000". Text that does not parse is sent unchanged.
    if (parse_clock(text, 0, seconds, fraction) == 0) return text;
    return std::to_string(seconds) + "." + fraction;
  }
  return text;
}

// The answer to a statement still running: where to ask for its result.
json in_progress(const std::string& query_id) {
  // The getResultUrl points at the GET route that query_result serves, and drivers poll it until
  // the result is ready.
  return success({{"queryId", query_id},
                  {"getResultUrl", "/queries/" + query_id + "/result"},
                  {"queryAbortsAfterSecs", 300},
                  {"progressDesc", nullptr}},
                 "333333");
}

// A statement's result as SQLite gave it: column names, wire types ("fixed", "text", ...), scales
// of fixed columns, and the rows.
struct Table {
  // The four vectors are indexed by column, and each row in rows has one cell per column.
  std::vector<std::string> names;
  std::vector<std::string> types;
  std::vector<int> scales;
  std::vector<std::vector<Cell>> rows;
};

// Runs `sql` on `db` and reads its columns and rows; a column without a declared type takes the
// type of its first non-null value, and "text" when it has none. Null (with SQLite's message in
// `error`) when the statement fails.
std::optional<Table> read_table(sqlite3* db, const std::string& sql, std::string& error) {
  sqlite3_stmt* stmt = nullptr;
  // A statement that fails to prepare leaves stmt null, so only SQLite's message is copied and
  // nothing needs finalizing.
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(db);
    return std::nullopt;
  }
  int columns = sqlite3_column_count(stmt);
  Table table;
  std::vector<std::string>& names = table.names;
  std::vector<std::string>& types = table.types;
  std::vector<int>& scales = table.scales;
  types.resize(static_cast<size_t>(columns));
  scales.resize(static_cast<size_t>(columns), 0);
  for (int i = 0; i < columns; ++i) {
    names.push_back(sqlite3_column_name(stmt, i));
    const char* decl = sqlite3_column_decltype(stmt, i);
    // A null declared type, which expressions and literals have, is passed as empty text so the
    // first non-null value decides below.
    types[static_cast<size_t>(i)] = declared_type(decl ? decl : "", scales[static_cast<size_t>(i)]);
  }
  int status;
  while ((status = sqlite3_step(stmt)) == SQLITE_ROW) {
    std::vector<Cell> row(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i) {
      Cell& cell = row[static_cast<size_t>(i)];
      // The storage class is read before the value accessors, because calling a text accessor on a
      // numeric value may convert it.
      cell.kind = sqlite3_column_type(stmt, i);
      if (cell.kind == SQLITE_INTEGER) cell.integer = sqlite3_column_int64(stmt, i);
      if (cell.kind == SQLITE_FLOAT) cell.real = sqlite3_column_double(stmt, i);
      if (cell.kind == SQLITE_TEXT || cell.kind == SQLITE_BLOB) {
        const void* bytes = cell.kind == SQLITE_TEXT
                                ? static_cast<const void*>(sqlite3_column_text(stmt, i))
                                : sqlite3_column_blob(stmt, i);
        // Both TEXT and BLOB bytes are copied using sqlite3_column_bytes, so embedded NUL bytes
        // are kept. The pointer is only valid until the next step.
        cell.text.assign(static_cast<const char*>(bytes),
                         static_cast<size_t>(sqlite3_column_bytes(stmt, i)));
      }
      auto& type = types[static_cast<size_t>(i)];
      // Only the first non-null value fixes an undeclared column's type, and later rows keep it
      // even when their storage class differs.
      if (type.empty() && cell.kind != SQLITE_NULL) {
        type = cell.kind == SQLITE_INTEGER ? "fixed"
               : cell.kind == SQLITE_FLOAT ? "real"
               : cell.kind == SQLITE_BLOB  ? "binary"
                                           : "text";
      }
    }
    table.rows.push_back(std::move(row));
  }
  // Any result other than SQLITE_DONE is an error in the middle of the rows. The rows read so far
  // are discarded, and the caller gets SQLite's message.
  if (status != SQLITE_DONE) {
    error = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    return std::nullopt;
  }
  sqlite3_finalize(stmt);
  // Columns that stayed untyped, because they had no declared type and only null values (or no
  // rows), are sent as text.
  for (std::string& type : types) {
    if (type.empty()) type = "text";
  }
  return table;
}

// The answer data of a result without its rows: the session parameters, the row type of each
// column and the row counts.
json describe(const Table& table) {
  // One rowtype entry per column. Text columns report a 16 MiB length, fixed columns report
  // precision 38 with their own scale, and time and timestamp columns report scale 9, while date
  // columns do not since the test is starts_with("time").
  const std::vector<std::string>& types = table.types;
  json rowtype = json::array();
  for (size_t i = 0; i < table.names.size(); ++i) {
    rowtype.push_back({{"name", table.names[i]},
                       {"database", "FIXTURE"},
                       {"schema", "PUBLIC"},
                       {"table", ""},
                       {"byteLength", types[i] == "text" ? json(16777216) : json(nullptr)},
                       {"length", types[i] == "text" ? json(16777216) : json(nullptr)},
                       {"type", types[i]},
                       {"scale", types[i] == "fixed"            ? json(table.scales[i])
                                 : types[i].starts_with("time") ? json(9)
                                                                : json(nullptr)},
                       {"precision", types[i] == "fixed" ? json(38) : json(nullptr)},
                       {"nullable", true},
                       {"collation", nullptr}});
  }
  // total and returned are both the full row count, even when page later moves rows into chunks.
  // The session parameters pin UTC and hex binary output, so that wire_value's formats match what
  // drivers expect.
  return {{"parameters", json::array({{{"name", "TIMEZONE"}, {"value", "UTC"}},
                                      {{"name", "BINARY_OUTPUT_FORMAT"}, {"value", "HEX"}}})},
          {"rowtype", rowtype},
          {"total", table.rows.size()},
          {"returned", table.rows.size()},
          {"version", 1},
          {"queryResultFormat", "json"},
          {"statementTypeId", 4096},
          {"finalDatabaseName", "FIXTURE"},
          {"finalSchemaName", "PUBLIC"}};
}

// Each row as the wire sends it: a JSON array of strings and nulls.
std::vector<json> wire_rows(const Table& table) {
  // Each wire row is a JSON array with one entry per column, where cells are strings or null,
  // formatted by the column's type and scale.
  std::vector<json> wire;
  wire.reserve(table.rows.size());
  for (const auto& row : table.rows) {
    json out = json::array();
    for (size_t i = 0; i < row.size(); ++i)
      out.push_back(wire_value(row[i], table.types[i], table.scales[i]));
    wire.push_back(std::move(out));
  }
  return wire;
}

}  // namespace

// server_ is built from options_ after options_ has been moved in, which relies on options_ being
// declared before server_.
WarehouseStandIn::WarehouseStandIn(WarehouseOptions options)
    : options_(std::move(options)), server_(options_.cert_file, options_.key_file) {
  // A keep-alive of zero or less leaves the server's own default in place.
  if (options_.keep_alive.count() > 0) server_.keep_alive(options_.keep_alive);
  // FULLMUTEX makes the connection serialised inside SQLite. db_mutex_ still keeps each
  // statement's prepare, step and finalize together.
  if (sqlite3_open_v2(options_.database_file.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // SQLite may still hand back a handle when opening fails, so its message is read before
    // closing it. A null handle means it could not even allocate one.
    std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("warehouse: cannot open " + options_.database_file + ": " + message);
  }
  // Every chunk request must present this base64 text in its encryption-key header, and the same
  // text is sent to drivers as chunkHeaders and qrmk.
  chunk_key_ =
      base64_encode(reinterpret_cast<const unsigned char*>("0123456789abcdef0123456789abcdef"), 32);
  // Routes are registered last, after the database is open, so no handler can run against an
  // unopened db_.
  routes();
}

WarehouseStandIn::~WarehouseStandIn() {
  stop();
  sqlite3_close(db_);
}

// Clears stopping_ first, so that stalled and running requests block again after a restart.
void WarehouseStandIn::start(int port) {
  {
    std::lock_guard lock(mutex_);
    stopping_ = false;
  }
  server_.start(port);
}

// Sets stopping_ under the lock before notifying, so that no waiter can check its condition
// between the change and the wake-up. Stalled requests, requests waiting for an abort and delayed
// replies then return.
void WarehouseStandIn::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopping_cv_.notify_all();
  server_.stop();
}
std::string WarehouseStandIn::base_url() const { return server_.base_url(); }
std::string WarehouseStandIn::host() const { return "127.0.0.1:" + std::to_string(server_.port()); }

void WarehouseStandIn::add_user(WarehouseUser user) {
  std::lock_guard lock(mutex_);
  // Users are keyed by upper-cased name, so login lookups, which upper-case LOGIN_NAME, ignore
  // case.
  std::string key = ascii_upper(user.name);
  users_[key] = std::move(user);
}

void WarehouseStandIn::add_oauth_token(const std::string& token, const std::string& user) {
  std::lock_guard lock(mutex_);
  // A login with the OAUTH authenticator whose token matches an entry here is logged in as the
  // mapped user, and the token is never consumed.
  oauth_tokens_[token] = user;
}

// Runs setup SQL directly on the database, with no request, session or recording involved. It
// throws with SQLite's message when the SQL fails.
void WarehouseStandIn::execute(const std::string& sql) {
  std::lock_guard lock(db_mutex_);
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error("warehouse: " + message);
  }
}

void WarehouseStandIn::set_chunking(size_t inline_rows, size_t chunk_rows, bool gzip) {
  std::lock_guard lock(mutex_);
  inline_rows_ = inline_rows;
  // chunk_rows is at least 1, so page's chunk loop always advances. inline_rows may be 0, which
  // moves every row into chunks.
  chunk_rows_ = std::max<size_t>(chunk_rows, 1);
  gzip_ = gzip;
}

void WarehouseStandIn::set_answer_rewrite(std::function<void(json&)> rewrite) {
  std::lock_guard lock(mutex_);
  rewrite_ = std::move(rewrite);
}

// Shares counter_ with sessions and query ids, so chunk ids never collide with the ones page
// stores.
std::string WarehouseStandIn::add_chunk(std::string body) {
  std::lock_guard lock(mutex_);
  std::string id = std::to_string(++counter_);
  chunks_[id] = std::move(body);
  return base_url() + "/chunks/" + id;
}

// Copies the hook under the lock and calls it outside it, so a hook may call other locking
// members. Bodies that are not JSON objects, such as plain-text failures or cut-off answers, are
// left untouched.
void WarehouseStandIn::rewrite_answer(httplib::Response& res) {
  std::function<void(json&)> rewrite;
  {
    std::lock_guard lock(mutex_);
    rewrite = rewrite_;
  }
  json answer = rewrite ? json::parse(res.body, nullptr, false) : json();
  if (!answer.is_object()) return;
  rewrite(answer);
  res.set_content(answer.dump(), "application/json");
}

void WarehouseStandIn::set_in_progress_polls(int polls) {
  std::lock_guard lock(mutex_);
  // Number of in-progress answers a statement gets before its result is handed out. The first
  // comes from query, the rest from query_result.
  in_progress_polls_ = polls;
}

void WarehouseStandIn::expire_session_tokens() {
  std::lock_guard lock(mutex_);
  // Marks every session, including stale ones, so that authorize and cortex refuse their tokens as
  // expired until a renewal issues new ones.
  for (auto& [token, session] : sessions_) session.expired = true;
}

void WarehouseStandIn::expire_master_tokens() {
  std::lock_guard lock(mutex_);
  // After this, renew refuses every master token as expired, so drivers must log in again.
  for (auto& [token, session] : sessions_) session.master_expired = true;
}

void WarehouseStandIn::set_stalled(const std::string& path, bool stalled) {
  std::lock_guard lock(mutex_);
  // A stalled path is held in routes' wrapper until stop() and then answered 503. Paths are
  // compared exactly, without query parameters.
  if (stalled)
    stalled_paths_.insert(path);
  else
    stalled_paths_.erase(path);
}

void WarehouseStandIn::set_statements_running(bool running) {
  std::lock_guard lock(mutex_);
  // While set, statements block until aborted or until stop(), both when answered at once and when
  // their last poll arrives.
  statements_running_ = running;
}

void WarehouseStandIn::set_put_as_upload(bool upload) {
  std::lock_guard lock(mutex_);
  // When false, PUT and GET statements get a fixed one-row UPLOADED answer. When true, they get
  // the transfer answer built from the stage settings.
  put_as_upload_ = upload;
}

void WarehouseStandIn::set_stage(StageSettings settings) {
  std::lock_guard lock(mutex_);
  stage_ = std::move(settings);
}

void WarehouseStandIn::set_arrow_results(bool arrow) {
  std::lock_guard lock(mutex_);
  // Arrow mode replaces the JSON rowset with an empty rowsetBase64, so drivers see an Arrow result
  // with no inline rows.
  arrow_ = arrow;
}

void WarehouseStandIn::set_jwt_clock_skew(std::chrono::seconds skew) {
  std::lock_guard lock(mutex_);
  // The skew is added to the server clock when checking a JWT's exp and iat, which lets tests
  // imitate a client clock that is ahead or behind.
  jwt_skew_ = skew;
}

void WarehouseStandIn::set_login_refusals_echo(bool echo) {
  std::lock_guard lock(mutex_);
  // When set, refused logins append the received request body to their message, which lets tests
  // see what a driver sent.
  echo_refused_logins_ = echo;
}

void WarehouseStandIn::set_statement_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  // The delay is slept after authorization and outside every lock, so other requests are still
  // served meanwhile.
  statement_delay_ = delay;
}

void WarehouseStandIn::fail_next_statements(int count, int status, std::string body) {
  std::lock_guard lock(mutex_);
  // The next count query requests get this status and body, checked after authorization. Status 0
  // instead sends the body cut off inside a JSON answer.
  failing_statements_ = count;
  failing_status_ = status;
  failing_body_ = std::move(body);
}

void WarehouseStandIn::push_cortex_reply(CortexReply reply) {
  std::lock_guard lock(mutex_);
  // Queued replies are used in order, one per analyst request, whenever no reply is scripted for
  // that request's question.
  cortex_queue_.push_back(std::move(reply));
}

void WarehouseStandIn::set_cortex_reply_for(const std::string& question, CortexReply reply) {
  std::lock_guard lock(mutex_);
  // A reply scripted for a question is reused on every request with that question, and it takes
  // precedence over the queue.
  cortex_by_question_[question] = std::move(reply);
}

void WarehouseStandIn::on_cortex_request(std::function<void()> action) {
  std::lock_guard lock(mutex_);
  // The action runs at the start of each analyst request without the lock held, so it may call
  // members such as expire_session_tokens.
  on_cortex_request_ = std::move(action);
}

std::vector<RecordedRequest> WarehouseStandIn::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int WarehouseStandIn::count(const std::string& path) const {
  std::lock_guard lock(mutex_);
  // Counts recorded requests whose path equals this one exactly, including stalled and refused
  // requests.
  return static_cast<int>(std::count_if(requests_.begin(), requests_.end(),
                                        [&](const RecordedRequest& r) { return r.path == path; }));
}

std::vector<std::string> WarehouseStandIn::statements() const {
  std::lock_guard lock(mutex_);
  return statements_;
}

int WarehouseStandIn::open_sessions() const {
  std::lock_guard lock(mutex_);
  // Sessions replaced by a renewal are stale and not counted, while expired ones still are until
  // they are closed.
  return static_cast<int>(std::count_if(sessions_.begin(), sessions_.end(),
                                        [](const auto& entry) { return !entry.second.stale; }));
}

int WarehouseStandIn::connections() const {
  std::lock_guard lock(mutex_);
  std::set<std::string> seen;
  // Connections are told apart by the client address and port, so every request sent over one
  // kept-alive connection counts once.
  for (const auto& request : requests_) seen.insert(request.connection);
  return static_cast<int>(seen.size());
}

std::vector<std::string> WarehouseStandIn::last_put_operands() const {
  std::lock_guard lock(mutex_);
  return last_put_;
}

std::vector<RecordedAbort> WarehouseStandIn::aborts() const {
  std::lock_guard lock(mutex_);
  return aborts_;
}

void WarehouseStandIn::record(const httplib::Request& req) {
  std::lock_guard lock(mutex_);
  // Keeps the connection as "addr:port", which connections() counts.
  requests_.push_back({req.method, req.path, req.params, req.headers, req.body,
                       req.remote_addr + ":" + std::to_string(req.remote_port)});
}

void WarehouseStandIn::routes() {
  auto& s = server_.server();
  // Every handler is wrapped so that the request is recorded before anything else, even when it is
  // then stalled or refused. A stalled path waits on stopping_cv_ and answers 503 without running
  // the handler.
  auto wrap =
      [this](void (WarehouseStandIn::*handler)(const httplib::Request&, httplib::Response&)) {
        return [this, handler](const httplib::Request& req, httplib::Response& res) {
          record(req);
          {
            std::unique_lock lock(mutex_);
            if (stalled_paths_.count(req.path) != 0) {
              stopping_cv_.wait(lock, [this] { return stopping_; });
              res.status = 503;
              return;
            }
          }
          (this->*handler)(req, res);
        };
      };
  s.Post("/session/v1/login-request", wrap(&WarehouseStandIn::login));
  // Adds rewrite_answer after the wrapped handler, so the hook sees the final JSON of query and
  // result answers, including failures that are JSON.
  auto rewritten = [this, wrap](auto handler) {
    return [this, handler = wrap(handler)](const httplib::Request& req, httplib::Response& res) {
      handler(req, res);
      rewrite_answer(res);
    };
  };
  s.Post("/queries/v1/query-request", rewritten(&WarehouseStandIn::query));
  s.Post("/queries/v1/abort-request", wrap(&WarehouseStandIn::abort));
  s.Get(R"(/queries/([^/]+)/result)", rewritten(&WarehouseStandIn::query_result));
  s.Post("/session/token-request", wrap(&WarehouseStandIn::renew));
  s.Post("/session/heartbeat", wrap(&WarehouseStandIn::heartbeat));
  // POST /session closes a session only when called with delete=true, and close_session refuses
  // other forms.
  s.Post("/session", wrap(&WarehouseStandIn::close_session));
  s.Get(R"(/chunks/([^/]+))", wrap(&WarehouseStandIn::chunk));
  s.Post("/api/v2/cortex/analyst/message", wrap(&WarehouseStandIn::cortex));
}

bool WarehouseStandIn::verify_jwt(const std::string& jwt, const std::string& account,
                                  const WarehouseUser& user, std::string& problem) const {
  // A JWT needs two dots. header, claims and signature are split there, and base64_decode turns
  // malformed segments into empty text, which then fails to parse.
  auto first = jwt.find('.');
  auto second = first == std::string::npos ? first : jwt.find('.', first + 1);
  if (second == std::string::npos) return (problem = "not a JWT", false);
  json header = json::parse(base64_decode(jwt.substr(0, first)), nullptr, false);
  json claims =
      json::parse(base64_decode(jwt.substr(first + 1, second - first - 1)), nullptr, false);
  std::string signature = base64_decode(jwt.substr(second + 1));
  if (!header.is_object() || header.value("alg", "") != "RS256") return (problem = "header", false);
  if (!claims.is_object()) return (problem = "claims", false);

  // The user's public key must be PEM text. It is parsed for every login, and without a usable key
  // verification stops before any signature check.
  BIO* bio = BIO_new_mem_buf(user.public_key.data(), static_cast<int>(user.public_key.size()));
  EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (key == nullptr) return (problem = "no public key", false);
  // The signed input is the encoded header and claims, including the dot between them, exactly as
  // the client sent them.
  std::string signed_part = jwt.substr(0, second);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool valid =
      EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
      EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()),
                       signature.size(), reinterpret_cast<const unsigned char*>(signed_part.data()),
                       signed_part.size()) == 1;
  EVP_MD_CTX_free(ctx);
  // The SHA-256 of the key's DER form is its fingerprint, and it must appear in the issuer claim.
  unsigned char* der = nullptr;
  int der_length = i2d_PUBKEY(key, &der);
  unsigned char digest[32];
  unsigned int digest_length = 0;
  EVP_Digest(der, static_cast<size_t>(der_length), digest, &digest_length, EVP_sha256(), nullptr);
  OPENSSL_free(der);
  EVP_PKEY_free(key);
  if (!valid) return (problem = "signature", false);

  std::string subject = ascii_upper(account) + "." + ascii_upper(user.name);
  // The expected claims are sub "ACCOUNT.USER" in upper case and iss "ACCOUNT.USER.SHA256:"
  // followed by the base64 fingerprint.
  std::string issuer = subject + ".SHA256:" + base64_encode(digest, 32);
  if (claims.value("sub", "") != subject) return (problem = "sub", false);
  if (claims.value("iss", "") != issuer) return (problem = "iss", false);
  long long now = std::chrono::duration_cast<std::chrono::seconds>(
                      (std::chrono::system_clock::now() + jwt_skew_).time_since_epoch())
                      .count();
  if (!claims.contains("exp") || !claims["exp"].is_number() || !claims.contains("iat") ||
      !claims["iat"].is_number())
    return (problem = "times", false);
  long long exp = claims["exp"].get<long long>();
  long long iat = claims["iat"].get<long long>();
  // Times above 1e11 are taken to be milliseconds, since epoch seconds stay far below that for
  // millennia.
  if (exp > 100000000000LL) exp /= 1000;  // milliseconds
  if (iat > 100000000000LL) iat /= 1000;
  // A token is refused when exp is not after now, when iat is more than 60 seconds ahead of now,
  // or when it is meant to live longer than an hour. now already includes jwt_skew_.
  if (exp <= now || iat > now + 60 || exp - iat > 3600) return (problem = "expired", false);
  return true;
}

void WarehouseStandIn::login(const httplib::Request& req, httplib::Response& res) {
  // Login bodies may arrive gzip-compressed, so they are inflated before parsing, and parse errors
  // yield a non-object instead of throwing.
  json body = json::parse(maybe_gunzip(req.body), nullptr, false);
  if (!body.is_object() || !body.contains("data") || !body["data"].is_object()) {
    send_json(res, failure("390400", "Invalid login request."), 400);
    return;
  }
  const json& data = body["data"];
  std::string account = data.value("ACCOUNT_NAME", "");
  std::string authenticator = ascii_upper(data.value("AUTHENTICATOR", "SNOWFLAKE"));
  std::string login_name = data.value("LOGIN_NAME", "");
  // The lock is held for the rest of the login, which covers users_, oauth_tokens_, counter_,
  // sessions_ and the echo flag, and verify_jwt's read of jwt_skew_.
  std::lock_guard lock(mutex_);
  // Refusals use HTTP 200 with a failure envelope, and only a malformed body gets 400.
  auto refuse = [&](const std::string& code, const std::string& message) {
    send_json(res,
              failure(code, echo_refused_logins_ ? message + " Request: " + maybe_gunzip(req.body)
                                                 : message));
  };
  // Drivers send a locator's account without its region and cloud ("xy12345" for
  // "xy12345.us-east-2.aws").
  if (!options_.account.empty() && ascii_upper(account) != ascii_upper(options_.account) &&
      ascii_upper(account) != ascii_upper(account_name(options_.account))) {
    refuse("390201", "The requested account does not exist.");
    return;
  }
  const WarehouseUser* user = nullptr;
  auto found = users_.find(ascii_upper(login_name));
  if (found != users_.end()) user = &found->second;
  std::string user_name;
  if (authenticator == "SNOWFLAKE") {
    // A user with an empty password can never log in with a password, even when the request sends
    // an empty one.
    if (user == nullptr || user->password.empty() || user->password != data.value("PASSWORD", "")) {
      refuse("390100", "Incorrect username or password was specified.");
      return;
    }
    user_name = user->name;
  } else if (authenticator == "SNOWFLAKE_JWT") {
    std::string problem;
    if (user == nullptr || user->public_key.empty() ||
        !verify_jwt(data.value("TOKEN", ""),
                    options_.account.empty() ? account : account_name(options_.account), *user,
                    problem)) {
      refuse("390144", "JWT token is invalid.");
      return;
    }
    user_name = user->name;
  } else if (authenticator == "OAUTH") {
    auto token = oauth_tokens_.find(data.value("TOKEN", ""));
    if (token == oauth_tokens_.end()) {
      refuse("390303", "Invalid OAuth access token.");
      return;
    }
    user_name = token->second;
  } else {
    refuse("390100", "Incorrect username or password was specified.");
    return;
  }
  Session session;
  // The session id is 1000 plus the counter, while both tokens embed the same counter value plus a
  // time-based suffix.
  ++counter_;
  session.id = std::to_string(1000 + counter_);
  session.user = user_name;
  session.token = new_id(counter_, "session");
  session.master_token = new_id(counter_, "master");
  auto now = std::chrono::steady_clock::now();
  // Both expiries use the steady clock, so changes to the wall clock do not affect them.
  session.expires_at = now + options_.session_validity;
  session.master_expires_at = now + options_.master_validity;
  json answer = {
      {"token", session.token},
      {"masterToken", session.master_token},
      {"validityInSeconds", options_.session_validity.count()},
      {"masterValidityInSeconds", options_.master_validity.count()},
      {"sessionId", std::stoll(session.id)},
      {"serverVersion", "9.0.0"},
      {"parameters",
       json::array({{{"name", "TIMEZONE"}, {"value", "UTC"}},
                    {{"name", "CLIENT_SESSION_KEEP_ALIVE_HEARTBEAT_FREQUENCY"}, {"value", 3600}}})},
      {"sessionInfo",
       {{"databaseName", req.get_param_value("databaseName")},
        {"schemaName", req.get_param_value("schemaName")},
        {"warehouseName", req.get_param_value("warehouse")},
        {"roleName",
         req.has_param("roleName") ? req.get_param_value("roleName") : std::string("PUBLIC")}}}};
  // Sessions are keyed by session token, and renewals add further entries that share the session
  // id.
  sessions_[session.token] = session;
  send_json(res, success(answer));
}

// The caller must hold mutex_. An unknown token gets 401, while an expired one gets code 390112
// with HTTP 200, and so do tokens replaced by a renewal, which renew marks expired.
WarehouseStandIn::Session* WarehouseStandIn::authorize(const httplib::Request& req,
                                                       httplib::Response& res) {
  auto found = sessions_.find(session_token_of(req));
  if (found == sessions_.end()) {
    send_json(res, failure("390104", "Invalid session token"), 401);
    return nullptr;
  }
  if (found->second.expired || std::chrono::steady_clock::now() >= found->second.expires_at) {
    send_json(res, failure("390112", "Your session has expired. Please login again."));
    return nullptr;
  }
  return &found->second;
}

json WarehouseStandIn::run_sql(const std::string& sql, bool& ok, std::string& error) {
  // Holds db_mutex_ while reading and paging, and page takes mutex_ inside, so callers must not
  // hold mutex_ here.
  std::lock_guard lock(db_mutex_);
  ok = false;
  std::optional<Table> table = read_table(db_, sql, error);
  if (!table) return nullptr;
  ok = true;
  json data = describe(*table);
  page(wire_rows(*table), data);
  return data;
}

// The first inline_rows rows stay in rowset. For example, with 2 inline rows and 3 per chunk, 7
// rows give rowset rows 0–1 and chunks holding rows 2–4 and 5–6.
void WarehouseStandIn::page(std::vector<json> wire, json& data) {
  size_t inline_rows, chunk_rows;
  bool compress;
  {
    // Settings are copied once, so the chunking of one result does not change partway through.
    std::lock_guard state(mutex_);
    inline_rows = inline_rows_;
    chunk_rows = chunk_rows_;
    compress = gzip_;
  }
  json rowset = json::array();
  for (size_t i = 0; i < std::min(inline_rows, wire.size()); ++i) rowset.push_back(wire[i]);
  data["rowset"] = std::move(rowset);
  if (wire.size() > inline_rows) {
    json chunks = json::array();
    for (size_t start = inline_rows; start < wire.size(); start += chunk_rows) {
      std::string text;
      size_t end = std::min(start + chunk_rows, wire.size());
      for (size_t i = start; i < end; ++i) {
        // A chunk body is rows joined by commas without brackets. Drivers wrap it in brackets
        // themselves before parsing.
        if (i > start) text += ',';
        text += wire[i].dump();
      }
      std::string stored = compress ? gzip(text) : text;
      std::string id;
      {
        std::lock_guard state(mutex_);
        id = std::to_string(++counter_);
        chunks_[id] = stored;
      }
      // uncompressedSize is the JSON text's length, and compressedSize the stored length, which
      // equals it when gzip is off.
      chunks.push_back({{"url", base_url() + "/chunks/" + id},
                        {"rowCount", end - start},
                        {"uncompressedSize", text.size()},
                        {"compressedSize", stored.size()}});
    }
    data["chunks"] = std::move(chunks);
    // These headers and the qrmk are only sent when chunks exist, and drivers must echo the key on
    // each chunk request.
    data["chunkHeaders"] = {{"x-amz-server-side-encryption-customer-algorithm", "AES256"},
                            {"x-amz-server-side-encryption-customer-key", chunk_key_}};
    data["qrmk"] = chunk_key_;
  }
}

json WarehouseStandIn::put_answer(const std::string& sql, const std::string& query_id) {
  // Records the operands before choosing the answer, so last_put_operands reflects every PUT and
  // GET, whichever mode applies.
  std::vector<std::string> operands = statement_operands(sql);
  bool upload;
  StageSettings stage;
  {
    std::lock_guard lock(mutex_);
    last_put_ = operands;
    upload = put_as_upload_;
    stage = stage_;
  }
  if (!upload) {
    return {{"rowtype", json::array({{{"name", "status"}, {"type", "text"}}})},
            {"rowset", json::array({json::array({"UPLOADED"})})},
            {"total", 1},
            {"returned", 1},
            {"queryResultFormat", "json"}};
  }
  // A local stage without its own root falls back to the directory given in the options.
  if (stage.kind == "LOCAL_FS" && stage.root.empty()) stage.root = options_.stage_dir;
  return transfer_answer(sql, stage, query_id);
}

void WarehouseStandIn::query(const httplib::Request& req, httplib::Response& res) {
  json body = json::parse(maybe_gunzip(req.body), nullptr, false);
  std::chrono::milliseconds delay;
  int polls;
  {
    std::lock_guard lock(mutex_);
    // Authorization and the scripted failures run under one lock, so several concurrent queries
    // consume failing_statements_ exactly once each.
    if (authorize(req, res) == nullptr) return;
    delay = statement_delay_;
    polls = in_progress_polls_;
    if (failing_statements_ > 0) {
      --failing_statements_;
      if (failing_status_ == 0) {
        // Cut off: the answer announces more than it sends, then the connection closes.
        res.status = 200;
        std::string part = failing_body_;
        // Announces 1000 bytes more than it writes, and returning false ends the stream, so the
        // client sees a response cut short.
        res.set_content_provider(part.size() + 1000, "application/json",
                                 [part](size_t, size_t, httplib::DataSink& sink) {
                                   sink.write(part.data(), part.size());
                                   return false;
                                 });
        return;
      }
      res.status = failing_status_;
      res.set_content(failing_body_, "text/plain");
      return;
    }
  }
  if (!body.is_object() || !body.contains("sqlText") || !body["sqlText"].is_string()) {
    send_json(res, failure("390400", "Invalid query request."));
    return;
  }
  // The delay is applied only to well-formed statements, after the failure checks.
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
  std::string sql = body["sqlText"];
  std::string query_id;
  const std::string request_id = req.get_param_value("requestId");
  {
    std::unique_lock lock(mutex_);
    // Statements are recorded before they run, so failing or blocked ones also appear in
    // statements().
    statements_.push_back(sql);
    query_id = new_id(++counter_, "query");
    // A running statement answered at once blocks here under the unique lock until it is aborted
    // or the server stops. Statements that poll block later in query_result instead.
    if (statements_running_ && polls == 0) {
      run_until_aborted(lock, request_id, query_id, res);
      return;
    }
  }
  std::string head = sql;
  // Strips leading whitespace so that a statement starting with spaces or newlines before PUT or
  // GET is still recognised. The trimmed text is what put_answer sees.
  head.erase(0, std::min(head.size(), head.find_first_not_of(" \t\r\n")));
  json data;
  if (ascii_upper(head.substr(0, 4)) == "PUT " || ascii_upper(head.substr(0, 4)) == "GET ") {
    data = put_answer(head, query_id);
  } else {
    bool ok = false;
    std::string error;
    data = run_sql(sql, ok, error);
    // SQLite errors of every kind are sent as SQL compilation errors, with the query id in data.
    if (!ok) {
      send_json(res,
                failure("001003", "SQL compilation error:\n" + error,
                        {{"sqlState", "42000"}, {"queryId", query_id}, {"type", "COMPILATION"}}));
      return;
    }
  }
  data["queryId"] = query_id;
  {
    std::lock_guard lock(mutex_);
    if (arrow_) {
      data["queryResultFormat"] = "arrow";
      data["rowsetBase64"] = "";
      data.erase("rowset");
    }
  }
  if (polls > 0) {
    std::lock_guard lock(mutex_);
    // The stored result still owes polls-1 in-progress answers. With polls 3, this answer and two
    // more polls say in progress, and the fourth returns the data.
    results_[query_id] = {data, polls - 1, request_id};
    send_json(res, in_progress(query_id));
    return;
  }
  send_json(res, success(data));
}

void WarehouseStandIn::query_result(const httplib::Request& req, httplib::Response& res) {
  // The unique lock is kept for the whole handler, because run_until_aborted must be able to
  // release it while it waits.
  std::unique_lock lock(mutex_);
  if (authorize(req, res) == nullptr) return;
  std::string query_id = req.matches[1];
  auto found = results_.find(query_id);
  if (found == results_.end()) {
    send_json(res, failure("000709", "Statement " + query_id + " not found"));
    return;
  }
  const std::string request_id = found->second.request_id;
  // An aborted statement skips its remaining polls and goes straight to the canceled answer.
  if (found->second.polls_left > 0 && aborted_.count(request_id) == 0) {
    --found->second.polls_left;
    send_json(res, in_progress(query_id));
    return;
  }
  if (statements_running_ || aborted_.count(request_id) != 0) {
    // The stored result is dropped before blocking, so later polls for this query id get "not
    // found".
    results_.erase(found);
    run_until_aborted(lock, request_id, query_id, res);
    return;
  }
  json data = std::move(found->second.data);
  results_.erase(found);
  send_json(res, success(data));
}

void WarehouseStandIn::renew(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(mutex_);
  std::string master = session_token_of(req);
  // Looks up the session by master token among non-stale entries only, so a master token is looked
  // up in the latest session that a renewal produced.
  auto found = std::find_if(sessions_.begin(), sessions_.end(), [&](const auto& entry) {
    return !entry.second.stale && entry.second.master_token == master;
  });
  if (found == sessions_.end()) {
    send_json(res, failure("390104", "Invalid master token"), 401);
    return;
  }
  auto now = std::chrono::steady_clock::now();
  if (found->second.master_expired || now >= found->second.master_expires_at) {
    send_json(res, failure("390114",
                           "Authentication token has expired.  The user must authenticate again."));
    return;
  }
  // The renewal must name the current session token as oldSessionToken. A driver that is behind by
  // one renewal is refused.
  json body = json::parse(req.body, nullptr, false);
  if (!body.is_object() || body.value("requestType", "") != "RENEW" ||
      body.value("oldSessionToken", "") != found->second.token) {
    send_json(res, failure("390400", "Invalid renewal request."));
    return;
  }
  // The new entry copies the session, keeping its id, master token and master expiry, while the
  // old entry is marked stale and expired.
  Session session = found->second;
  found->second.stale = true;
  found->second.expired = true;
  session.token = new_id(++counter_, "session");
  session.expired = false;
  session.expires_at = now + options_.session_validity;
  sessions_[session.token] = session;
  // The master token's validity is the time it has left, not its full lifetime, since renewals
  // never extend it.
  auto master_left =
      std::chrono::duration_cast<std::chrono::seconds>(session.master_expires_at - now);
  send_json(res, success({{"sessionToken", session.token},
                          {"validityInSecondsST", options_.session_validity.count()},
                          {"masterToken", session.master_token},
                          {"validityInSecondsMT", master_left.count()},
                          {"sessionId", std::stoll(session.id)}}));
}

void WarehouseStandIn::heartbeat(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(mutex_);
  // A heartbeat only checks the session token. It does not push back the session's expiry.
  if (authorize(req, res) == nullptr) return;
  send_json(res, success(nullptr));
}

void WarehouseStandIn::close_session(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(mutex_);
  if (req.get_param_value("delete") != "true") {
    send_json(res, failure("390400", "Unsupported session request."), 400);
    return;
  }
  auto found = sessions_.find(session_token_of(req));
  if (found == sessions_.end()) {
    send_json(res, failure("390111", "Session no longer exists."));
    return;
  }
  std::string id = found->second.id;
  // Removes every entry with this session id, including entries that renewals made stale, so
  // open_sessions drops to zero for it.
  std::erase_if(sessions_, [&](const auto& entry) { return entry.second.id == id; });
  send_json(res, success(nullptr));
}

void WarehouseStandIn::chunk(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(mutex_);
  auto found = chunks_.find(req.matches[1]);
  if (found == chunks_.end()) {
    res.status = 404;
    return;
  }
  // A chunk request is refused when its key header is wrong or missing, or when it carries an
  // Authorization header, since the chunk route expects only the key.
  if (req.get_header_value("x-amz-server-side-encryption-customer-key") != chunk_key_ ||
      req.has_header("Authorization")) {
    res.status = 403;
    res.set_content("<Error><Code>AccessDenied</Code></Error>", "application/xml");
    return;
  }
  // The stored body is sent unchanged. Gzipped chunks keep their gzip bytes and only gain the
  // header.
  const std::string& body = found->second;
  // Drivers that do not sniff the bytes rely on this header.
  if (body.size() >= 2 && static_cast<unsigned char>(body[0]) == 0x1f &&
      static_cast<unsigned char>(body[1]) == 0x8b)
    res.set_header("Content-Encoding", "gzip");
  res.set_content(body, "application/octet-stream");
}

void WarehouseStandIn::cortex(const httplib::Request& req, httplib::Response& res) {
  std::unique_lock lock(mutex_);
  // The hook is copied first, and the lock is released while it runs so that it can call locking
  // members. Session state is read only after the lock is taken again.
  if (std::function<void()> action = on_cortex_request_) {
    lock.unlock();
    action();
    lock.lock();
  }
  // A token that a renewal replaced is no longer known; one whose life is over has expired.
  auto found = sessions_.find(session_token_of(req));
  bool known = found != sessions_.end() && !found->second.stale;
  if (!known || found->second.expired ||
      std::chrono::steady_clock::now() >= found->second.expires_at) {
    // A stale or unknown token gets 390104, while a known token that has expired gets 390112. Both
    // use HTTP 401 with the analyst API's error shape.
    const char* code = known ? "390112" : "390104";
    send_json(res,
              {{"message", "Invalid or expired session token"},
               {"code", code},
               {"error_code", code},
               {"request_id", new_id(++counter_, "request")}},
              401);
    return;
  }
  std::string question;
  json body = json::parse(req.body, nullptr, false);
  // The question is the text of the first content item of the last message. A body of any other
  // shape gives an empty question, which can itself be scripted.
  if (body.is_object() && body.contains("messages") && body["messages"].is_array() &&
      !body["messages"].empty()) {
    const json& last = body["messages"].back();
    if (last.is_object() && last.contains("content") && last["content"].is_array() &&
        !last["content"].empty() && last["content"][0].is_object()) {
      question = last["content"][0].value("text", "");
    }
  }
  CortexReply reply;
  auto scripted = cortex_by_question_.find(question);
  if (scripted != cortex_by_question_.end()) {
    reply = scripted->second;
  } else if (!cortex_queue_.empty()) {
    reply = cortex_queue_.front();
    cortex_queue_.pop_front();
  } else {
    reply = {500, R"({"message":"no scripted reply","code":"fake-500","error_code":"fake-500"})"};
  }
  // The delay waits on stopping_cv_ with the lock released, so stop() cuts it short and other
  // requests go on meanwhile.
  if (reply.delay.count() > 0)
    stopping_cv_.wait_for(lock, reply.delay, [this] { return stopping_; });
  res.status = reply.status;
  // Each reply gets a fresh request id header, which also uses up a counter value.
  res.set_header("X-Snowflake-Request-Id", new_id(++counter_, "request"));
  res.set_content(reply.body, reply.content_type);
}

void WarehouseStandIn::abort(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(mutex_);
  // An abort needs a valid session. A request id is accepted even when no statement with that id
  // exists, and it stays in aborted_.
  if (authorize(req, res) == nullptr) return;
  json body = json::parse(req.body, nullptr, false);
  if (!body.is_object() || !body.contains("requestId") || !body["requestId"].is_string() ||
      !body.contains("sqlText") || !body["sqlText"].is_string()) {
    send_json(res, failure("390400", "Invalid abort request."));
    return;
  }
  RecordedAbort abort{body["requestId"].get<std::string>(), body["sqlText"].get<std::string>()};
  aborted_.insert(abort.request_id);
  aborts_.push_back(std::move(abort));
  // Wakes every waiter, and each one checks whether its own request id is now aborted.
  stopping_cv_.notify_all();
  send_json(res, success(nullptr));
}

void WarehouseStandIn::run_until_aborted(std::unique_lock<std::mutex>& lock,
                                         const std::string& request_id, const std::string& query_id,
                                         httplib::Response& res) {
  // Waits until this request id is aborted or the server stops, and answers the same canceled
  // failure in both cases.
  stopping_cv_.wait(lock, [&] { return stopping_ || aborted_.count(request_id) != 0; });
  send_json(res, failure("000604", "SQL execution canceled",
                         {{"sqlState", "57014"}, {"queryId", query_id}}));
}

std::string gzip(const std::string& text) {
  z_stream stream{};
  // Window bits of 15+16 write a gzip wrapper, so chunks start with the magic bytes that
  // maybe_gunzip and the chunk route look for.
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // deflateBound plus a margin gives room for the whole output, so one Z_FINISH call completes the
  // stream, and total_out is then its exact length.
  std::string out(deflateBound(&stream, text.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace qsa::testing
