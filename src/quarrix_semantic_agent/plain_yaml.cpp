/*
 * Converts between YAML text, plain data trees (PlainValue) and JSON. yaml_to_plain feeds
 * libyaml's parser events through Composer, which builds one document without recursion, resolves
 * untagged plain scalars by YAML 1.1 implicit rules (null, boolean, integer of any size, float,
 * timestamp, text), supports anchors and aliases under an expansion budget, and applies merge
 * keys. plain_to_yaml writes block style by hand, keeping a text plain only when it reads back as
 * the same text and otherwise using libyaml's double-quoted form. plain_to_json copies
 * nlohmann::json's layout and escaping, writing integers beyond 64 bits itself, and from_json
 * turns nlohmann values into the same tree.
 */
#include "quarrix_semantic_agent/plain_yaml.h"

#include <fmt/format.h>
#include <yaml.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <type_traits>
#include <unordered_map>

#include "common/text.h"
#include "common/utf8.h"

namespace quarrix_semantic_agent {

// A linear scan returning the first entry with an equal key; a non-mapping or missing key gives
// nullptr.
const PlainValue* PlainValue::find(std::string_view key) const {
  const auto* map = std::get_if<Map>(&value_);
  if (map == nullptr) return nullptr;
  for (const auto& [k, v] : *map) {
    if (k == key) return &v;
  }
  return nullptr;
}

const char* PlainValue::kind_name() const {
  // Indexed by the variant's alternative index, so the table must follow the alternatives' order;
  // two alternatives share the name "integer".
  static constexpr std::array<const char*, 9> kNames = {
      "null", "boolean", "integer", "integer", "float", "text", "timestamp", "list", "mapping"};
  return kNames[value_.index()];
}

// Unlike double ==, NaN equals NaN here, so a tree holding .nan compares equal to its own
// read-back.
bool PlainValue::operator==(const PlainValue& other) const {
  if (value_.index() != other.value_.index()) return false;
  if (const auto* d = std::get_if<double>(&value_)) {
    const double o = std::get<double>(other.value_);
    return *d == o || (std::isnan(*d) && std::isnan(o));
  }
  return value_ == other.value_;
}

PlainValue PlainValue::from_json(const nlohmann::ordered_json& json) {
  using Type = nlohmann::ordered_json::value_t;
  switch (json.type()) {
    case Type::boolean:
      return PlainValue(json.get<bool>());
    case Type::number_integer:
      return PlainValue(json.get<std::int64_t>());
    // An unsigned number above INT64_MAX keeps its digits as a BigInteger: 18446744073709551615
    // stays exact, while 9223372036854775807 becomes an int64.
    case Type::number_unsigned: {
      const auto u = json.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return PlainValue(static_cast<std::int64_t>(u));
      }
      return PlainValue(BigInteger{std::to_string(u)});
    }
    case Type::number_float:
      return PlainValue(json.get<double>());
    case Type::string:
      return PlainValue(json.get<std::string>());
    case Type::array: {
      List list;
      list.reserve(json.size());
      for (const auto& element : json) list.push_back(from_json(element));
      return PlainValue(std::move(list));
    }
    case Type::object: {
      Map map;
      map.reserve(json.size());
      // Objects keep their member order, since ordered_json iterates in insertion order.
      for (const auto& [key, element] : json.items()) map.emplace_back(key, from_json(element));
      return PlainValue(std::move(map));
    }
    // JSON null, and any other type, becomes a null value.
    default:
      return PlainValue();
  }
}

// YAML 1.1 plain-scalar resolution: each matcher implements the pattern written above it.

