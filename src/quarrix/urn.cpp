/*
 * Parses and builds URN texts of the form urn:quarrix:<entity type>:<key>. Urn::split checks the
 * prefix, the namespace and the entity type, then splits the key into parts: a key in parentheses
 * is a tuple split at its top-level commas, and any other key is one part. Urn::from_string picks
 * the subclass by entity type, while each subclass's own from_string accepts only its type. The
 * subclass constructors check the part count and the URNs nested in the parts, throwing
 * InvalidArgument. Dataset names escape four characters so that a name cannot break the tuple.
 */
#include "quarrix/urn.h"

#include <cctype>

#include "common/errors.h"

namespace qsa::quarrix {
namespace {

constexpr std::string_view kPrefix = "urn:";
constexpr std::string_view kNamespace = "quarrix";

// Every parse error is an InvalidArgument quoting up to 200 characters of the whole text.
[[noreturn]] void fail(std::string_view text, std::string_view reason) {
  throw InvalidArgument("invalid URN \"" + excerpt(text, 200) + "\": " + std::string(reason));
}

// An empty text counts as a name; split checks emptiness first.
bool is_name(std::string_view text) {
  for (unsigned char c : text) {
    if (!std::isalnum(c) && c != '_') return false;
  }
  return true;
}

// Splits a key into its tuple parts in one pass; a plain key is its own single part.
std::vector<std::string> split_key(std::string_view text, std::string_view key) {
  // The first pass checks that the parentheses balance and records where the first top-level group
  // closes. key is never empty here, because split refuses an empty key.
  int depth = 0;
  std::size_t close = std::string_view::npos;
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (key[i] == '(') {
      ++depth;
    } else if (key[i] == ')') {
      if (--depth < 0) fail(text, "unbalanced parentheses");
      if (depth == 0 && close == std::string_view::npos) close = i;
    }
  }
  if (depth != 0) fail(text, "unbalanced parentheses");
  // A key not starting with '(' is a plain key and one part, even if it holds parentheses later,
  // as in "a(b)".
  if (key.front() != '(') return {std::string(key)};
  // The first group must close at the last character: "(a)(b)" closes at index 2 and is refused.
  if (close != key.size() - 1) fail(text, "text after the key's closing parenthesis");

