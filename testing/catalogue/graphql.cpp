/*
 * Parses a GraphQL document into its operations and named fragments, then shapes JSON data by the
 * chosen operation's selections the way a GraphQL answer would. Parser reads tokens on demand:
 * next() holds one lookahead token in kind_ and value_, and the parse_* methods descend
 * recursively from it, building Selection trees. Variables are substituted while parsing, so
 * argument values arrive as finished JSON. parse() keeps the one operation to run, and project()
 * walks a JSON value, applying fields, aliases and fragments keyed on each object's __typename.
 * Every failure throws Error with a message in GraphQL's style.
 */
#include "catalogue/graphql.h"

#include <cctype>

namespace qsa::testing::graphql {
namespace {

using nlohmann::json;

// One limit bounds value nesting, selection-set nesting and fragment expansion. This keeps
// recursion finite, so a fragment cycle (A spreads B, B spreads A, same type) throws once past 64
// levels instead of recursing forever.
constexpr int kMaxDepth = 64;

enum class Token { kPunct, kName, kInt, kFloat, kString, kEnd };

class Parser {
 public:
  // Reads the first token here, so every parse_* method starts with the current token already in
  // kind_ and value_. variables_ is a reference, so the variables must outlive the parser.
  Parser(std::string_view text, const json& variables) : text_(text), variables_(variables) {
    next();
  }

  struct Operation {
    std::string type;
    std::string name;
    std::vector<Selection> selections;
  };

  void parse_document(std::vector<Operation>& operations,
                      std::map<std::string, Fragment>& fragments) {
    while (kind_ != Token::kEnd) {
      if (is_punct("{")) {
        // A bare `{ ... }` is an anonymous query. Its empty name means a named lookup in parse()
        // never picks it unless the requested name is empty.
        operations.push_back({"query", "", {}});
        parse_selection_set(operations.back().selections, 0);
      } else if (kind_ == Token::kName && value_ == "fragment") {
        next();
        std::string name = expect_name();
        if (expect_name() != "on") fail("expected \"on\" after the fragment's name");
        Fragment fragment;
        fragment.type_condition = expect_name();
        reject_directives();
        parse_selection_set(fragment.children, 0);
        // A later fragment with the same name replaces the earlier one.
        fragments[name] = std::move(fragment);
      } else if (kind_ == Token::kName &&
                 (value_ == "query" || value_ == "mutation" || value_ == "subscription")) {
        Operation operation{value_, "", {}};
        next();
        if (kind_ == Token::kName) operation.name = expect_name();
        // Definitions are parsed before the selections, so defaults_ is filled before parse_value
        // resolves any `$name` in the selections.
        if (is_punct("(")) parse_variable_definitions();
        reject_directives();
        parse_selection_set(operation.selections, 0);
        operations.push_back(std::move(operation));
      } else {
        fail("unexpected " + describe());
      }
    }
  }

 private:
  [[noreturn]] void fail(const std::string& message) const {
    // The offset is the byte position where the current token starts, not the position of the
    // character that failed.
    throw Error("Syntax Error: " + message + " at offset " + std::to_string(token_start_));
  }

  std::string describe() const {
    if (kind_ == Token::kEnd) return "end of document";
    return "\"" + value_ + "\"";
  }

  bool is_punct(std::string_view p) const { return kind_ == Token::kPunct && value_ == p; }

  void expect_punct(std::string_view p) {
    if (!is_punct(p)) fail("expected \"" + std::string(p) + "\", found " + describe());
    next();
  }

  std::string expect_name() {
    if (kind_ != Token::kName) fail("expected a name, found " + describe());
    std::string name = value_;
    next();
    return name;
  }

  void reject_directives() {
    if (is_punct("@")) throw Error("directives are not supported by this server");
  }

  void skip_ignored() {
    while (pos_ < text_.size()) {
      unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (c == '#') {
        while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',') {
        ++pos_;
      } else if (c == 0xEF && text_.substr(pos_, 3) == "\xEF\xBB\xBF") {
        pos_ += 3;
      } else {
        break;
      }
    }
  }