namespace {

constexpr std::string_view kTagPrefix = "tag:yaml.org,2002:";
// Bounds how many collections may be open at once while composing.
constexpr int kMaxDepth = 1000;

enum class Implicit { kNull, kBool, kInt, kFloat, kTimestamp, kText };

bool is_digit(char c) { return c >= '0' && c <= '9'; }

template <class Pred>
bool all_of(std::string_view s, Pred pred) {
  for (char c : s) {
    if (!pred(c)) return false;
  }
  return true;
}

bool digit_or_underscore(char c) { return is_digit(c) || c == '_'; }

// (?::[0-5]?[0-9])+
bool match_sexagesimal_groups(std::string_view s) {
  // Accepts one or more ":N" groups, N being one digit or two digits starting 0 to 5: ":5:07"
  // matches, ":60" and "" do not.
  if (s.empty()) return false;
  while (!s.empty()) {
    if (s[0] != ':') return false;
    s.remove_prefix(1);
    const std::string_view part = s.substr(0, s.find(':'));
    const bool ok = (part.size() == 1 && is_digit(part[0])) ||
                    (part.size() == 2 && part[0] >= '0' && part[0] <= '5' && is_digit(part[1]));
    if (!ok) return false;
    s.remove_prefix(part.size());
  }
  return true;
}

// (?:[eE][-+][0-9]+)?
bool match_optional_exponent(std::string_view s) {
  // An empty tail is a valid absent exponent; "e+5" matches but "e5" does not, as the sign is
  // required.
  if (s.empty()) return true;
  return s.size() >= 3 && (s[0] == 'e' || s[0] == 'E') && (s[1] == '-' || s[1] == '+') &&
         all_of(s.substr(2), is_digit);
}

bool match_null(std::string_view s) {
  // The empty text counts as null too.
  return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL";
}

std::optional<bool> match_bool(std::string_view s) {
  // Only these exact spellings count; "yEs" is text.
  static constexpr std::array<std::string_view, 9> kTrue = {"yes",  "Yes", "YES", "true", "True",
                                                            "TRUE", "on",  "On",  "ON"};
  static constexpr std::array<std::string_view, 9> kFalse = {
      "no", "No", "NO", "false", "False", "FALSE", "off", "Off", "OFF"};
  for (auto t : kTrue) {
    if (s == t) return true;
  }
  for (auto f : kFalse) {
    if (s == f) return false;
  }
  return std::nullopt;
}

// [-+]?0b[0-1_]+ | [-+]?0[0-7_]+ | [-+]?(?:0|[1-9][0-9_]*) | [-+]?0x[0-9a-fA-F_]+
// | [-+]?[1-9][0-9_]*(?::[0-5]?[0-9])+
bool match_int(std::string_view s) {
  // 0b and 0x are tested before the octal branch, or "0x1f" would be rejected as a bad octal; "08"
  // fails octal and is not decimal, so it is not an integer; "0b" alone falls to the octal branch
  // and fails there.
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  if (s.empty()) return false;
  if (s.size() > 2 && s[0] == '0' && s[1] == 'b') {
    return all_of(s.substr(2), [](char c) { return c == '0' || c == '1' || c == '_'; });
  }
  if (s.size() > 2 && s[0] == '0' && s[1] == 'x') {
    return all_of(s.substr(2), [](char c) {
      return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '_';
    });
  }
  if (s == "0") return true;
  if (s[0] == '0') {
    return all_of(s.substr(1), [](char c) { return (c >= '0' && c <= '7') || c == '_'; });
  }
  // Decimal numbers start with 1 to 9; a leading 0 was handled as octal above.
  if (s[0] < '1' || s[0] > '9') return false;
  const auto colon = s.find(':');
  if (colon == std::string_view::npos) return all_of(s.substr(1), digit_or_underscore);
  return all_of(s.substr(1, colon - 1), digit_or_underscore) &&
         match_sexagesimal_groups(s.substr(colon));
}

// [-+]?[0-9][0-9_]*\.[0-9_]*(?:[eE][-+][0-9]+)? | \.[0-9][0-9_]*(?:[eE][-+][0-9]+)?
// | [-+]?[0-9][0-9_]*(?::[0-5]?[0-9])+\.[0-9_]* | [-+]?\.(?:inf|Inf|INF) | \.(?:nan|NaN|NAN)
bool match_float(std::string_view s) {
  // .nan takes no sign but .inf does; the leading-dot form ".5" is unsigned only, and a digit form
  // needs a dot, so "1e5" is not a float while "1.", "1_0.5e+3" and "1:30.5" are.
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return true;
  const bool signed_ = !s.empty() && (s[0] == '-' || s[0] == '+');
  std::string_view r = signed_ ? s.substr(1) : s;
  if (r == ".inf" || r == ".Inf" || r == ".INF") return true;
  if (!signed_ && r.size() >= 2 && r[0] == '.' && is_digit(r[1])) {
    std::size_t j = 2;
    while (j < r.size() && digit_or_underscore(r[j])) ++j;
    return match_optional_exponent(r.substr(j));
  }
  if (r.empty() || !is_digit(r[0])) return false;
  std::size_t j = 1;
  while (j < r.size() && digit_or_underscore(r[j])) ++j;
  if (j < r.size() && r[j] == '.') {
    ++j;
    while (j < r.size() && digit_or_underscore(r[j])) ++j;
    return match_optional_exponent(r.substr(j));
  }
  // A sexagesimal float needs a dot after its groups: "1:30.5" matches, "1:30" does not and is
  // left to match_int.
  if (j < r.size() && r[j] == ':') {
    const std::string_view rest = r.substr(j);
    const auto dot = rest.find('.');
    if (dot == std::string_view::npos) return false;
    return match_sexagesimal_groups(rest.substr(0, dot)) &&
           all_of(rest.substr(dot + 1), digit_or_underscore);
  }
  return false;
}

struct TimestampParts {
  // Only the shape is recorded here; ranges such as month 13 are checked in construct_timestamp,
  // and `fraction` views the scanned text, so it lives only as long as that text.
  int year = 0, month = 0, day = 0;
  bool has_time = false;
  int hour = 0, minute = 0, second = 0;
  std::string_view fraction;
  bool has_zone = false;
  int zone_sign = 1, zone_hour = 0, zone_minute = 0;
};

// Reads 1..max_digits digits at s[i...]; -1 when there are fewer than min_digits.
int read_digits(std::string_view s, std::size_t& i, std::size_t min_digits,
                std::size_t max_digits) {
  // `i` advances over the digits read even when too few were found, which is harmless as every
  // caller gives up on -1.
  int value = 0;
  std::size_t n = 0;
  while (i < s.size() && n < max_digits && is_digit(s[i])) {
    value = value * 10 + (s[i] - '0');
    ++i;
    ++n;
  }
  return n < min_digits ? -1 : value;
}

// [0-9]{4}-[0-9]{2}-[0-9]{2}
// | [0-9]{4}-[0-9]{1,2}-[0-9]{1,2}(?:[Tt]|[ \t]+)[0-9]{1,2}:[0-9]{2}:[0-9]{2}(?:\.[0-9]*)?
//   (?:[ \t]*(?:Z|[-+][0-9]{1,2}(?::[0-9]{2})?))?
std::optional<TimestampParts> match_timestamp(std::string_view s) {
  // A date alone needs two-digit month and day ("2024-01-05", not "2024-1-5"), while a date
  // followed by a time takes one or two ("2024-1-5 1:02:03").
  TimestampParts p;
  std::size_t i = 0;
  if ((p.year = read_digits(s, i, 4, 4)) < 0 || i >= s.size() || s[i++] != '-') return {};
  const std::size_t month_start = i;
  if ((p.month = read_digits(s, i, 1, 2)) < 0 || i >= s.size() || s[i++] != '-') return {};
  const std::size_t month_len = i - 1 - month_start;
  const std::size_t day_start = i;
  if ((p.day = read_digits(s, i, 1, 2)) < 0) return {};
  if (i == s.size()) {
    if (month_len == 2 && i - day_start == 2) return p;
    return {};
  }
  if (s[i] == 'T' || s[i] == 't') {
    ++i;
  } else if (s[i] == ' ' || s[i] == '\t') {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  } else {
    return {};
  }
  p.has_time = true;
  if ((p.hour = read_digits(s, i, 1, 2)) < 0 || i >= s.size() || s[i++] != ':') return {};
  if ((p.minute = read_digits(s, i, 2, 2)) < 0 || i >= s.size() || s[i++] != ':') return {};
  if ((p.second = read_digits(s, i, 2, 2)) < 0) return {};
  if (i < s.size() && s[i] == '.') {
    const std::size_t start = ++i;
    while (i < s.size() && is_digit(s[i])) ++i;
    p.fraction = s.substr(start, i - start);
  }
  // The text may end after the seconds or fraction; spaces followed by nothing are rejected, since
  // they must introduce a zone.
  if (i == s.size()) return p;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  if (i == s.size()) return {};
  p.has_zone = true;
  if (s[i] == 'Z') {
    ++i;
  } else if (s[i] == '+' || s[i] == '-') {
    p.zone_sign = s[i++] == '-' ? -1 : 1;
    if ((p.zone_hour = read_digits(s, i, 1, 2)) < 0) return {};
    if (i < s.size() && s[i] == ':') {
      ++i;
      if ((p.zone_minute = read_digits(s, i, 2, 2)) < 0) return {};
    }
  } else {
    return {};
  }
  // Any text after the zone rejects the whole scalar.
  if (i != s.size()) return {};
  return p;
}

Implicit classify(std::string_view s) {
  // Null is tried first, so "null" is null, while "no" fails match_null and falls through to the
  // boolean switch.
  if (s.empty()) return Implicit::kNull;
  switch (s[0]) {
    case '~':
    case 'n':
    case 'N':
      if (match_null(s)) return Implicit::kNull;
      break;
    default:
      break;
  }
  switch (s[0]) {
    case 'y':
    case 'Y':
    case 'n':
    case 'N':
    case 't':
    case 'T':
    case 'f':
    case 'F':
    case 'o':
    case 'O':
      return match_bool(s) ? Implicit::kBool : Implicit::kText;
    case '-':
    case '+':
    case '.':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      // The order matters: "1:30.5" is a float, "12" an integer, "2024-01-05" matches neither and
      // becomes a timestamp, and anything else starting with a digit is text.
      if (match_float(s)) return Implicit::kFloat;
      if (match_int(s)) return Implicit::kInt;
      if (match_timestamp(s)) return Implicit::kTimestamp;
      return Implicit::kText;
    default:
      return Implicit::kText;
  }
}

std::string remove_underscores(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c != '_') out.push_back(c);
  }
  return out;
}

