#include "quarrix_semantic_agent/semantic_model.h"

#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>
#include <unordered_map>

#include "common/utf8.h"

namespace quarrix_semantic_agent {

const PlainValue* PlainValue::find(std::string_view key) const {
  const auto* map = std::get_if<Map>(&value_);
  if (map == nullptr) return nullptr;
  for (const auto& [k, v] : *map) {
    if (k == key) return &v;
  }
  return nullptr;
}

const char* PlainValue::kind_name() const {
  static constexpr std::array<const char*, 8> kNames = {"null", "boolean",   "integer", "float",
                                                        "text", "timestamp", "list",    "mapping"};
  return kNames[value_.index()];
}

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
    case Type::number_unsigned: {
      const auto u = json.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return PlainValue(static_cast<std::int64_t>(u));
      }
      return PlainValue(static_cast<double>(u));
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
      for (const auto& [key, element] : json.items()) map.emplace_back(key, from_json(element));
      return PlainValue(std::move(map));
    }
    default:
      return PlainValue();
  }
}

nlohmann::ordered_json PlainValue::to_json() const {
  return std::visit(
      [](const auto& v) -> nlohmann::ordered_json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Timestamp>) {
          return v.iso;
        } else if constexpr (std::is_same_v<T, List>) {
          auto array = nlohmann::ordered_json::array();
          for (const auto& element : v) array.push_back(element.to_json());
          return array;
        } else if constexpr (std::is_same_v<T, Map>) {
          auto object = nlohmann::ordered_json::object();
          for (const auto& [key, element] : v) object[key] = element.to_json();
          return object;
        } else {
          return v;
        }
      },
      value_);
}

// YAML 1.1 plain-scalar resolution: each matcher implements the pattern written above it.

namespace {

constexpr std::string_view kTagPrefix = "tag:yaml.org,2002:";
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
  if (s.empty()) return true;
  return s.size() >= 3 && (s[0] == 'e' || s[0] == 'E') && (s[1] == '-' || s[1] == '+') &&
         all_of(s.substr(2), is_digit);
}

bool match_null(std::string_view s) {
  return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL";
}

std::optional<bool> match_bool(std::string_view s) {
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
  if (s[0] < '1' || s[0] > '9') return false;
  const auto colon = s.find(':');
  if (colon == std::string_view::npos) return all_of(s.substr(1), digit_or_underscore);
  return all_of(s.substr(1, colon - 1), digit_or_underscore) &&
         match_sexagesimal_groups(s.substr(colon));
}

// [-+]?[0-9][0-9_]*\.[0-9_]*(?:[eE][-+][0-9]+)? | \.[0-9][0-9_]*(?:[eE][-+][0-9]+)?
// | [-+]?[0-9][0-9_]*(?::[0-5]?[0-9])+\.[0-9_]* | [-+]?\.(?:inf|Inf|INF) | \.(?:nan|NaN|NAN)
bool match_float(std::string_view s) {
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
  if (i != s.size()) return {};
  return p;
}

Implicit classify(std::string_view s) {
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

// The value of unsigned digits in `base`; nullopt for no digits or a digit outside the base.
// Values beyond 64 bits are tracked as a double too, so that the caller can fall back to a float.
struct Magnitude {
  std::uint64_t exact = 0;
  double approx = 0;
  bool overflow = false;
};

std::optional<Magnitude> parse_magnitude(std::string_view digits, unsigned base) {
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
    m.approx = m.approx * base + d;
    if (m.exact > (std::numeric_limits<std::uint64_t>::max() - d) / base) m.overflow = true;
    m.exact = m.exact * base + d;
  }
  return m;
}

PlainValue signed_integer(const Magnitude& m, bool negative) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!m.overflow && m.exact <= kMax) {
    const auto v = static_cast<std::int64_t>(m.exact);
    return PlainValue(negative ? -v : v);
  }
  if (!m.overflow && negative && m.exact == kMax + 1) {
    return PlainValue(std::numeric_limits<std::int64_t>::min());
  }
  const double magnitude = m.overflow ? m.approx : static_cast<double>(m.exact);
  return PlainValue(negative ? -magnitude : magnitude);
}