  void next() {
    skip_ignored();
    token_start_ = pos_;
    value_.clear();
    if (pos_ >= text_.size()) {
      kind_ = Token::kEnd;
      return;
    }
    char c = text_[pos_];
    // "..." is checked before the single-character punctuators. A lone "." is not among them, so
    // it fails as an unexpected character.
    if (text_.substr(pos_, 3) == "...") {
      kind_ = Token::kPunct;
      value_ = "...";
      pos_ += 3;
    } else if (std::string_view("!$&()[]{}:=@|").find(c) != std::string_view::npos) {
      kind_ = Token::kPunct;
      value_ = std::string(1, c);
      ++pos_;
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      kind_ = Token::kName;
      while (pos_ < text_.size() &&
             (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_')) {
        value_ += text_[pos_++];
      }
    } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
      // A leading '-' always starts a number. A '-' with no digit after it fails as a malformed
      // number.
      read_number();
    } else if (c == '"') {
      read_string();
    } else {
      fail("unexpected character");
    }
  }

  void read_number() {
    kind_ = Token::kInt;
    auto digit = [&] {
      return pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]));
    };
    if (text_[pos_] == '-') value_ += text_[pos_++];
    if (!digit()) fail("malformed number");
    while (digit()) value_ += text_[pos_++];
    if (pos_ < text_.size() && text_[pos_] == '.') {
      kind_ = Token::kFloat;
      value_ += text_[pos_++];
      if (!digit()) fail("malformed number");
      while (digit()) value_ += text_[pos_++];
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      kind_ = Token::kFloat;
      value_ += text_[pos_++];
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) {
        value_ += text_[pos_++];
      }
      if (!digit()) fail("malformed number");
      while (digit()) value_ += text_[pos_++];
    }
  }

  void read_string() {
    kind_ = Token::kString;
    // A block string's content is taken verbatim up to the next `"""`, with no escape handling.
    if (text_.substr(pos_, 3) == "\"\"\"") {
      pos_ += 3;
      auto end = text_.find("\"\"\"", pos_);
      if (end == std::string_view::npos) fail("unterminated string");
      value_ = std::string(text_.substr(pos_, end - pos_));
      pos_ = end + 3;
      return;
    }
    ++pos_;
    // Decoded through the JSON reader, whose escapes are GraphQL's.
    std::string quoted = "\"";
    while (true) {
      // A quoted string may not span lines: a newline before the closing quote makes it
      // unterminated.
      if (pos_ >= text_.size() || text_[pos_] == '\n') fail("unterminated string");
      char c = text_[pos_++];
      quoted += c;
      if (c == '\\') {
        if (pos_ >= text_.size()) fail("unterminated string");
        // The character after a backslash is copied without being examined, so an escaped quote
        // does not end the string. The JSON reader then decides whether the escape is valid.
        quoted += text_[pos_++];
      } else if (c == '"') {
        break;
      }
    }
    json decoded = json::parse(quoted, nullptr, false);
    if (!decoded.is_string()) fail("malformed string");
    value_ = decoded.get<std::string>();
  }

  void parse_type() {
    if (is_punct("[")) {
      next();
      parse_type();
      expect_punct("]");
    } else {
      expect_name();
    }
    if (is_punct("!")) next();
  }

  void parse_variable_definitions() {
    expect_punct("(");
    while (!is_punct(")")) {
      expect_punct("$");
      std::string name = expect_name();
      expect_punct(":");
      parse_type();
      if (is_punct("=")) {
        next();
        json fallback = parse_value(true, 0);
        // A default counts only when the caller's variables lack that name. A variable supplied
        // explicitly as null stays null.
        if (!variables_.contains(name)) defaults_[name] = std::move(fallback);
      }
      reject_directives();
    }
    // Consumes the closing ")". At the end of the document, the loop's expect_punct("$") fails
    // instead.
    next();
  }

  json parse_value(bool constant, int depth) {
    if (depth > kMaxDepth) fail("value nested too deeply");
    if (is_punct("$")) {
      if (constant) fail("a variable in a constant value");
      next();
      std::string name = expect_name();
      // A variable that is neither supplied nor defaulted resolves to null instead of failing.
      if (variables_.is_object() && variables_.contains(name)) return variables_[name];
      auto fallback = defaults_.find(name);
      return fallback != defaults_.end() ? fallback->second : json(nullptr);
    }
    if (is_punct("[")) {
      next();
      json list = json::array();
      while (!is_punct("]")) {
        if (kind_ == Token::kEnd) fail("unterminated list");
        list.push_back(parse_value(constant, depth + 1));
      }
      next();
      return list;
    }
    if (is_punct("{")) {
      next();
      json object = json::object();
      while (!is_punct("}")) {
        std::string key = expect_name();
        expect_punct(":");
        object[key] = parse_value(constant, depth + 1);
      }
      next();
      return object;
    }
    json result;
    switch (kind_) {
      case Token::kInt:
        // Going through the JSON reader keeps an integer literal as an integer value, so "42"
        // stays 42 and not 42.0.
        result = json::parse(value_, nullptr, false);
        break;
      case Token::kFloat:
        result = std::stod(value_);
        break;
      case Token::kString:
        result = value_;
        break;
      case Token::kName:
        if (value_ == "true") {
          result = true;
        } else if (value_ == "false") {
          result = false;
        } else if (value_ == "null") {
          result = nullptr;
        } else {
          // Any other bare name, such as ASC, becomes its own string.
          result = value_;  // an enum value
        }
        break;
      default:
        fail("expected a value, found " + describe());
    }
    next();
    return result;
  }

  void parse_selection_set(std::vector<Selection>& out, int depth) {
    if (depth > kMaxDepth) fail("selections nested too deeply");
    expect_punct("{");
    while (!is_punct("}")) {
      if (kind_ == Token::kEnd) fail("unterminated selection set");
      out.push_back(parse_selection(depth));
    }
    next();
    // The empty check comes after the closing brace is consumed, so `{}` is rejected with the
    // offset of the token that follows it.
    if (out.empty()) fail("empty selection set");
  }

  Selection parse_selection(int depth) {
    Selection selection;
    if (is_punct("...")) {
      next();
      // After "...", a name other than "on" is a named spread. `... on T {` and `... {` are inline
      // fragments, the second with no type condition.
      if (kind_ == Token::kName && value_ != "on") {
        selection.kind = Selection::Kind::kFragmentSpread;
        selection.name = expect_name();
        reject_directives();
        return selection;
      }
      selection.kind = Selection::Kind::kInlineFragment;
      if (kind_ == Token::kName) {
        // Skips the "on" keyword. The name after it is the type condition.
        next();
        selection.type_condition = expect_name();
      }
      reject_directives();
      selection.has_children = true;
      parse_selection_set(selection.children, depth + 1);
      return selection;
    }
    selection.name = expect_name();
    // The alias defaults to the field name. For `n: name`, alias becomes "n" and name "name", so
    // the value read from object["name"] is stored under "n".
    selection.alias = selection.name;
    if (is_punct(":")) {
      next();
      selection.name = expect_name();
    }
    if (is_punct("(")) {
      next();
      while (!is_punct(")")) {
        std::string key = expect_name();
        expect_punct(":");
        // Arguments are parsed as non-constant, so `$var` is allowed and replaced here by the
        // variable's value or its default.
        selection.arguments[key] = parse_value(false, 0);
      }
      next();
    }
    reject_directives();
    if (is_punct("{")) {
      selection.has_children = true;
      parse_selection_set(selection.children, depth + 1);
    }
    return selection;
  }

  std::string_view text_;
  const json& variables_;
  std::map<std::string, json> defaults_;
  std::size_t pos_ = 0;
  std::size_t token_start_ = 0;
  Token kind_ = Token::kEnd;
  std::string value_;
};