// A natural number: `exact` while it fits 64 bits; once it does not (`overflow`), limbs of 10^9,
// least significant first, so that an integer of any size keeps its digits.
struct Magnitude {
  // Limbs hold base 10^9 digits so decimal() can print each as nine padded digits.
  static constexpr std::uint32_t kLimb = 1'000'000'000;

  std::uint64_t exact = 0;
  std::vector<std::uint32_t> limbs;
  bool overflow = false;

  // *this = *this * factor + addend.
  void multiply_add(std::uint32_t factor, std::uint32_t addend) {
    if (!overflow) {
      // The product plus addend still fits 64 bits exactly when exact ≤ (max − addend) / factor;
      // once not, the value moves to limbs and stays there.
      if (exact <= (std::numeric_limits<std::uint64_t>::max() - addend) / factor) {
        exact = exact * factor + addend;
        return;
      }
      overflow = true;
      // Splits the exact value into limbs: 12345678901 becomes [345678901, 12].
      for (std::uint64_t v = exact; v != 0; v /= kLimb) {
        limbs.push_back(static_cast<std::uint32_t>(v % kLimb));
      }
    }
    // A limb is below 10^9 and callers' factors are at most 60, so limb × factor + carry fits 64
    // bits.
    std::uint64_t carry = addend;
    for (auto& limb : limbs) {
      const std::uint64_t v = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(v % kLimb);
      carry = v / kLimb;
    }
    for (; carry != 0; carry /= kLimb) limbs.push_back(static_cast<std::uint32_t>(carry % kLimb));
  }

  std::string decimal() const {
    if (!overflow) return std::to_string(exact);
    // The top limb is printed unpadded and the rest padded to nine digits: [5, 12] gives
    // "12000000005".
    std::string out = std::to_string(limbs.back());
    for (auto it = limbs.rbegin() + 1; it != limbs.rend(); ++it) out += fmt::format("{:09}", *it);
    return out;
  }
};

// The value of unsigned digits in `base`; nullopt for no digits or a digit outside the base.
std::optional<Magnitude> parse_magnitude(std::string_view digits, unsigned base) {
  // Letters count as digits only in base 16, since any digit at or above `base` is refused;
  // callers remove underscores beforehand.
  if (digits.empty()) return std::nullopt;
  Magnitude m;
  for (char c : digits) {
    unsigned d;
    if (is_digit(c)) {
      d = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    if (d >= base) return std::nullopt;
    m.multiply_add(base, d);
  }
  return m;
}

PlainValue signed_integer(const Magnitude& m, bool negative) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // The edge case 9223372036854775808 becomes INT64_MIN when negative and a BigInteger when
  // positive, as int64 cannot hold it.
  if (!m.overflow && m.exact <= kMax) {
    const auto v = static_cast<std::int64_t>(m.exact);
    return PlainValue(negative ? -v : v);
  }
  if (!m.overflow && negative && m.exact == kMax + 1) {
    return PlainValue(std::numeric_limits<std::int64_t>::min());
  }
  return PlainValue(BigInteger{(negative ? "-" : "") + m.decimal()});
}

std::optional<double> parse_double(std::string_view s) {
  // Callers strip the sign themselves; a sign here would be a second one.
  if (s.empty() || s[0] == '+' || s[0] == '-') return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value unset on overflow; strtod-like behaviour is infinity or zero.
    const bool tiny = s.find("e-") != std::string_view::npos;
    return tiny ? 0.0 : std::numeric_limits<double>::infinity();
  }
  // A partial parse is refused, so trailing characters make the whole float invalid.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::optional<PlainValue> construct_int(std::string_view text) {
  // Underscores go first, so "0x_ff" is 255, "-0b101" is -5, "017" is 15 and "1_000" is 1000.
  std::string s = remove_underscores(text);
  bool negative = false;
  std::string_view v = s;
  if (!v.empty() && (v[0] == '-' || v[0] == '+')) {
    negative = v[0] == '-';
    v.remove_prefix(1);
  }
  if (v.empty()) return std::nullopt;
  std::optional<Magnitude> m;
  if (v == "0") {
    m = Magnitude{};
  } else if (v.size() >= 2 && v[0] == '0' && v[1] == 'b') {
    m = parse_magnitude(v.substr(2), 2);
  } else if (v.size() >= 2 && v[0] == '0' && v[1] == 'x') {
    m = parse_magnitude(v.substr(2), 16);
  } else if (v[0] == '0') {
    m = parse_magnitude(v.substr(1), 8);
  } else if (const auto colon = v.find(':'); colon != std::string_view::npos) {
    // Only the first group is unbounded; the later ones are base-60 digits, 0 to 59.
    m = parse_magnitude(v.substr(0, colon), 10);
    v.remove_prefix(colon);
    while (m && !v.empty()) {
      v.remove_prefix(1);
      const auto part = v.substr(0, v.find(':'));
      const auto digit = parse_magnitude(part, 10);
      // Each later group must be a plain number below 60; the !!int path reaches here only after
      // match_int accepted the text.
      if (!digit || digit->overflow || digit->exact >= 60) return std::nullopt;
      m->multiply_add(60, static_cast<std::uint32_t>(digit->exact));
      v.remove_prefix(part.size());
    }
  } else {
    m = parse_magnitude(v, 10);
  }
  if (!m) return std::nullopt;
  return signed_integer(*m, negative);
}