  std::vector<std::string> parts;
  std::size_t start = 1;
  depth = 0;
  // The second pass splits between the outer parentheses at commas of depth 0, so nested URNs keep
  // their commas: "(x,(y,z),w)" gives "x", "(y,z)" and "w".
  for (std::size_t i = 1; i + 1 < key.size(); ++i) {
    if (key[i] == '(') ++depth;
    if (key[i] == ')') --depth;
    if (key[i] == ',' && depth == 0) {
      parts.emplace_back(key.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.emplace_back(key.substr(start, key.size() - 1 - start));
  for (const auto& part : parts) {
    // "(a,,b)" and "()" both produce an empty part and are refused.
    if (part.empty()) fail(text, "empty part in the key");
  }
  return parts;
}

bool is_tuple(std::string_view key) { return !key.empty() && key.front() == '('; }

// Rethrows a bad platform part as an error about the whole URN, so the message quotes the text the
// caller gave.
void check_platform_part(std::string_view text, const std::string& part) {
  try {
    DataPlatformUrn::from_string(part);
  } catch (const InvalidArgument&) {
    fail(text, "the platform \"" + excerpt(part, 200) + "\" is not a data platform URN");
  }
}

}  // namespace

Urn::Urn(Parts parts)
    : text_(std::move(parts.text)),
      entity_type_(std::move(parts.entity_type)),
      key_(std::move(parts.key)),
      parts_(std::move(parts.parts)) {}

Urn::Parts Urn::split(std::string_view text) {
  if (!text.starts_with(kPrefix)) fail(text, "no \"urn:\" prefix");
  std::string_view rest = text.substr(kPrefix.size());
  auto ns_end = rest.find(':');
  // The namespace must be exactly "quarrix", compared case-sensitively.
  if (ns_end == std::string_view::npos || rest.substr(0, ns_end) != kNamespace) {
    fail(text, "wrong namespace, expected \"urn:quarrix:\"");
  }
  rest = rest.substr(ns_end + 1);
  auto type_end = rest.find(':');
  std::string_view entity_type = rest.substr(0, type_end);
  if (entity_type.empty()) fail(text, "empty entity type");
  if (!is_name(entity_type)) fail(text, "the entity type is not a name");
  // "urn:quarrix:dataset" has no ':' after the type, so type_end is npos; a text ending in
  // "query:" has nothing after its last ':'. Both fail as an empty key.
  if (type_end == std::string_view::npos || type_end + 1 == rest.size()) fail(text, "empty key");
  std::string_view key = rest.substr(type_end + 1);
  Parts parts;
  parts.parts = split_key(text, key);
  parts.text = std::string(text);
  parts.entity_type = std::string(entity_type);
  parts.key = std::string(key);
  return parts;
}

// Unknown entity types still parse, as a plain Urn with no key rules; the known types are checked
// by their constructors and may throw.
std::shared_ptr<const Urn> Urn::from_string(std::string_view text) {
  Parts parts = split(text);
  const std::string& type = parts.entity_type;
  if (type == "dataset") return std::make_shared<DatasetUrn>(DatasetUrn(std::move(parts)));
  if (type == "dataPlatform") {
    return std::make_shared<DataPlatformUrn>(DataPlatformUrn(std::move(parts)));
  }
  if (type == "dataPlatformInstance") {
    return std::make_shared<DataPlatformInstanceUrn>(DataPlatformInstanceUrn(std::move(parts)));
  }
  if (type == "query") return std::make_shared<QueryUrn>(QueryUrn(std::move(parts)));
  if (type == "schemaField") {
    return std::make_shared<SchemaFieldUrn>(SchemaFieldUrn(std::move(parts)));
  }
  return std::shared_ptr<const Urn>(new Urn(std::move(parts)));
}

namespace {

// Used by the typed from_string functions, so each of them rejects a valid URN of another type.
Urn::Parts expect_type(std::string_view text, Urn::Parts parts, std::string_view type) {
  if (parts.entity_type != type) {
    fail(text, "not a " + std::string(type) + " URN");
  }
  return parts;
}

}  // namespace

DataPlatformUrn::DataPlatformUrn(Parts parts) : Urn(std::move(parts)) {
  if (is_tuple(key())) fail(to_string(), "a data platform key is a plain name");
}

DataPlatformUrn DataPlatformUrn::from_string(std::string_view text) {
  return DataPlatformUrn(expect_type(text, split(text), "dataPlatform"));
}

DataPlatformInstanceUrn::DataPlatformInstanceUrn(Parts parts) : Urn(std::move(parts)) {
  // Only the first part is checked; the instance part may be any non-empty text.
  if (key_parts().size() != 2 || !is_tuple(key())) {
    fail(to_string(), "a data platform instance key needs two parts (platform, instance)");
  }
  check_platform_part(to_string(), key_parts()[0]);
}

DataPlatformInstanceUrn DataPlatformInstanceUrn::from_string(std::string_view text) {
  return DataPlatformInstanceUrn(expect_type(text, split(text), "dataPlatformInstance"));
}

DataPlatformUrn DataPlatformInstanceUrn::get_data_platform_urn() const {
  // Cannot throw for a constructed object, since the constructor already parsed this part.
  return DataPlatformUrn::from_string(key_parts()[0]);
}

// The env part is not checked; name_ holds part 1 with its escapes undone.
DatasetUrn::DatasetUrn(Parts parts) : Urn(std::move(parts)) {
  if (key_parts().size() != 3 || !is_tuple(key())) {
    fail(to_string(), "a dataset key needs three parts (platform, name, env)");
  }
  check_platform_part(to_string(), key_parts()[0]);
  name_ = decode_dataset_name(key_parts()[1]);
}

DatasetUrn DatasetUrn::from_string(std::string_view text) {
  return DatasetUrn(expect_type(text, split(text), "dataset"));
}

DatasetUrn DatasetUrn::from_string(const Urn& urn) {
  // An object that already is a DatasetUrn is copied. Any other Urn is parsed again from its text,
  // which throws unless its type is dataset.
  if (const auto* dataset = dynamic_cast<const DatasetUrn*>(&urn)) return *dataset;
  return from_string(std::string_view(urn.to_string()));
}

DataPlatformUrn DatasetUrn::get_data_platform_urn() const {
  return DataPlatformUrn::from_string(key_parts()[0]);
}

QueryUrn::QueryUrn(Parts parts) : Urn(std::move(parts)) {
  if (is_tuple(key())) fail(to_string(), "a query key is a plain id");
}

QueryUrn QueryUrn::from_string(std::string_view text) {
  return QueryUrn(expect_type(text, split(text), "query"));
}

// The first part is a whole dataset URN with its own parentheses, which the top-level split keeps
// intact. It is parsed fully, so its platform part is checked too.
SchemaFieldUrn::SchemaFieldUrn(Parts parts) : Urn(std::move(parts)) {
  if (key_parts().size() != 2 || !is_tuple(key())) {
    fail(to_string(), "a schema field key needs two parts (dataset, field path)");
  }
  try {
    DatasetUrn::from_string(std::string_view(key_parts()[0]));
  } catch (const InvalidArgument&) {
    fail(to_string(), "the parent \"" + excerpt(key_parts()[0], 200) + "\" is not a dataset URN");
  }
}

SchemaFieldUrn SchemaFieldUrn::from_string(std::string_view text) {
  return SchemaFieldUrn(expect_type(text, split(text), "schemaField"));
}

namespace {

// Accepts either letter case and gives -1 for anything else.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Escapes '%' as well as the tuple characters, so a literal "%2C" in a name becomes "%252C" and
// decodes back unchanged.
std::string encode_dataset_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    switch (c) {
      case '%':
        out += "%25";
        break;
      case ',':
        out += "%2C";
        break;
      case '(':
        out += "%28";
        break;
      case ')':
        out += "%29";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Undoes only the four escapes that encode_dataset_name writes; other sequences such as "%20" are
// copied as they stand.
std::string decode_dataset_name(std::string_view part) {
  std::string out;
  out.reserve(part.size());
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (part[i] == '%' && i + 2 < part.size()) {
      int high = hex_value(part[i + 1]);
      int low = hex_value(part[i + 2]);
      int value = high * 16 + low;
      // value is computed before the digits are checked, but it is used only when both are valid
      // hex digits.
      if (high >= 0 && low >= 0 && (value == '%' || value == ',' || value == '(' || value == ')')) {
        out += static_cast<char>(value);
        i += 2;
        continue;
      }
    }
    out += part[i];
  }
  return out;
}

// Only the name is encoded; the platform and env go in as given. Platform "p", name "a,b" and env
// "e" give "urn:quarrix:dataset:(urn:quarrix:dataPlatform:p,a%2Cb,e)", which parses back into
// three parts with the name "a,b".
std::string dataset_urn_text(std::string_view platform, std::string_view name,
                             std::string_view env) {
  return "urn:quarrix:dataset:(urn:quarrix:dataPlatform:" + std::string(platform) + "," +
         encode_dataset_name(name) + "," + std::string(env) + ")";
}

}  // namespace qsa::quarrix