std::optional<double> parse_double(std::string_view s) {
  if (s.empty() || s[0] == '+' || s[0] == '-') return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value unset on overflow; strtod-like behaviour is infinity or zero.
    const bool tiny = s.find("e-") != std::string_view::npos;
    return tiny ? 0.0 : std::numeric_limits<double>::infinity();
  }
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::optional<PlainValue> construct_int(std::string_view text) {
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
  } else if (v.find(':') != std::string_view::npos) {
    Magnitude total;
    while (!v.empty()) {
      const auto part = v.substr(0, v.find(':'));
      auto digit = parse_magnitude(part, 10);
      if (!digit) return std::nullopt;
      total.overflow = total.overflow || digit->overflow;
      total.approx = total.approx * 60 + digit->approx;
      if (total.exact > (std::numeric_limits<std::uint64_t>::max() - digit->exact) / 60) {
        total.overflow = true;
      }
      total.exact = total.exact * 60 + digit->exact;
      v.remove_prefix(std::min(v.size(), part.size() + 1));
    }
    m = total;
  } else {
    m = parse_magnitude(v, 10);
    // A correctly rounded float for decimals beyond 64 bits.
    if (m && m->overflow) m->approx = parse_double(v).value_or(m->approx);
  }
  if (!m) return std::nullopt;
  return signed_integer(*m, negative);
}

std::optional<PlainValue> construct_float(std::string_view text) {
  std::string s = remove_underscores(text);
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  double sign = 1;
  std::string_view v = s;
  if (!v.empty() && (v[0] == '-' || v[0] == '+')) {
    sign = v[0] == '-' ? -1 : 1;
    v.remove_prefix(1);
  }
  if (v == ".inf") return PlainValue(sign * std::numeric_limits<double>::infinity());
  if (v == ".nan") return PlainValue(std::numeric_limits<double>::quiet_NaN());
  if (v.find(':') != std::string_view::npos) {
    double total = 0;
    while (!v.empty()) {
      const auto part = v.substr(0, v.find(':'));
      auto digit = parse_double(part);
      if (!digit) return std::nullopt;
      total = total * 60 + *digit;
      v.remove_prefix(std::min(v.size(), part.size() + 1));
    }
    return PlainValue(sign * total);
  }
  auto value = parse_double(v);
  if (!value) return std::nullopt;
  return PlainValue(sign * *value);
}

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

std::optional<Timestamp> construct_timestamp(const TimestampParts& p) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (p.year < 1 || p.month < 1 || p.month > 12 || p.day < 1) return std::nullopt;
  const int days = kDays[static_cast<std::size_t>(p.month - 1)] + (p.month == 2 && is_leap(p.year));
  if (p.day > days) return std::nullopt;
  std::string iso = fmt::format("{:04d}-{:02d}-{:02d}", p.year, p.month, p.day);
  if (!p.has_time) return Timestamp{std::move(iso)};
  if (p.hour > 23 || p.minute > 59 || p.second > 59) return std::nullopt;
  iso += fmt::format("T{:02d}:{:02d}:{:02d}", p.hour, p.minute, p.second);
  std::string micro(p.fraction.substr(0, 6));
  micro.resize(6, '0');
  if (micro != "000000") iso += "." + micro;
  if (p.has_zone) {
    const int minutes = p.zone_hour * 60 + p.zone_minute;
    if (minutes >= 24 * 60) return std::nullopt;
    iso += fmt::format("{}{:02d}:{:02d}", p.zone_sign < 0 && minutes > 0 ? '-' : '+', minutes / 60,
                       minutes % 60);
  }
  return Timestamp{std::move(iso)};
}

// Decodes one UTF-8 code point at s[i]; advances i. Invalid input yields U+FFFD and one byte.
char32_t next_code_point(std::string_view s, std::size_t& i) {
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
  static constexpr std::array<char32_t, 5> kMin = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return cp;
}

void append_utf8(std::string& out, char32_t cp) { qsa::utf8::append(out, cp); }

// yaml-cpp turns the escapes \N and \_ into the single bytes 0x85 and 0xA0 rather than the UTF-8
// of U+0085 and U+00A0; such a byte outside a valid sequence is taken as that code point.
std::string repair_escapes(std::string text) {
  if (all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return text;
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const char32_t cp = next_code_point(text, i);
    const auto byte = static_cast<unsigned char>(text[start]);
    if (cp == 0xFFFD && i == start + 1 && (byte == 0x85 || byte == 0xA0)) {
      append_utf8(out, byte);
    } else {
      out.append(text, start, i - start);
    }
  }
  return out;
}