std::optional<PlainValue> construct_float(std::string_view text) {
  // Lowercasing lets .NaN, .INF and 1E+5 share one path; the sign of a NaN is dropped.
  const std::string s = qsa::ascii_lower(remove_underscores(text));
  double sign = 1;
  std::string_view v = s;
  if (!v.empty() && (v[0] == '-' || v[0] == '+')) {
    sign = v[0] == '-' ? -1 : 1;
    v.remove_prefix(1);
  }
  if (v == ".inf") return PlainValue(sign * std::numeric_limits<double>::infinity());
  if (v == ".nan") return PlainValue(std::numeric_limits<double>::quiet_NaN());
  // Each group is read as a float and accumulated in base 60: "1:30.5" gives 1 × 60 + 30.5 = 90.5.
  if (v.find(':') != std::string_view::npos) {
    double total = 0;
    while (!v.empty()) {
      const auto part = v.substr(0, v.find(':'));
      auto digit = parse_double(part);
      if (!digit) return std::nullopt;
      total = total * 60 + *digit;
      // The min keeps the final group, which has no colon after it, from removing past the end.
      v.remove_prefix(std::min(v.size(), part.size() + 1));
    }
    return PlainValue(sign * total);
  }
  auto value = parse_double(v);
  if (!value) return std::nullopt;
  return PlainValue(sign * *value);
}

// Gregorian rule: 2000 is a leap year, 1900 is not.
bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Ranges are checked and the ISO form is built: "2024-1-5 1:02:03.5 -5" gives
// "2024-01-05T01:02:03.500000-05:00"; year 0, February 30 in a non-leap year, hour 24 or second 60
// are refused.
std::optional<Timestamp> construct_timestamp(const TimestampParts& p) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (p.year < 1 || p.month < 1 || p.month > 12 || p.day < 1) return std::nullopt;
  const int days = kDays[static_cast<std::size_t>(p.month - 1)] + (p.month == 2 && is_leap(p.year));
  if (p.day > days) return std::nullopt;
  std::string iso = fmt::format("{:04d}-{:02d}-{:02d}", p.year, p.month, p.day);
  if (!p.has_time) return Timestamp{std::move(iso)};
  if (p.hour > 23 || p.minute > 59 || p.second > 59) return std::nullopt;
  iso += fmt::format("T{:02d}:{:02d}:{:02d}", p.hour, p.minute, p.second);
  // The fraction is truncated to microseconds and right-padded with zeros, and an all-zero
  // fraction is left out.
  std::string micro(p.fraction.substr(0, 6));
  micro.resize(6, '0');
  if (micro != "000000") iso += "." + micro;
  if (p.has_zone) {
    // Offsets are normalised to ±HH:MM: "Z" and "-0" both give "+00:00", and offsets of 24 hours
    // or more are refused.
    const int minutes = p.zone_hour * 60 + p.zone_minute;
    if (minutes >= 24 * 60) return std::nullopt;
    iso += fmt::format("{}{:02d}:{:02d}", p.zone_sign < 0 && minutes > 0 ? '-' : '+', minutes / 60,
                       minutes % 60);
  }
  return Timestamp{std::move(iso)};
}

// Decodes one UTF-8 code point at s[i]; advances i. Invalid input yields U+FFFD and one byte.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  // The caller must ensure i < s.size(); any error consumes exactly one byte, so decoding
  // resynchronises on the next byte.
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  std::size_t len;
  char32_t cp;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  if (i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Indexed by sequence length: overlong forms such as a two-byte encoding of a value below 0x80
  // are refused, as are surrogates and values above U+10FFFF.
  static constexpr std::array<char32_t, 5> kMin = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return cp;
}

void append_utf8(std::string& out, char32_t cp) { qsa::utf8::append(out, cp); }

// Replaces every invalid UTF-8 sequence by U+FFFD; libyaml takes only valid UTF-8.
std::string valid_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t start = i;
    const char32_t cp = next_code_point(s, i);
    // An encoded U+FFFD in the input decodes like an error, so its three-byte length is what tells
    // a real one (copied as is) from an error (one byte replaced).
    if (cp == 0xFFFD && !(i - start == 3 && s.substr(start, 3) == "\xef\xbf\xbd")) {
      append_utf8(out, cp);
    } else {
      out.append(s, start, i - start);
    }
  }
  return out;
}

// libyaml marks count from zero; messages count from one.
[[noreturn]] void yaml_fail(const yaml_mark_t& mark, std::string_view message) {
  throw YamlError(
      fmt::format("YAML: line {}, column {}: {}", mark.line + 1, mark.column + 1, message));
}

[[noreturn]] void parser_fail(const yaml_parser_t& parser) {
  // Memory failures become bad_alloc; reader (encoding) errors have no useful line mark and are
  // reported by byte offset, with the offending value in hex when libyaml gives one.
  const char* problem = parser.problem != nullptr ? parser.problem : "unreadable text";
  switch (parser.error) {
    case YAML_MEMORY_ERROR:
      throw std::bad_alloc();
    case YAML_READER_ERROR:
      if (parser.problem_value != -1) {
        throw YamlError(fmt::format("YAML: {} (#{:X}) at byte {}", problem, parser.problem_value,
                                    parser.problem_offset));
      }
      throw YamlError(fmt::format("YAML: {} at byte {}", problem, parser.problem_offset));
    default:
      break;
  }
  // Scanner and parser errors name the problem at its mark, with the enclosing construct's
  // position when libyaml reports a context.
  std::string message = problem;
  if (parser.context != nullptr) {
    message += fmt::format(" ({} at line {}, column {})", parser.context,
                           parser.context_mark.line + 1, parser.context_mark.column + 1);
  }
  yaml_fail(parser.problem_mark, message);
}

std::string quoted_excerpt(std::string_view text) { return "\"" + qsa::excerpt(text, 80) + "\""; }

// Classification picks the type from the pattern alone, so construction can still fail:
// "2024-02-30" classifies as a timestamp and is then refused as an invalid date.
PlainValue resolve_implicit(std::string_view text, const yaml_mark_t& mark) {
  std::optional<PlainValue> value;
  switch (classify(text)) {
    case Implicit::kNull:
      return PlainValue();
    case Implicit::kBool:
      return PlainValue(*match_bool(text));
    case Implicit::kInt:
      value = construct_int(text);
      break;
    case Implicit::kFloat:
      value = construct_float(text);
      break;
    case Implicit::kTimestamp: {
      // match_timestamp cannot fail here, since classify already matched this text as a timestamp.
      if (auto ts = construct_timestamp(*match_timestamp(text))) return PlainValue(std::move(*ts));
      yaml_fail(mark, "invalid date or time " + quoted_excerpt(text));
    }
    case Implicit::kText:
      return PlainValue(std::string(text));
  }
  if (!value) yaml_fail(mark, "invalid number " + quoted_excerpt(text));
  return std::move(*value);
}