std::string type_of(const json& object) {
  auto it = object.find("__typename");
  // An object without a string __typename counts as type "Object" for fragment conditions and for
  // __typename selections.
  return it != object.end() && it->is_string() ? it->get<std::string>() : "Object";
}

void project_into(const json& object, const std::vector<Selection>& selections,
                  const Request& request, json& out, int depth) {
  // depth here counts only nested fragments within one object. project() restarts it at 0 for each
  // child value.
  if (depth > kMaxDepth) throw Error("fragments nested too deeply");
  std::string type = type_of(object);
  for (const Selection& selection : selections) {
    switch (selection.kind) {
      case Selection::Kind::kInlineFragment:
        // An inline fragment with no type condition always applies. Otherwise it applies only when
        // the condition equals the object's type.
        if (selection.type_condition.empty() || selection.type_condition == type) {
          project_into(object, selection.children, request, out, depth + 1);
        }
        break;
      case Selection::Kind::kFragmentSpread: {
        auto fragment = request.fragments.find(selection.name);
        if (fragment == request.fragments.end()) {
          throw Error("Unknown fragment \"" + selection.name + "\".");
        }
        // A spread whose type condition differs from the object's type contributes nothing, which
        // is not an error. An unknown fragment name is an error whatever the object.
        if (fragment->second.type_condition == type) {
          project_into(object, fragment->second.children, request, out, depth + 1);
        }
        break;
      }
      case Selection::Kind::kField: {
        if (selection.name == "__typename") {
          // __typename is answered from the object's type even when the object has no such key.
          out[selection.alias] = type;
          break;
        }
        auto it = object.find(selection.name);
        if (it == object.end() || selection.name == "__typename") {
          throw Error("Cannot query field \"" + selection.name + "\" on type \"" + type + "\".");
        }
        const json& value = *it;
        // A value counts as composite when it is an object, or a non-empty array whose first
        // element is an object. An empty array may be queried either with or without subfields.
        bool composite =
            value.is_object() || (value.is_array() && !value.empty() && value.front().is_object());
        // Subfields on a scalar value, or on a non-empty array of scalars, are rejected. A null
        // value is allowed either way and projects to null.
        if (selection.has_children && !value.is_null() && !composite &&
            !(value.is_array() && value.empty())) {
          throw Error("Field \"" + selection.name +
                      "\" must not have a selection since it is a "
                      "scalar.");
        }
        if (!selection.has_children && composite) {
          throw Error("Field \"" + selection.name + "\" of type \"" + type +
                      "\" must have a selection of subfields.");
        }
        out[selection.alias] =
            selection.has_children ? project(value, selection.children, request) : value;
        break;
      }
    }
  }
}

}  // namespace