[[noreturn]] void yaml_fail(const YAML::Mark& mark, std::string_view message) {
  if (mark.is_null()) throw YamlError(fmt::format("YAML: {}", message));
  throw YamlError(
      fmt::format("YAML: line {}, column {}: {}", mark.line + 1, mark.column + 1, message));
}

std::string quoted_excerpt(std::string_view text) { return "\"" + qsa::excerpt(text, 80) + "\""; }

PlainValue resolve_implicit(std::string_view text, const YAML::Mark& mark) {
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
      if (auto ts = construct_timestamp(*match_timestamp(text))) return PlainValue(std::move(*ts));
      yaml_fail(mark, "invalid date or time " + quoted_excerpt(text));
    }
    case Implicit::kText:
      return PlainValue(std::string(text));
  }
  if (!value) yaml_fail(mark, "invalid number " + quoted_excerpt(text));
  return std::move(*value);
}

PlainValue construct_scalar(const std::string& tag, const std::string& text,
                            const YAML::Mark& mark) {
  if (tag == "?") return resolve_implicit(text, mark);
  if (tag == "!") return PlainValue(repair_escapes(text));
  if (!tag.starts_with(kTagPrefix)) yaml_fail(mark, "unsupported tag \"" + tag + "\"");
  const std::string_view type = std::string_view(tag).substr(kTagPrefix.size());
  if (type == "str") return PlainValue(repair_escapes(text));
  if (type == "null") return PlainValue();
  if (type == "bool") {
    std::string lower = text;
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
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
  if (type == "seq" || type == "map") yaml_fail(mark, "tag \"" + tag + "\" on a scalar");
  yaml_fail(mark, "unsupported tag \"" + tag + "\"");
}

// Builds a mapping in key order where a repeated key replaces the earlier value in place.
class MapBuilder {
 public:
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

PlainValue convert_node(const YAML::Node& node, int depth);

PlainValue convert_map(const YAML::Node& node, int depth) {
  const std::string& tag = node.Tag();
  if (tag != "?" && tag != "!" && tag != std::string(kTagPrefix) + "map") {
    yaml_fail(node.Mark(), "unsupported tag \"" + tag + "\" on a mapping");
  }
  std::vector<PlainValue::Map> merges;
  std::vector<std::pair<std::string, PlainValue>> entries;
  entries.reserve(node.size());
  for (const auto& kv : node) {
    const YAML::Node& key = kv.first;
    std::string key_text;
    if (key.IsScalar()) {
      construct_scalar(key.Tag(), key.Scalar(), key.Mark());
      if (key.Tag() == "?" && key.Scalar() == "<<") {
        PlainValue merged = convert_node(kv.second, depth + 1);
        if (merged.is<PlainValue::Map>()) {
          merges.push_back(std::move(merged.as<PlainValue::Map>()));
        } else if (merged.is<PlainValue::List>()) {
          for (auto& element : merged.as<PlainValue::List>()) {
            if (!element.is<PlainValue::Map>()) {
              yaml_fail(kv.second.Mark(), "a merge key takes a mapping or a list of mappings");
            }
            merges.push_back(std::move(element.as<PlainValue::Map>()));
          }
        } else {
          yaml_fail(kv.second.Mark(), "a merge key takes a mapping or a list of mappings");
        }
        continue;
      }
      key_text = repair_escapes(key.Scalar());
    } else if (!key.IsNull()) {
      yaml_fail(key.Mark(), "a mapping key must be a scalar");
    }
    entries.emplace_back(std::move(key_text), convert_node(kv.second, depth + 1));
  }
  MapBuilder builder;
  for (auto& merged : merges) {
    for (auto& [k, v] : merged) builder.assign(std::move(k), std::move(v), true);
  }
  for (auto& [k, v] : entries) builder.assign(std::move(k), std::move(v));
  return PlainValue(builder.take());
}

PlainValue convert_node(const YAML::Node& node, int depth) {
  if (depth > kMaxDepth) {
    yaml_fail(node.Mark(),
              fmt::format("nested deeper than {} levels (or a recursive alias)", kMaxDepth));
  }
  switch (node.Type()) {
    case YAML::NodeType::Undefined:
    case YAML::NodeType::Null:
      if (!node.Tag().empty() && node.Tag() != "?" && node.Tag() != "!") {
        return construct_scalar(node.Tag(), "", node.Mark());
      }
      return PlainValue();
    case YAML::NodeType::Scalar:
      return construct_scalar(node.Tag(), node.Scalar(), node.Mark());
    case YAML::NodeType::Sequence: {
      const std::string& tag = node.Tag();
      if (tag != "?" && tag != "!" && tag != std::string(kTagPrefix) + "seq") {
        yaml_fail(node.Mark(), "unsupported tag \"" + tag + "\" on a sequence");
      }
      PlainValue::List list;
      list.reserve(node.size());
      for (const auto& element : node) list.push_back(convert_node(element, depth + 1));
      return PlainValue(std::move(list));
    }
    case YAML::NodeType::Map:
      return convert_map(node, depth);
  }
  return PlainValue();
}

void append_double_quoted(std::string& out, std::string_view s) {
  out.push_back('"');
  std::size_t i = 0;
  while (i < s.size()) {
    const char32_t cp = next_code_point(s, i);
    switch (cp) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case 0x00:
        out += "\\0";
        continue;
      case 0x07:
        out += "\\a";
        continue;
      case 0x08:
        out += "\\b";
        continue;
      case 0x09:
        out += "\\t";
        continue;
      case 0x0A:
        out += "\\n";
        continue;
      case 0x0B:
        out += "\\v";
        continue;
      case 0x0C:
        out += "\\f";
        continue;
      case 0x0D:
        out += "\\r";
        continue;
      case 0x1B:
        out += "\\e";
        continue;
      case 0x2028:
        out += "\\L";
        continue;
      case 0x2029:
        out += "\\P";
        continue;
      default:
        break;
    }
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
      out += fmt::format("\\x{:02X}", static_cast<unsigned>(cp));
    } else if (cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF) {
      out += fmt::format("\\u{:04X}", static_cast<unsigned>(cp));
    } else {
      append_utf8(out, cp);
    }
  }
  out.push_back('"');
}