// The value of a scalar with an explicit tag other than the non-specific "!".
PlainValue construct_tagged(std::string_view tag, std::string_view text, const yaml_mark_t& mark) {
  const auto unsupported = [&] { yaml_fail(mark, fmt::format("unsupported tag \"{}\"", tag)); };
  if (!tag.starts_with(kTagPrefix)) unsupported();
  const std::string_view type = tag.substr(kTagPrefix.size());
  if (type == "str") return PlainValue(std::string(text));
  if (type == "null") return PlainValue();
  if (type == "bool") {
    const std::string lower = qsa::ascii_lower(text);
    if (auto b = match_bool(lower)) return PlainValue(*b);
    yaml_fail(mark, "invalid boolean " + quoted_excerpt(text));
  }
  if (type == "int") {
    if (match_int(text)) {
      if (auto v = construct_int(text)) return std::move(*v);
    }
    yaml_fail(mark, "invalid integer " + quoted_excerpt(text));
  }
  if (type == "float") {
    if (auto v = construct_float(text)) return std::move(*v);
    yaml_fail(mark, "invalid float " + quoted_excerpt(text));
  }
  if (type == "timestamp") {
    if (auto parts = match_timestamp(text)) {
      if (auto ts = construct_timestamp(*parts)) return PlainValue(std::move(*ts));
    }
    yaml_fail(mark, "invalid timestamp " + quoted_excerpt(text));
  }
  // A collection tag on a scalar gets its own message, separate from an unknown tag.
  if (type == "seq" || type == "map") yaml_fail(mark, fmt::format("tag \"{}\" on a scalar", tag));
  unsupported();
  return PlainValue();
}

// Builds a mapping in key order where a repeated key replaces the earlier value in place.
class MapBuilder {
 public:
  // Below 16 entries a repeated key is found by a linear scan, and from the 16th assignment a hash
  // index is built once and kept up to date; a replaced key keeps its first position, and
  // keep_existing leaves an earlier value untouched.
  void assign(std::string key, PlainValue value, bool keep_existing = false) {
    if (map_.size() >= kIndexFrom && index_.empty()) {
      for (std::size_t i = 0; i < map_.size(); ++i) index_.emplace(map_[i].first, i);
    }
    std::optional<std::size_t> at;
    if (!index_.empty()) {
      if (auto it = index_.find(key); it != index_.end()) at = it->second;
    } else {
      for (std::size_t i = 0; i < map_.size(); ++i) {
        if (map_[i].first == key) at = i;
      }
    }
    if (at) {
      if (!keep_existing) map_[*at].second = std::move(value);
      return;
    }
    if (!index_.empty()) index_.emplace(key, map_.size());
    map_.emplace_back(std::move(key), std::move(value));
  }
  PlainValue::Map take() { return std::move(map_); }

 private:
  static constexpr std::size_t kIndexFrom = 16;
  PlainValue::Map map_;
  std::unordered_map<std::string, std::size_t> index_;
};

// One libyaml event, released when it goes out of scope.
class Event {
 public:
  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  // The event starts zeroed (no event), and the parser fills it in place through get().
  ~Event() { yaml_event_delete(&event_); }

  yaml_event_t* get() { return &event_; }
  yaml_event_type_t type() const { return event_.type; }
  const yaml_mark_t& mark() const { return event_.start_mark; }
  const yaml_event_t& operator*() const { return event_; }
  const yaml_event_t* operator->() const { return &event_; }

 private:
  yaml_event_t event_{};
};

// libyaml anchors and tags are NUL-terminated and may be null; null becomes an empty view.
std::string_view text_of(const yaml_char_t* text) {
  return text == nullptr ? std::string_view() : reinterpret_cast<const char*>(text);
}