Request parse(std::string_view document, const json& variables,
              const std::optional<std::string>& operation_name) {
  Parser parser(document, variables);
  std::vector<Parser::Operation> operations;
  Request request;
  parser.parse_document(operations, request.fragments);
  const Parser::Operation* chosen = nullptr;
  for (const auto& operation : operations) {
    // With no requested name, every operation matches, so a second operation triggers the error.
    // With a name, only operations carrying that name match, and two with the same name fail the
    // same way.
    if (operation_name ? operation.name == *operation_name : true) {
      if (chosen != nullptr)
        throw Error(
            "Must provide operation name if query contains "
            "multiple operations.");
      chosen = &operation;
    }
  }
  if (chosen == nullptr) {
    throw Error(operation_name ? "Unknown operation named \"" + *operation_name + "\"."
                               : "The document has no operation.");
  }
  request.operation_type = chosen->type;
  request.selections = chosen->selections;
  return request;
}

json project(const json& value, const std::vector<Selection>& selections, const Request& request) {
  // Null stays null, and an array is projected element by element with the same selections.
  // Everything else is treated as an object and projected with fragment depth 0.
  if (value.is_null()) return nullptr;
  if (value.is_array()) {
    json list = json::array();
    for (const auto& item : value) list.push_back(project(item, selections, request));
    return list;
  }
  json out = json::object();
  project_into(value, selections, request, out, 0);
  return out;
}

}  // namespace qsa::testing::graphql