// Whether `s` can be written as a plain scalar that reads back as this same text. Deliberately
// narrow: printable ASCII only, no indicator at the start, none of :#,[]{}'" anywhere, and a
// plain-scalar resolution to text.
bool plain_is_safe(std::string_view s) {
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

void append_text(std::string& out, std::string_view s) {
  if (plain_is_safe(s)) {
    out += s;
  } else {
    append_double_quoted(out, s);
  }
}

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

void emit_mapping(std::string& out, const PlainValue::Map& map, std::size_t indent,
                  bool inline_first) {
  // An implicit key is limited to 1024 characters; longer keys use the explicit "? " form.
  constexpr std::size_t kLongKey = 1000;
  bool first = true;
  for (const auto& [key, value] : map) {
    if (!(first && inline_first)) out.append(indent, ' ');
    first = false;
    if (key.size() > kLongKey) {
      out += "? ";
      append_double_quoted(out, key);
      out += "\n";
      out.append(indent, ' ');
      out += ":";
    } else {
      append_text(out, key);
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

}  // namespace

PlainValue yaml_to_plain(std::string_view yaml_text) {
  std::vector<YAML::Node> documents;
  try {
    documents = YAML::LoadAll(std::string(yaml_text));
  } catch (const YAML::Exception& e) {
    yaml_fail(e.mark, e.msg);
  }
  if (documents.empty()) return PlainValue();
  if (documents.size() > 1) {
    throw YamlError(fmt::format("YAML: expected a single document, found {}", documents.size()));
  }
  return convert_node(documents.front(), 0);
}

std::string plain_to_yaml(const PlainValue& plain) {
  std::string out;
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
  return plain.to_json().dump(indent ? *indent : -1, ' ', false,
                              nlohmann::ordered_json::error_handler_t::replace);
}

std::string_view to_string(JoinType join_type) {
  return join_type == JoinType::kInner ? "inner" : "left_outer";
}

std::string_view to_string(RelationshipType relationship_type) {
  return relationship_type == RelationshipType::kOneToOne ? "one_to_one" : "many_to_one";
}

namespace {

template <class T>
struct RecordInfo {
  static constexpr bool kIsRecord = false;
};

// Each specialisation lists the record's fields in declaration order under their external keys.
template <>
struct RecordInfo<BaseTable> {
  static constexpr bool kIsRecord = true;
  static constexpr std::string_view kName = "BaseTable";
  template <class R, class V>
  static void fields(R& r, V&& v) {
    v("database", r.database);
    v("schema", r.schema_name);
    v("table", r.table);
  }
};

template <>
struct RecordInfo<PrimaryKey> {
  static constexpr bool kIsRecord = true;
  static constexpr std::string_view kName = "PrimaryKey";
  template <class R, class V>
  static void fields(R& r, V&& v) {
    v("columns", r.columns);
  }
};

template <>
struct RecordInfo<CortexSearchService> {
  static constexpr bool kIsRecord = true;
  static constexpr std::string_view kName = "CortexSearchService";
  template <class R, class V>
  static void fields(R& r, V&& v) {
    v("service", r.service);
    v("literal_column", r.literal_column);
    v("database", r.database);
    v("schema", r.schema_name);
  }
};

template <>
struct RecordInfo<Dimension> {
  static constexpr bool kIsRecord = true;
  static constexpr std::string_view kName = "Dimension";
  template <class R, class V>
  static void fields(R& r, V&& v) {
    v("name", r.name);
    v("expr", r.expr);
    v("data_type", r.data_type);
    v("synonyms", r.synonyms);
    v("description", r.description);
    v("unique", r.unique);
    v("sample_values", r.sample_values);
    v("cortex_search_service", r.cortex_search_service);
    v("is_enum", r.is_enum);
  }
};

// TimeDimension and Fact share their fields.
template <class T>
struct SevenFieldInfo {
  static constexpr bool kIsRecord = true;
  template <class R, class V>
  static void fields(R& r, V&& v) {
    v("name", r.name);
    v("expr", r.expr);
    v("data_type", r.data_type);
    v("synonyms", r.synonyms);
    v("description", r.description);
    v("unique", r.unique);
    v("sample_values", r.sample_values);
  }
};

template <>
struct RecordInfo<TimeDimension> : SevenFieldInfo<TimeDimension> {
  static constexpr std::string_view kName = "TimeDimension";
};

template <>
struct RecordInfo<Fact> : SevenFieldInfo<Fact> {
  static constexpr std::string_view kName = "Fact";
};

template <>
struct RecordInfo<Metric> {
  static constexpr bool kIsRecord = true;
  static constexpr std::string_view kName = "Metric";
  template <class R, class V>
  static void fields(R& r, V&& v) {
    v("name", r.name);
    v("expr", r.expr);
    v("data_type", r.data_type);
    v("synonyms", r.synonyms);
    v("description", r.description);
    v("sample_values", r.sample_values);
  }
};

template <>
struct RecordInfo<Filter> {
  static constexpr bool kIsRecord = true;
  static constexpr std::string_view kName = "Filter";
  template <class R, class V>
  static void fields(R& r, V&& v) {
    v("name", r.name);
    v("expr", r.expr);
    v("synonyms", r.synonyms);
    v("description", r.description);
  }
};

template <>
struct RecordInfo<RelationshipColumn> {
  static constexpr bool kIsRecord = true;
  static constexpr std::string_view kName = "RelationshipColumn";
  template <class R, class V>
  static void fields(R& r, V&& v) {
    v("left_column", r.left_column);
    v("right_column", r.right_column);
  }
};

template <>
struct RecordInfo<Relationship> {
  static constexpr bool kIsRecord = true;
  static constexpr std::string_view kName = "Relationship";
  template <class R, class V>
  static void fields(R& r, V&& v) {
    v("name", r.name);
    v("left_table", r.left_table);
    v("right_table", r.right_table);
    v("relationship_columns", r.relationship_columns);
    v("join_type", r.join_type);
    v("relationship_type", r.relationship_type);
  }
};

template <>
struct RecordInfo<LogicalTable> {
  static constexpr bool kIsRecord = true;
  static constexpr std::string_view kName = "LogicalTable";
  template <class R, class V>
  static void fields(R& r, V&& v) {
    v("name", r.name);
    v("description", r.description);
    v("base_table", r.base_table);
    v("primary_key", r.primary_key);
    v("dimensions", r.dimensions);
    v("time_dimensions", r.time_dimensions);
    v("facts", r.facts);
    v("metrics", r.metrics);
    v("filters", r.filters);
  }
};

template <>
struct RecordInfo<SemanticModel> {
  static constexpr bool kIsRecord = true;
  static constexpr std::string_view kName = "SemanticModel";
  template <class R, class V>
  static void fields(R& r, V&& v) {
    v("name", r.name);
    v("description", r.description);
    v("tables", r.tables);
    v("relationships", r.relationships);
  }
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

class Errors {
 public:
  void add(const std::string& path, std::string message) {
    lines_.push_back(fmt::format("  {}: {}", path.empty() ? "(root)" : path, message));
  }
  bool empty() const { return lines_.empty(); }
  [[noreturn]] void raise(std::string_view record) const {
    throw qsa::ValidationError(fmt::format("{} validation error{} for {}\n{}", lines_.size(),
                                           lines_.size() == 1 ? "" : "s", record,
                                           fmt::join(lines_, "\n")));
  }

 private:
  std::vector<std::string> lines_;
};

std::string join_path(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

template <class E>
void read_enum(const PlainValue& v, E& out, std::initializer_list<E> values,
               const std::string& path, Errors& errors) {
  std::string allowed;
  for (E e : values) {
    if (v.is<std::string>() && v.as<std::string>() == to_string(e)) {
      out = e;
      return;
    }
    allowed += fmt::format("{}'{}'", allowed.empty() ? "" : ", ", to_string(e));
  }
  if (v.is<std::string>()) {
    errors.add(path, fmt::format("expected one of {}, got \"{}\"", allowed,
                                 qsa::excerpt(v.as<std::string>(), 80)));
  } else {
    errors.add(path, fmt::format("expected one of {}, got {}", allowed, v.kind_name()));
  }
}

template <class R>
void read_record(const PlainValue& plain, R& out, const std::string& path, Errors& errors);

template <class T>
void read_value(const PlainValue& v, T& out, const std::string& path, Errors& errors) {
  if constexpr (std::is_same_v<T, std::string>) {
    if (v.is<std::string>()) {
      out = v.as<std::string>();
    } else {
      errors.add(path, fmt::format("expected text, got {}", v.kind_name()));
    }
  } else if constexpr (std::is_same_v<T, bool>) {
    if (v.is<bool>()) {
      out = v.as<bool>();
    } else {
      errors.add(path, fmt::format("expected a boolean, got {}", v.kind_name()));
    }
  } else if constexpr (std::is_same_v<T, PlainValue>) {
    out = v;
  } else if constexpr (std::is_same_v<T, JoinType>) {
    read_enum(v, out, {JoinType::kLeftOuter, JoinType::kInner}, path, errors);
  } else if constexpr (std::is_same_v<T, RelationshipType>) {
    read_enum(v, out, {RelationshipType::kManyToOne, RelationshipType::kOneToOne}, path, errors);
  } else if constexpr (IsVector<T>::value) {
    if (!v.is<PlainValue::List>()) {
      errors.add(path, fmt::format("expected a list, got {}", v.kind_name()));
      return;
    }
    const auto& list = v.as<PlainValue::List>();
    out.resize(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      read_value(list[i], out[i], join_path(path, std::to_string(i)), errors);
    }
  } else if constexpr (IsSharedPtr<T>::value) {
    out = std::make_shared<typename T::element_type>();
    read_value(v, *out, path, errors);
  } else {
    static_assert(RecordInfo<T>::kIsRecord);
    read_record(v, out, path, errors);
  }
}

template <class R>
void read_record(const PlainValue& plain, R& out, const std::string& path, Errors& errors) {
  if (!plain.is<PlainValue::Map>()) {
    errors.add(path, fmt::format("expected a mapping, got {}", plain.kind_name()));
    return;
  }
  RecordInfo<R>::fields(out, [&](std::string_view key, auto& field) {
    using F = std::decay_t<decltype(field)>;
    const PlainValue* v = plain.find(key);
    const std::string field_path = join_path(path, key);
    if (v == nullptr || v->is_null()) {
      if constexpr (IsOptional<F>::value) {
        field.reset();
      } else {
        errors.add(field_path, "field required");
      }
      return;
    }
    if constexpr (IsOptional<F>::value) {
      read_value(*v, field.emplace(), field_path, errors);
    } else {
      read_value(*v, field, field_path, errors);
    }
  });
}

template <class R>
R validate(const PlainValue& plain) {
  R record{};
  Errors errors;
  read_record(plain, record, "", errors);
  if (!errors.empty()) errors.raise(RecordInfo<R>::kName);
  return record;
}

// The JSON-compatible form of a sample value: timestamps become ISO text at any depth.
PlainValue json_compatible(const PlainValue& v) {
  if (v.is<Timestamp>()) return PlainValue(v.as<Timestamp>().iso);
  if (v.is<PlainValue::List>()) {
    PlainValue::List list;
    list.reserve(v.as<PlainValue::List>().size());
    for (const auto& element : v.as<PlainValue::List>()) list.push_back(json_compatible(element));
    return PlainValue(std::move(list));
  }
  if (v.is<PlainValue::Map>()) {
    PlainValue::Map map;
    map.reserve(v.as<PlainValue::Map>().size());
    for (const auto& [key, element] : v.as<PlainValue::Map>()) {
      map.emplace_back(key, json_compatible(element));
    }
    return PlainValue(std::move(map));
  }
  return v;
}

template <class R>
PlainValue write_record(const R& record, bool exclude_defaults);

template <class T>
PlainValue write_value(const T& v, bool exclude_defaults) {
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool>) {
    return PlainValue(v);
  } else if constexpr (std::is_same_v<T, PlainValue>) {
    return json_compatible(v);
  } else if constexpr (std::is_enum_v<T>) {
    return PlainValue(std::string(to_string(v)));
  } else if constexpr (IsVector<T>::value) {
    PlainValue::List list;
    list.reserve(v.size());
    for (const auto& element : v) list.push_back(write_value(element, exclude_defaults));
    return PlainValue(std::move(list));
  } else if constexpr (IsSharedPtr<T>::value) {
    qsa::qsa_assert(v != nullptr, "semantic model holds a null logical table");
    return write_value(*v, exclude_defaults);
  } else {
    static_assert(RecordInfo<T>::kIsRecord);
    return write_record(v, exclude_defaults);
  }
}

template <class R>
PlainValue write_record(const R& record, bool exclude_defaults) {
  PlainValue::Map map;
  RecordInfo<R>::fields(record, [&](std::string_view key, const auto& field) {
    using F = std::decay_t<decltype(field)>;
    if constexpr (IsOptional<F>::value) {
      if (!field) {
        if (!exclude_defaults) map.emplace_back(std::string(key), PlainValue());
        return;
      }
      map.emplace_back(std::string(key), write_value(*field, exclude_defaults));
    } else {
      map.emplace_back(std::string(key), write_value(field, exclude_defaults));
    }
  });
  return PlainValue(std::move(map));
}

}  // namespace

#define QSA_RECORD_OPERATIONS(R)                                                   \
  R R::from_plain(const PlainValue& plain) { return validate<R>(plain); }          \
  PlainValue R::to_plain(bool exclude_defaults) const {                            \
    return write_record(*this, exclude_defaults);                                  \
  }                                                                                \
  std::string R::to_json(std::optional<int> indent, bool exclude_defaults) const { \
    return plain_to_json(to_plain(exclude_defaults), indent);                      \
  }

QSA_RECORD_OPERATIONS(BaseTable)
QSA_RECORD_OPERATIONS(PrimaryKey)
QSA_RECORD_OPERATIONS(CortexSearchService)
QSA_RECORD_OPERATIONS(Dimension)
QSA_RECORD_OPERATIONS(TimeDimension)
QSA_RECORD_OPERATIONS(Fact)
QSA_RECORD_OPERATIONS(Metric)
QSA_RECORD_OPERATIONS(Filter)
QSA_RECORD_OPERATIONS(RelationshipColumn)
QSA_RECORD_OPERATIONS(Relationship)
QSA_RECORD_OPERATIONS(LogicalTable)
QSA_RECORD_OPERATIONS(SemanticModel)

#undef QSA_RECORD_OPERATIONS

bool SemanticModel::operator==(const SemanticModel& other) const {
  if (name != other.name || description != other.description ||
      relationships != other.relationships || tables.size() != other.tables.size()) {
    return false;
  }
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const auto& a = tables[i];
    const auto& b = other.tables[i];
    if (a == b) continue;
    if (a == nullptr || b == nullptr || !(*a == *b)) return false;
  }
  return true;
}

std::string SemanticModel::to_yaml() const { return plain_to_yaml(to_plain(true)); }

SemanticModel SemanticModel::from_yaml(std::string_view yaml_text) {
  return from_plain(yaml_to_plain(yaml_text));
}

std::string to_json(const std::vector<std::shared_ptr<LogicalTable>>& tables,
                    std::optional<int> indent, bool exclude_defaults) {
  return plain_to_json(write_value(tables, exclude_defaults), indent);
}

std::string to_json(const std::vector<LogicalTable>& tables, std::optional<int> indent,
                    bool exclude_defaults) {
  return plain_to_json(write_value(tables, exclude_defaults), indent);
}

}  // namespace quarrix_semantic_agent