// Turns the parser's events into plain data.
class Composer {
 public:
  // The parser reads the caller's text in place, so the text must outlive the Composer.
  explicit Composer(std::string_view text) {
    if (yaml_parser_initialize(&parser_) == 0) throw std::bad_alloc();
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()),
                                 text.size());
  }
  Composer(const Composer&) = delete;
  Composer& operator=(const Composer&) = delete;
  ~Composer() { yaml_parser_delete(&parser_); }

  PlainValue compose_stream() {
    Event event;
    next(event);  // stream start
    next(event);
    // An empty stream is a null value.
    if (event.type() == YAML_STREAM_END_EVENT) return PlainValue();
    PlainValue root = compose_document();
    next(event);  // document end
    int documents = 1;
    // The rest of the stream is parsed to its end, so syntax errors after the first document still
    // surface, and any second document start makes the whole input an error.
    for (;;) {
      Event rest;
      next(rest);
      if (rest.type() == YAML_STREAM_END_EVENT) break;
      if (rest.type() == YAML_DOCUMENT_START_EVENT) ++documents;
    }
    if (documents > 1) {
      throw YamlError(fmt::format("YAML: expected a single document, found {}", documents));
    }
    return root;
  }

 private:
  // Aliases may expand to at most max(10000, 100 × nodes actually read) nodes, refusing documents
  // that repeat anchors to grow huge.
  static constexpr std::size_t kMinAliasBudget = 10'000;
  static constexpr std::size_t kAliasFactor = 100;

  // A composed node: its value, the number of nodes it expands to, and for a scalar the text it
  // stands for as a mapping key.
  struct Node {
    PlainValue value;
    std::size_t nodes = 1;
    // A scalar's key is its raw text, so the key "1" and the integer 1 give the same key; a null
    // scalar gives the empty key, and collections have none, which add() refuses as keys.
    std::optional<std::string> key;
  };

  struct Anchor {
    Node node;
    // False while the anchored collection is still open, which is how an alias inside its own
    // anchor is detected.
    bool complete = false;
  };

  void next(Event& event) {
    // The previous event is released before the parser refills the same storage.
    yaml_event_delete(event.get());
    if (yaml_parser_parse(&parser_, event.get()) == 0) parser_fail(parser_);
  }

  Anchor* open_anchor(const yaml_char_t* name) {
    if (name == nullptr) return nullptr;
    // A redefined anchor name replaces the earlier node for every later alias.
    Anchor& anchor = anchors_[std::string(text_of(name))];
    anchor = Anchor{};
    return &anchor;
  }

  // An open sequence or mapping.
  struct Collection {
    bool mapping = false;
    Anchor* anchor = nullptr;
    // Counts the collection itself plus everything added, alias expansions included, so an anchor
    // of this node charges its full size on each alias.
    std::size_t nodes = 1;
    PlainValue::List list;
    std::vector<PlainValue::Map> merges;
    std::vector<std::pair<std::string, PlainValue>> entries;
    std::optional<std::string> key;  // read, waiting for its value
    bool merge = false;              // the key is the merge key "<<"
    yaml_mark_t value_mark{};
  };

  // Composes the document's root node from its events, without recursion: nesting is bounded
  // by kMaxDepth, but a deep document must not need a deep call stack.
  PlainValue compose_document() {
    // The open stack replaces recursion: a start event pushes a collection, an end event pops and
    // finishes it, and each finished node is added to the new top, or returned when the stack is
    // empty.
    std::vector<Collection> open;
    Event event;
    for (;;) {
      next(event);
      const yaml_event_type_t type = event.type();
      const bool ends = type == YAML_SEQUENCE_END_EVENT || type == YAML_MAPPING_END_EVENT;
      Collection* parent = open.empty() ? nullptr : &open.back();
      // Decided before the event changes the stack: the parent is a mapping still waiting for a
      // key.
      const bool is_key = parent != nullptr && parent->mapping && !parent->key && !ends;
      if (!ends) {
        // Refuses a node arriving when more than kMaxDepth collections are already open.
        if (open.size() > kMaxDepth) {
          yaml_fail(event.mark(), fmt::format("nested deeper than {} levels", kMaxDepth));
        }
        // Each node event is counted once here, alias events included, to set the alias budget.
        ++own_nodes_;
        // The mark of a value is kept so a bad merge value is reported where it starts.
        if (parent != nullptr && parent->mapping && parent->key) parent->value_mark = event.mark();
      }
      std::optional<Node> done;
      switch (type) {
        case YAML_SEQUENCE_START_EVENT:
        case YAML_MAPPING_START_EVENT: {
          if (is_key) yaml_fail(event.mark(), "a mapping key must be a scalar");
          const bool mapping = type == YAML_MAPPING_START_EVENT;
          if (mapping) {
            check_collection_tag(event, event->data.mapping_start.tag, "map", "mapping");
          } else {
            check_collection_tag(event, event->data.sequence_start.tag, "seq", "sequence");
          }
          Collection collection;
          collection.mapping = mapping;
          collection.anchor = open_anchor(mapping ? event->data.mapping_start.anchor
                                                  : event->data.sequence_start.anchor);
          open.push_back(std::move(collection));
          break;
        }
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT:
          done = close(open.back());
          open.pop_back();
          break;
        case YAML_SCALAR_EVENT:
          done = scalar(event);
          if (is_key) {
            const auto& scalar = event->data.scalar;
            // Only an untagged plain "<<" is the merge key; a quoted "<<" is an ordinary key.
            parent->merge = scalar.tag == nullptr && scalar.style == YAML_PLAIN_SCALAR_STYLE &&
                            text_of(scalar.value) == "<<";
          }
          break;
        case YAML_ALIAS_EVENT:
          done = alias(event);
          if (is_key) parent->merge = false;
          break;
        default:
          yaml_fail(event.mark(), "unexpected event");
      }
      if (!done) continue;
      if (open.empty()) return std::move(done->value);
      add(open.back(), std::move(*done), event);
    }
  }

  // Adds a finished node to the collection that holds it: an element, a key, or a key's value.
  void add(Collection& collection, Node node, const Event& event) {
    // Sizes add up through the stack, so a collection's count covers all its descendants.
    collection.nodes += node.nodes;
    if (!collection.mapping) {
      collection.list.push_back(std::move(node.value));
      return;
    }
    if (!collection.key) {
      // An alias to a collection used as a key has no key text and is refused here.
      if (!node.key) yaml_fail(event.mark(), "a mapping key must be a scalar");
      collection.key = std::move(node.key);
      return;
    }
    std::string key = std::move(*collection.key);
    collection.key.reset();
    if (!collection.merge) {
      collection.entries.emplace_back(std::move(key), std::move(node.value));
      return;
    }
    const auto bad_merge = [&] {
      yaml_fail(collection.value_mark, "a merge key takes a mapping or a list of mappings");
    };
    // A merge value adds one source mapping, or one per element of a list, all of which must be
    // mappings, in the order written.
    if (node.value.is<PlainValue::Map>()) {
      collection.merges.push_back(std::move(node.value.as<PlainValue::Map>()));
    } else if (node.value.is<PlainValue::List>()) {
      for (auto& element : node.value.as<PlainValue::List>()) {
        if (!element.is<PlainValue::Map>()) bad_merge();
        collection.merges.push_back(std::move(element.as<PlainValue::Map>()));
      }
    } else {
      bad_merge();
    }
  }

  // The node of a collection whose end event has come.
  Node close(Collection& collection) {
    Node node;
    node.nodes = collection.nodes;
    if (collection.mapping) {
      MapBuilder builder;
      // Merge sources are applied first with keep_existing, so an earlier source wins, then
      // explicit entries replace any merged value in place: {<<: [{a: 1}, {a: 2, b: 3}], b: 4}
      // gives a: 1, b: 4.
      for (auto& merged : collection.merges) {
        for (auto& [k, v] : merged) builder.assign(std::move(k), std::move(v), true);
      }
      for (auto& [k, v] : collection.entries) builder.assign(std::move(k), std::move(v));
      node.value = PlainValue(builder.take());
    } else {
      node.value = PlainValue(std::move(collection.list));
    }
    return finish(collection.anchor, std::move(node));
  }

  Node alias(const Event& event) {
    const std::string name(text_of(event->data.alias.anchor));
    const auto it = anchors_.find(name);
    if (it == anchors_.end()) yaml_fail(event.mark(), fmt::format("undefined alias \"{}\"", name));
    if (!it->second.complete) {
      yaml_fail(event.mark(), fmt::format("recursive alias \"{}\"", name));
    }
    // The anchored node's full size counts each time it is aliased: with 50 nodes read the budget
    // is 10000, and an alias of a 300-node anchor adds 300.
    alias_nodes_ += it->second.node.nodes;
    const std::size_t budget = std::max(kMinAliasBudget, kAliasFactor * own_nodes_);
    if (alias_nodes_ > budget) {
      yaml_fail(
          event.mark(),
          fmt::format("aliases expand to more than {} nodes; the document is refused", budget));
    }
    // The node is copied, so the document holds an independent copy at each alias.
    return it->second.node;
  }

  Node scalar(const Event& event) {
    const auto& s = event->data.scalar;
    const std::string_view text(reinterpret_cast<const char*>(s.value), s.length);
    const std::string_view tag = text_of(s.tag);
    Node node;
    // An untagged plain scalar is resolved implicitly, a quoted or block untagged scalar is always
    // text, and the non-specific tag "!" forces text too.
    if (s.tag == nullptr) {
      node.value = s.style == YAML_PLAIN_SCALAR_STYLE ? resolve_implicit(text, event.mark())
                                                      : PlainValue(std::string(text));
    } else if (tag == "!") {
      node.value = PlainValue(std::string(text));
    } else {
      node.value = construct_tagged(tag, text, event.mark());
    }
    node.key = node.value.is_null() ? std::string() : std::string(text);
    if (Anchor* anchor = open_anchor(s.anchor)) {
      anchor->node = node;
      anchor->complete = true;
    }
    return node;
  }

  void check_collection_tag(const Event& event, const yaml_char_t* tag_text, std::string_view type,
                            std::string_view kind) {
    const std::string_view tag = text_of(tag_text);
    // An untagged or "!" collection is accepted, as is the standard tag matching its kind; any
    // other tag is refused.
    if (tag_text == nullptr || tag == "!") return;
    if (tag.starts_with(kTagPrefix) && tag.substr(kTagPrefix.size()) == type) return;
    yaml_fail(event.mark(), fmt::format("unsupported tag \"{}\" on a {}", tag, kind));
  }

  Node finish(Anchor* anchor, Node node) {
    if (anchor != nullptr) {
      anchor->node = node;
      anchor->complete = true;
    }
    return node;
  }

  yaml_parser_t parser_{};
  std::unordered_map<std::string, Anchor> anchors_;
  std::size_t own_nodes_ = 0;
  std::size_t alias_nodes_ = 0;
};

int append_output(void* data, unsigned char* buffer, std::size_t size) {
  // libyaml treats a nonzero return as a successful write.
  static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(buffer), size);
  return 1;
}

void emit(yaml_emitter_t& emitter, yaml_event_t& event, int initialized) {
  // An initializer returning 0 means the event could not be built for lack of memory; any other
  // emitter refusal is treated as an internal failure.
  if (initialized == 0 || yaml_emitter_emit(&emitter, &event) == 0) {
    if (emitter.error == YAML_MEMORY_ERROR || initialized == 0) throw std::bad_alloc();
    qsa::qsa_assert(false, "the YAML emitter refused a scalar");
  }
}

// The double-quoted scalar of valid UTF-8 `text`, as libyaml's emitter writes it: the text alone
// as a document of its own, on one line (no width limit), non-ASCII text kept as UTF-8.
std::string double_quoted(std::string_view text) {
  // The text is emitted as a whole document and the trailing newlines are stripped, leaving only
  // the quoted scalar, which the assertion checks.
  yaml_emitter_t emitter;
  if (yaml_emitter_initialize(&emitter) == 0) throw std::bad_alloc();
  struct Release {
    yaml_emitter_t* emitter;
    ~Release() { yaml_emitter_delete(emitter); }
  } release{&emitter};
  std::string out;
  yaml_emitter_set_output(&emitter, append_output, &out);
  yaml_emitter_set_unicode(&emitter, 1);
  yaml_emitter_set_width(&emitter, -1);
  yaml_event_t event;
  emit(emitter, event, yaml_stream_start_event_initialize(&event, YAML_UTF8_ENCODING));
  emit(emitter, event, yaml_document_start_event_initialize(&event, nullptr, nullptr, nullptr, 1));
  emit(emitter, event,
       yaml_scalar_event_initialize(
           &event, nullptr, nullptr, reinterpret_cast<const yaml_char_t*>(text.data()),
           static_cast<int>(text.size()), 0, 1, YAML_DOUBLE_QUOTED_SCALAR_STYLE));
  emit(emitter, event, yaml_document_end_event_initialize(&event, 1));
  emit(emitter, event, yaml_stream_end_event_initialize(&event));
  while (!out.empty() && out.back() == '\n') out.pop_back();
  qsa::qsa_assert(out.size() >= 2 && out.front() == '"' && out.back() == '"',
                  "the YAML emitter wrote no double-quoted scalar");
  return out;
}

// Whether `s` can be written as a plain scalar that reads back as this same text. Deliberately
// narrow: printable ASCII only, no indicator at the start, none of :#,[]{}'" anywhere, and a
// plain-scalar resolution to text.
bool plain_is_safe(std::string_view s) {
  // A trailing space would be lost on reading, and the leading characters listed would start
  // another construct; the final check quotes texts that would resolve to something else, such as
  // "yes", "12" or "null", and "2024-01-05", which would read back as a timestamp.
  if (s.empty() || s.back() == ' ') return false;
  static constexpr std::string_view kLeading = "-?:,[]{}#&*!|>'\"%@`.~ =<";
  if (kLeading.find(s[0]) != std::string_view::npos) return false;
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7F) return false;
    switch (c) {
      case ':':
      case '#':
      case ',':
      case '[':
      case ']':
      case '{':
      case '}':
      case '\'':
      case '"':
        return false;
      default:
        break;
    }
  }
  return classify(s) == Implicit::kText;
}

// The scalar that reads back as the text `s` (invalid UTF-8 as U+FFFD).
std::string written_text(std::string_view s) {
  // Invalid UTF-8 is replaced before quoting, as libyaml accepts only valid UTF-8.
  if (plain_is_safe(s)) return std::string(s);
  return double_quoted(valid_utf8(s));
}

void append_text(std::string& out, std::string_view s) { out += written_text(s); }

void append_float(std::string& out, double d) {
  if (std::isnan(d)) {
    out += ".nan";
    return;
  }
  if (std::isinf(d)) {
    out += d < 0 ? "-.inf" : ".inf";
    return;
  }
  // nlohmann's shortest round-trip form, made to fit the YAML 1.1 float pattern, which needs a
  // '.' before any exponent.
  std::string text = nlohmann::json(d).dump();
  // A dot is inserted only when the text has none: "5" becomes "5.0" and "1e+20" becomes
  // "1.0e+20"; texts with a dot are left as they are.
  const auto e = text.find('e');
  if (text.find('.') == std::string::npos) {
    if (e == std::string::npos) {
      text += ".0";
    } else {
      text.insert(e, ".0");
    }
  }
  out += text;
}

// A timestamp is written as text; its ISO form does not pass plain_is_safe, so it is quoted and
// reads back as text, not as a timestamp; empty collections are written in flow form as [] and {}.
void append_scalar(std::string& out, const PlainValue& v) {
  std::visit(
      [&out](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          out += "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          out += x ? "true" : "false";
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          out += std::to_string(x);
        } else if constexpr (std::is_same_v<T, BigInteger>) {
          out += x.digits;
        } else if constexpr (std::is_same_v<T, double>) {
          append_float(out, x);
        } else if constexpr (std::is_same_v<T, std::string>) {
          append_text(out, x);
        } else if constexpr (std::is_same_v<T, Timestamp>) {
          append_text(out, x.iso);
        } else if constexpr (std::is_same_v<T, PlainValue::List>) {
          out += "[]";
        } else {
          out += "{}";
        }
      },
      v.value());
}

bool is_nonempty_map(const PlainValue& v) {
  return v.is<PlainValue::Map>() && !v.as<PlainValue::Map>().empty();
}
bool is_nonempty_list(const PlainValue& v) {
  return v.is<PlainValue::List>() && !v.as<PlainValue::List>().empty();
}

void emit_sequence(std::string& out, const PlainValue::List& list, std::size_t indent,
                   bool inline_first);

// inline_first leaves off the indentation of the first entry, which follows a "- " already
// written; nested collections go on the next lines two spaces deeper, so {a: {b: 1}} gives "a:\n
// b: 1\n".
void emit_mapping(std::string& out, const PlainValue::Map& map, std::size_t indent,
                  bool inline_first) {
  // A reader takes an implicit key of at most 1024 characters, escapes included; a longer
  // written key uses the explicit "? " form.
  constexpr std::size_t kLongKey = 1000;
  bool first = true;
  for (const auto& [key, value] : map) {
    if (!(first && inline_first)) out.append(indent, ' ');
    first = false;
    const std::string written_key = written_text(key);
    // The explicit form puts the value's colon on its own line at the mapping's indent.
    if (written_key.size() > kLongKey) {
      out += "? ";
      out += written_key;
      out += "\n";
      out.append(indent, ' ');
      out += ":";
    } else {
      out += written_key;
      out += ":";
    }
    if (is_nonempty_map(value)) {
      out += "\n";
      emit_mapping(out, value.as<PlainValue::Map>(), indent + 2, false);
    } else if (is_nonempty_list(value)) {
      out += "\n";
      emit_sequence(out, value.as<PlainValue::List>(), indent + 2, false);
    } else {
      out += " ";
      append_scalar(out, value);
      out += "\n";
    }
  }
}

// A nested list starts on the same line as its dash: [[1, 2]] gives "- - 1\n  - 2\n".
void emit_sequence(std::string& out, const PlainValue::List& list, std::size_t indent,
                   bool inline_first) {
  bool first = true;
  for (const auto& value : list) {
    if (!(first && inline_first)) out.append(indent, ' ');
    first = false;
    out += "- ";
    if (is_nonempty_map(value)) {
      emit_mapping(out, value.as<PlainValue::Map>(), indent + 2, true);
    } else if (is_nonempty_list(value)) {
      emit_sequence(out, value.as<PlainValue::List>(), indent + 2, true);
    } else {
      append_scalar(out, value);
      out += "\n";
    }
  }
}

// nlohmann::json's own text of a scalar: its escaping of texts (non-ASCII kept, invalid UTF-8 as
// U+FFFD) and its shortest round-trip floats (NaN and infinity as null).
void append_json_scalar(std::string& out, const nlohmann::ordered_json& scalar) {
  // The replace handler writes invalid UTF-8 as U+FFFD instead of throwing.
  out += scalar.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// A text as nlohmann::json writes it; printable ASCII without quote or backslash, which it writes
// unchanged, is written here without building a JSON value.
void append_json_text(std::string& out, const std::string& text) {
  const bool verbatim = std::all_of(text.begin(), text.end(), [](char c) {
    return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
  });
  if (!verbatim) {
    append_json_scalar(out, text);
    return;
  }
  out += '"';
  out += text;
  out += '"';
}

// Writes JSON in nlohmann::json's layout: compact without `indent`; with it one member or element
// per line, `indent` more spaces per level, ": " after keys, and [] and {} for empty containers.
// Integers beyond 64 bits are written here, since no nlohmann value holds them.
void append_json(std::string& out, const PlainValue& v, std::optional<std::size_t> indent,
                 std::size_t depth) {
  // With indent 2, {"a": [1]} gives "{\n  \"a\": [\n    1\n  ]\n}", and empty containers stay on
  // one line as [] and {}.
  const auto open = [&](char bracket, bool empty) {
    out += bracket;
    if (indent && !empty) out += '\n';
  };
  const auto before_element = [&](bool first) {
    if (!first) out += indent ? ",\n" : ",";
    if (indent) out.append(*indent * (depth + 1), ' ');
  };
  const auto close = [&](char bracket, bool empty) {
    if (indent && !empty) {
      out += '\n';
      out.append(*indent * depth, ' ');
    }
    out += bracket;
  };
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, BigInteger>) {
          out += x.digits;
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          out += std::to_string(x);
        } else if constexpr (std::is_same_v<T, std::string>) {
          append_json_text(out, x);
        } else if constexpr (std::is_same_v<T, Timestamp>) {
          append_json_text(out, x.iso);
        } else if constexpr (std::is_same_v<T, PlainValue::List>) {
          open('[', x.empty());
          for (std::size_t i = 0; i < x.size(); ++i) {
            before_element(i == 0);
            append_json(out, x[i], indent, depth + 1);
          }
          close(']', x.empty());
        } else if constexpr (std::is_same_v<T, PlainValue::Map>) {
          open('{', x.empty());
          for (std::size_t i = 0; i < x.size(); ++i) {
            before_element(i == 0);
            append_json_text(out, x[i].first);
            out += indent ? ": " : ":";
            append_json(out, x[i].second, indent, depth + 1);
          }
          close('}', x.empty());
        } else {
          // Null, booleans and floats are left to nlohmann::json, which writes NaN and infinity as
          // null.
          append_json_scalar(out, x);
        }
      },
      v.value());
}

}  // namespace

PlainValue yaml_to_plain(std::string_view yaml_text) {
  // The Composer is a temporary, so the parser and all anchors are released when the call returns.
  return Composer(yaml_text).compose_stream();
}

std::string plain_to_yaml(const PlainValue& plain) {
  std::string out;
  // Only non-empty collections use block style; an empty one is written as [] or {} on a line of
  // its own, like any scalar.
  if (is_nonempty_map(plain)) {
    emit_mapping(out, plain.as<PlainValue::Map>(), 0, false);
  } else if (is_nonempty_list(plain)) {
    emit_sequence(out, plain.as<PlainValue::List>(), 0, false);
  } else {
    append_scalar(out, plain);
    out += "\n";
  }
  return out;
}

std::string plain_to_json(const PlainValue& plain, std::optional<int> indent) {
  std::string out;
  std::optional<std::size_t> spaces;
  // An absent or negative indent gives compact output, as with nlohmann's dump(-1).
  if (indent && *indent >= 0) spaces = static_cast<std::size_t>(*indent);
  append_json(out, plain, spaces, 0);
  return out;
}

}  // namespace quarrix_semantic_agent
