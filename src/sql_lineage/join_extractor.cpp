#include "sql_lineage/join_extractor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>

#include "common/text.h"
#include "sql_lineage/tokenizer.h"

namespace qsa::sql_lineage {

namespace {

// How a from-item entered its FROM clause; implicit joins need the later item to have come in
// by a comma or CROSS JOIN.
enum class Entry : std::uint8_t { kFirst, kComma, kCross, kJoin };

struct FromItem {
  std::vector<int> base;  // base tables, as table ids
  Entry entry = Entry::kFirst;
};

struct PendingJoin {
  std::size_t keyword = 0;  // token index of JOIN, for ordering
  std::size_t right_begin = 0;
  std::size_t right_end = 0;
  bool by_condition = true;        // ON (or no condition) rather than USING / NATURAL
  std::vector<std::string> quals;  // qualifiers of the condition's columns, in order
};

struct Block {
  std::vector<FromItem> items;
  // Qualifier text -> item index; the first item to claim a name keeps it.
  std::unordered_map<std::string, int> names;
  std::vector<PendingJoin> joins;
  bool has_where = false;
  std::size_t where_begin = 0;
  std::size_t where_end = 0;
};

struct Cte {
  std::string name;
  std::vector<int> tables;
  // While its body is read: the id that stands for its own tables in a reference to itself
  // (negative; 0 until the first such reference).
  int placeholder = 0;
  bool open = true;
  // The CTE of the same name that this one hides (index into the CTEs in scope), if any.
  std::optional<std::size_t> hides = std::nullopt;
};

// Where a generic expression scan stops (at nesting depth 0).
enum class Stop : std::uint8_t { kParen, kSelectList, kClause, kJoinCondition };

// Bound on the table ids held while reading (see Extractor::charge).
constexpr std::size_t kMaxHeldTables = 4'000'000;

class Extractor {
 public:
  Extractor(std::string_view sql, const NameDefaults& defaults)
      : sql_(sql), toks_(tokenize(sql)), defaults_(defaults) {
    match_parentheses();
  }

  Extraction run() {
    if (toks_.size() == 1) fail("the text holds no statement");
    if (at_symbol(";")) fail("the text holds no statement");
    const Token& first = cur();
    if (first.is(Keyword::kSelect) || first.is(Keyword::kWith) || first.is_symbol("(")) {
      parse_query_expr();
    } else if (first.is(Keyword::kInsert) || first.is(Keyword::kCreate) ||
               first.is(Keyword::kMerge) || first.is(Keyword::kUpdate) ||
               first.is(Keyword::kDelete)) {
      ++pos_;
      scan_statement();
    } else {
      fail("not a query or a data-changing statement");
    }
    if (at_symbol(";")) {
      ++pos_;
      if (cur().kind != TokenKind::kEnd) fail("more than one statement");
    }
    if (cur().kind != TokenKind::kEnd) fail("unexpected text after the statement");

    Extraction out;
    out.tables = std::move(table_names_);
    for (auto& slot : slots_) {
      for (auto& join : slot) out.joins.push_back(std::move(join));
    }
    return out;
  }

 private:
  class DepthGuard {
   public:
    explicit DepthGuard(Extractor& e) : e_(e) {
      if (++e_.depth_ > kMaxParseDepth) e_.fail("nesting deeper than the parse limit");
    }
    ~DepthGuard() { --e_.depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

   private:
    Extractor& e_;
  };

  const Token& cur() const { return toks_[pos_]; }
  const Token& ahead(std::size_t k) const { return toks_[std::min(pos_ + k, toks_.size() - 1)]; }
  bool at(Keyword k) const { return cur().is(k); }
  bool at_symbol(std::string_view s) const { return cur().is_symbol(s); }

  [[noreturn]] void fail(const std::string& reason) const {
    throw SqlError{reason, cur().offset_in(sql_)};
  }

  void expect_symbol(std::string_view s) {
    if (!at_symbol(s)) fail("expected '" + std::string(s) + "'");
    ++pos_;
  }

  // Unbalanced parentheses make the text unreadable up front; afterwards every "(" knows its ")".
  void match_parentheses() {
    match_.assign(toks_.size(), 0);
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < toks_.size(); ++i) {
      if (toks_[i].is_symbol("(")) {
        open.push_back(i);
      } else if (toks_[i].is_symbol(")")) {
        if (open.empty()) throw SqlError{"unbalanced ')'", toks_[i].offset_in(sql_)};
        match_[open.back()] = i;
        match_[i] = open.back();
        open.pop_back();
      }
    }
    if (!open.empty()) throw SqlError{"unbalanced '('", toks_[open.back()].offset_in(sql_)};
  }

  // Data-changing statements: only the query blocks inside them are read, but a statement that
  // ends where more must follow is cut short.
  void scan_statement() {
    while (cur().kind != TokenKind::kEnd && !at_symbol(";")) {
      if (at(Keyword::kSelect) || (at(Keyword::kWith) && looks_like_cte())) {
        parse_query_expr();
      } else {
        ++pos_;
      }
    }
    if (cannot_end(pos_ - 1, false)) fail("the statement is cut short");
  }

  // At WITH: whether `name [(columns)] AS (` follows, rather than e.g. WITH TAG (...).
  bool looks_like_cte() const {
    std::size_t k = pos_ + 1;
    if (toks_[k].is(Keyword::kRecursive)) ++k;
    if (!toks_[k].is_name()) return false;
    ++k;
    if (toks_[k].is_symbol("(")) k = match_[k] + 1;
    return toks_[k].is(Keyword::kAs) && toks_[k + 1].is_symbol("(");
  }

  // [WITH ...] set terms joined by UNION / INTERSECT / EXCEPT / MINUS, then ORDER BY and the like.
  // CTEs it defines go out of scope at its end.
  void parse_query_expr() {
    DepthGuard guard(*this);
    const std::size_t cte_mark = ctes_.size();
    if (at(Keyword::kWith)) parse_with();
    parse_set_term();
    while (at(Keyword::kUnion) || at(Keyword::kIntersect) || at(Keyword::kExcept) ||
           at(Keyword::kMinus)) {
      ++pos_;
      if (at(Keyword::kAll) || at(Keyword::kDistinct)) ++pos_;
      parse_set_term();
    }
    parse_clauses(nullptr);
    while (ctes_.size() > cte_mark) {
      const Cte& last = ctes_.back();
      if (last.hides) {
        cte_scopes_[last.name] = *last.hides;
      } else {
        cte_scopes_.erase(last.name);
      }
      ctes_.pop_back();
    }
  }

  void parse_set_term() {
    if (at_symbol("(")) {
      ++pos_;
      parse_query_expr();
      expect_symbol(")");
    } else if (at(Keyword::kSelect)) {
      parse_select_block();
    } else if (at(Keyword::kValues)) {
      skip_values();
    } else {
      fail("expected SELECT");
    }
  }

  void parse_with() {
    ++pos_;
    if (at(Keyword::kRecursive)) ++pos_;
    while (true) {
      if (!cur().is_name()) fail("expected a CTE name");
      Cte cte{name_of(cur()), {}};
      ++pos_;
      if (at_symbol("(")) skip_parens();
      if (!at(Keyword::kAs)) fail("expected AS");
      ++pos_;
      expect_symbol("(");
      const std::size_t mark = reads_.size();
      const std::size_t slot_mark = slots_.size();
      // In scope within its own body: a recursive reference stands for what the body reads.
      const std::size_t index = ctes_.size();
      auto [scope, fresh] = cte_scopes_.try_emplace(cte.name, index);
      if (!fresh) {
        cte.hides = scope->second;
        scope->second = index;
      }
      ctes_.push_back(std::move(cte));
      parse_query_expr();
      expect_symbol(")");
      Cte& done = ctes_[index];
      done.tables = distinct_reads(mark);
      done.open = false;
      if (done.placeholder != 0) settle_self_reference(done, mark, slot_mark);
      if (!at_symbol(",")) break;
      ++pos_;
    }
  }

  void parse_select_block() {
    const std::size_t slot = slots_.size();
    slots_.emplace_back();
    ++pos_;
    if (at(Keyword::kAll) || at(Keyword::kDistinct)) ++pos_;
    if (at(Keyword::kTop)) {
      ++pos_;
      if (at_symbol("(")) {
        skip_parens();
      } else if (cur().kind == TokenKind::kNumber || cur().kind == TokenKind::kVariable) {
        ++pos_;
      } else {
        fail("expected a number after TOP");
      }
    }
    Block block;
    scan_clause(Stop::kSelectList, nullptr);
    if (at(Keyword::kFrom)) {
      ++pos_;
      parse_from(block);
    }
    parse_clauses(&block);
    resolve_joins(block, slots_[slot]);
  }

  // WHERE (only in a block), GROUP BY, HAVING, QUALIFY, ORDER BY, LIMIT, OFFSET, FETCH,
  // CONNECT BY, START WITH: each read as an expression.
  void parse_clauses(Block* block) {
    while (true) {
      if (block != nullptr && at(Keyword::kWhere) && !block->has_where) {
        ++pos_;
        block->has_where = true;
        block->where_begin = pos_;
        scan_clause(Stop::kClause, nullptr);
        block->where_end = pos_;
      } else if (((at(Keyword::kGroup) || at(Keyword::kOrder) || at(Keyword::kConnect)) &&
                  ahead(1).is(Keyword::kBy)) ||
                 (at(Keyword::kStart) && ahead(1).is(Keyword::kWith))) {
        pos_ += 2;
        scan_clause(Stop::kClause, nullptr);
      } else if (at(Keyword::kHaving) || at(Keyword::kQualify) || at(Keyword::kLimit) ||
                 at(Keyword::kOffset) || at(Keyword::kFetch)) {
        ++pos_;
        scan_clause(Stop::kClause, nullptr);
      } else {
        return;
      }
    }
  }

  void parse_from(Block& block) {
    parse_from_group(block, Entry::kFirst);
    while (at_symbol(",")) {
      ++pos_;
      parse_from_group(block, Entry::kComma);
    }
  }

  // A from-item and the joins that follow it.
  void parse_from_group(Block& block, Entry entry) {
    parse_from_item(block, entry);
    while (true) {
      const std::size_t start = pos_;
      bool natural = false;
      bool cross = false;
      bool asof = false;
      if (at(Keyword::kNatural)) {
        natural = true;
        ++pos_;
      }
      if (at(Keyword::kInner)) {
        ++pos_;
      } else if (at(Keyword::kLeft) || at(Keyword::kRight) || at(Keyword::kFull)) {
        ++pos_;
        if (at(Keyword::kOuter)) ++pos_;
      } else if (at(Keyword::kCross)) {
        cross = true;
        ++pos_;
      } else if (at(Keyword::kAsof)) {
        asof = true;
        ++pos_;
      }
      if (!at(Keyword::kJoin)) {
        if (pos_ != start) fail("expected JOIN");
        return;
      }
      PendingJoin join;
      join.keyword = pos_;
      ++pos_;
      join.right_begin = block.items.size();
      parse_from_item(block, cross ? Entry::kCross : Entry::kJoin);
      join.right_end = block.items.size();
      if (asof && at(Keyword::kMatchCondition)) {
        ++pos_;
        expect_symbol("(");
        scan_expr(Stop::kParen, &join.quals);
        expect_symbol(")");
      }
      if (at(Keyword::kOn)) {
        ++pos_;
        scan_clause(Stop::kJoinCondition, &join.quals);
      } else if (at(Keyword::kUsing)) {
        ++pos_;
        skip_parens();
        join.by_condition = false;
      }
      if (natural) join.by_condition = false;
      if (!cross) block.joins.push_back(std::move(join));
    }
  }

  void parse_from_item(Block& block, Entry entry) {
    FromItem item;
    item.entry = entry;
    std::vector<std::string> names;

    if (at_symbol("(")) {
      std::size_t k = pos_;
      while (toks_[k].is_symbol("(")) ++k;
      const Token& inner = toks_[k];
      if (inner.is(Keyword::kSelect) || inner.is(Keyword::kWith) || inner.is(Keyword::kValues)) {
        item.base = read_derived();
      } else {
        DepthGuard guard(*this);
        ++pos_;
        parse_from_group(block, entry);
        expect_symbol(")");
        return;
      }
    } else if (at(Keyword::kLateral)) {
      ++pos_;
      if (at_symbol("(")) {
        item.base = read_derived();
      } else {
        read_name_parts();
        if (!at_symbol("(")) fail("expected a table function after LATERAL");
        skip_parens();
      }
    } else if (at(Keyword::kTable) && ahead(1).is_symbol("(")) {
      if (ahead(2).is(Keyword::kIdentifier)) fail("IDENTIFIER(...) in a FROM clause");
      ++pos_;
      skip_parens();
    } else if (at(Keyword::kValues)) {
      skip_values();
    } else if (at(Keyword::kIdentifier) && ahead(1).is_symbol("(")) {
      fail("IDENTIFIER(...) in a FROM clause");
    } else if (cur().is_name()) {
      std::vector<std::string> parts = read_name_parts();
      if (at_symbol("(")) {
        skip_parens();
      } else {
        resolve_table(parts, item, names);
      }
    } else {
      fail("expected a table");
    }

    if (std::optional<std::string> alias = parse_item_modifiers()) names = {std::move(*alias)};
    const int index = static_cast<int>(block.items.size());
    block.items.push_back(std::move(item));
    for (auto& name : names) block.names.emplace(std::move(name), index);
  }

  // A parenthesised query as a from-item: the tables it reads.
  std::vector<int> read_derived() {
    const std::size_t mark = reads_.size();
    expect_symbol("(");
    parse_query_expr();
    expect_symbol(")");
    return distinct_reads(mark);
  }

  std::vector<std::string> read_name_parts() {
    std::vector<std::string> parts;
    while (true) {
      if (!cur().is_name()) fail("expected a name");
      parts.push_back(name_of(cur()));
      ++pos_;
      if (!(at_symbol(".") && ahead(1).is_name())) break;
      ++pos_;
    }
    return parts;
  }

  // A table or CTE reference: its base tables, and the qualifiers that name it when it has no
  // alias (the table name and its schema- and database-qualified forms).
  void resolve_table(const std::vector<std::string>& parts, FromItem& item,
                     std::vector<std::string>& names) {
    if (parts.size() > 3) fail("a table name with more than three parts");
    if (parts.size() == 1) {
      if (auto scope = cte_scopes_.find(parts[0]); scope != cte_scopes_.end()) {
        Cte& cte = ctes_[scope->second];
        if (cte.open) {
          if (cte.placeholder == 0) {
            placeholder_stamps_.push_back(0);
            cte.placeholder = -static_cast<int>(placeholder_stamps_.size());
          }
          item.base = {cte.placeholder};
          reads_.push_back(cte.placeholder);
          charge(2);
        } else {
          charge(2 * cte.tables.size());
          item.base = cte.tables;
          reads_.insert(reads_.end(), cte.tables.begin(), cte.tables.end());
        }
        names.push_back(parts[0]);
        return;
      }
    }
    std::array<const std::string*, 3> full{};
    std::size_t count = 0;
    if (parts.size() < 3 && !lower_db_.empty()) full[count++] = &lower_db_;
    if (parts.size() < 2 && !lower_schema_.empty()) full[count++] = &lower_schema_;
    for (const auto& p : parts) full[count++] = &p;
    names.reserve(count);
    std::string suffix;
    for (std::size_t i = count; i-- > 0;) {
      if (suffix.empty()) {
        suffix = *full[i];
      } else {
        suffix.insert(0, ".").insert(0, *full[i]);
      }
      names.push_back(suffix);
    }
    const int id = intern(names.back());
    charge(2);
    item.base = {id};
    reads_.push_back(id);
  }

  // Time travel, SAMPLE, PIVOT/UNPIVOT and the alias after a table; the last alias wins.
  std::optional<std::string> parse_item_modifiers() {
    std::optional<std::string> alias;
    bool alias_allowed = true;
    while (true) {
      if ((at(Keyword::kAt) || at(Keyword::kBefore) || at(Keyword::kChanges) ||
           at(Keyword::kEnd)) &&
          ahead(1).is_symbol("(")) {
        ++pos_;
        skip_parens();
      } else if (at(Keyword::kSample) || at(Keyword::kTablesample)) {
        ++pos_;
        if (cur().kind == TokenKind::kIdent && ahead(1).is_symbol("(")) ++pos_;
        skip_parens();
        if ((equals_word(cur().text, "REPEATABLE") || equals_word(cur().text, "SEED")) &&
            ahead(1).is_symbol("(")) {
          ++pos_;
          skip_parens();
        }
      } else if (at(Keyword::kPivot) || at(Keyword::kUnpivot)) {
        ++pos_;
        for (int i = 0; i < 2 && cur().kind == TokenKind::kIdent; ++i) ++pos_;
        skip_parens();
        alias_allowed = true;
      } else if (alias_allowed && (at(Keyword::kAs) || is_alias(cur()))) {
        if (at(Keyword::kAs)) {
          ++pos_;
          if (!cur().is_name()) fail("expected an alias");
        }
        alias = name_of(cur());
        ++pos_;
        if (at_symbol("(")) skip_parens();
        alias_allowed = false;
      } else {
        return alias;
      }
    }
  }

  static bool is_alias(const Token& t) {
    if (t.kind == TokenKind::kQuotedIdent) return true;
    if (t.kind != TokenKind::kIdent) return false;
    switch (t.keyword) {
      case Keyword::kNone:
      case Keyword::kAt:
      case Keyword::kBefore:
      case Keyword::kChanges:
      case Keyword::kIdentifier:
      case Keyword::kRecursive:
      case Keyword::kTop:
        return true;
      default:
        return false;
    }
  }

  void skip_values() {
    ++pos_;
    skip_parens();
    while (at_symbol(",") && ahead(1).is_symbol("(")) {
      ++pos_;
      skip_parens();
    }
  }

  void skip_parens() {
    expect_symbol("(");
    scan_expr(Stop::kParen, nullptr);
    expect_symbol(")");
  }

  // An expression that a clause keyword requires: it must not be empty or end where more must
  // follow (a trailing comma is allowed in the select list only).
  void scan_clause(Stop stop, std::vector<std::string>* quals) {
    const std::size_t begin = pos_;
    scan_expr(stop, quals);
    if (pos_ == begin) fail("a clause without its expression");
    if (cannot_end(pos_ - 1, stop == Stop::kSelectList)) fail("an expression cut short");
  }

  // Whether token `i` needs something after it: an operator, or a reserved word that starts or
  // continues a clause (not one used as a path segment or a cast type).
  bool cannot_end(std::size_t i, bool comma_allowed) const {
    const Token& t = toks_[i];
    if (t.kind == TokenKind::kSymbol) {
      switch (t.symbol) {
        case symbol_code(","):
          return !comma_allowed;
        case symbol_code("."):
        case symbol_code("="):
        case symbol_code("<"):
        case symbol_code(">"):
        case symbol_code("<="):
        case symbol_code(">="):
        case symbol_code("<>"):
        case symbol_code("!="):
        case symbol_code("+"):
        case symbol_code("-"):
        case symbol_code("/"):
        case symbol_code("%"):
        case symbol_code("||"):
        case symbol_code("::"):
        case symbol_code(":"):
        case symbol_code("=>"):
        case symbol_code("->"):
          return true;
        default:
          return false;
      }
    }
    if (t.kind != TokenKind::kIdent || i == 0) return false;
    const Token& prev = toks_[i - 1];
    if (prev.is_symbol(".") || prev.is_symbol(":") || prev.is_symbol("::")) return false;
    switch (t.keyword) {
      case Keyword::kAnd:
      case Keyword::kOr:
      case Keyword::kNot:
      case Keyword::kBetween:
      case Keyword::kCase:
      case Keyword::kWhen:
      case Keyword::kThen:
      case Keyword::kElse:
      case Keyword::kOn:
      case Keyword::kWhere:
      case Keyword::kFrom:
      case Keyword::kJoin:
      case Keyword::kSelect:
      case Keyword::kSet:
      case Keyword::kUsing:
      case Keyword::kAs:
      case Keyword::kInto:
      case Keyword::kBy:
      case Keyword::kHaving:
      case Keyword::kQualify:
      case Keyword::kUnion:
      case Keyword::kIntersect:
      case Keyword::kMinus:
      case Keyword::kWith:
        return true;
      default:
        return false;
    }
  }

  // Walks an expression up to a stop at depth 0, reading the subqueries inside it and, when
  // `quals` is given, collecting the qualifiers of its qualified columns (not those inside
  // subqueries, which belong to their own blocks).
  void scan_expr(Stop stop, std::vector<std::string>* quals) {
    int depth = 0;
    while (true) {
      const Token& t = cur();
      if (t.kind == TokenKind::kEnd) return;
      if (t.kind == TokenKind::kSymbol) {
        if (t.is_symbol(";")) {
          if (depth > 0) fail("';' inside parentheses");
          return;
        }
        if (t.is_symbol("(")) {
          ++depth;
          ++pos_;
          if (at(Keyword::kSelect) || (at(Keyword::kWith) && looks_like_cte())) {
            parse_query_expr();
            if (!at_symbol(")")) fail("expected ')' after a subquery");
          }
          continue;
        }
        if (t.is_symbol(")")) {
          if (depth == 0) return;
          --depth;
          ++pos_;
          continue;
        }
      }
      if (depth == 0 && stops(stop)) return;
      if (quals != nullptr && t.is_name() && !follows_path_or_cast()) {
        read_column(quals);
        continue;
      }
      ++pos_;
    }
  }

  bool follows_path_or_cast() const {
    if (pos_ == 0) return false;
    const Token& prev = toks_[pos_ - 1];
    return prev.is_symbol(".") || prev.is_symbol(":") || prev.is_symbol("::");
  }

  // At a name: reads the whole dotted chain; a chain of two or more parts not followed by "("
  // is a qualified column, whose qualifier is every part but the last.
  void read_column(std::vector<std::string>* quals) {
    const std::size_t first = pos_;
    ++pos_;
    while (at_symbol(".") && ahead(1).is_name()) pos_ += 2;
    const std::size_t parts = (pos_ - first + 1) / 2;
    if (parts < 2 || at_symbol("(")) return;
    quals->push_back(qualifier_text(first, pos_ - 2));
  }

  // The qualifier made of the name tokens first, first+2, ..., up to (excluding) `column`.
  std::string qualifier_text(std::size_t first, std::size_t column) const {
    std::string text;
    for (std::size_t i = first; i < column; i += 2) {
      if (!text.empty()) text += '.';
      text += name_of(toks_[i]);
    }
    return text;
  }

  bool stops(Stop stop) const {
    const Token& t = cur();
    if (stop == Stop::kParen) return false;
    if (stop == Stop::kJoinCondition && t.is_symbol(",")) return true;
    if (t.kind != TokenKind::kIdent) return false;
    switch (t.keyword) {
      case Keyword::kFrom:
        return stop == Stop::kSelectList && !after_is_distinct();
      case Keyword::kWhere:
      case Keyword::kHaving:
      case Keyword::kQualify:
      case Keyword::kLimit:
      case Keyword::kUnion:
      case Keyword::kIntersect:
      case Keyword::kExcept:
      case Keyword::kMinus:
        return true;
      case Keyword::kGroup:
      case Keyword::kOrder:
      case Keyword::kConnect:
        return ahead(1).is(Keyword::kBy);
      case Keyword::kStart:
        return ahead(1).is(Keyword::kWith);
      case Keyword::kOffset:
        return ahead(1).kind == TokenKind::kNumber || ahead(1).kind == TokenKind::kVariable ||
               ahead(1).is_symbol("?");
      case Keyword::kFetch:
        return equals_word(ahead(1).text, "FIRST") || equals_word(ahead(1).text, "NEXT");
      case Keyword::kJoin:
      case Keyword::kInner:
      case Keyword::kFull:
      case Keyword::kCross:
      case Keyword::kNatural:
      case Keyword::kAsof:
        return stop == Stop::kJoinCondition;
      case Keyword::kLeft:
      case Keyword::kRight:
        return stop == Stop::kJoinCondition && !ahead(1).is_symbol("(");
      default:
        return false;
    }
  }

  // `x IS [NOT] DISTINCT FROM y`: that FROM does not end a select list.
  bool after_is_distinct() const {
    return pos_ >= 2 && toks_[pos_ - 1].is(Keyword::kDistinct) &&
           (equals_word(toks_[pos_ - 2].text, "IS") || toks_[pos_ - 2].is(Keyword::kNot));
  }

  void resolve_joins(const Block& block, std::vector<TableJoin>& out) {
    std::vector<const PendingJoin*> joins;
    joins.reserve(block.joins.size());
    for (const auto& j : block.joins) joins.push_back(&j);
    std::stable_sort(joins.begin(), joins.end(), [](const PendingJoin* a, const PendingJoin* b) {
      return a->keyword < b->keyword;
    });

    std::vector<std::size_t> seen(block.items.size(), 0);
    std::size_t stamp = 0;
    for (const PendingJoin* j : joins) {
      ++stamp;
      TableJoin tj;
      for (std::size_t i = j->right_begin; i < j->right_end; ++i) append(tj.right, block, i);
      bool named = false;
      if (j->by_condition) {
        for (const auto& q : j->quals) {
          auto it = block.names.find(q);
          if (it == block.names.end()) continue;
          const auto index = static_cast<std::size_t>(it->second);
          if (index >= j->right_begin || seen[index] == stamp) continue;
          seen[index] = stamp;
          named = true;
          append(tj.left, block, index);
        }
      }
      if (!named) {
        for (std::size_t i = 0; i < j->right_begin; ++i) append(tj.left, block, i);
      }
      list(tj, out);
    }

    if (!block.has_where) return;
    for (auto [begin, end] : conjuncts(block.where_begin, block.where_end)) {
      std::string left_qual;
      std::string right_qual;
      if (!column_equality(begin, end, left_qual, right_qual)) continue;
      auto a = block.names.find(left_qual);
      auto b = block.names.find(right_qual);
      if (a == block.names.end() || b == block.names.end() || a->second == b->second) continue;
      const auto first = static_cast<std::size_t>(std::min(a->second, b->second));
      const auto later = static_cast<std::size_t>(std::max(a->second, b->second));
      const Entry entry = block.items[later].entry;
      if (entry != Entry::kComma && entry != Entry::kCross) continue;
      TableJoin tj;
      append(tj.left, block, first);
      append(tj.right, block, later);
      list(tj, out);
    }
  }

  void list(TableJoin& join, std::vector<TableJoin>& out) {
    listed_ += join.left.size() + join.right.size();
    if (listed_ > kMaxListedTables) fail("the joins name too many tables");
    out.push_back(std::move(join));
  }

  static void append(std::vector<int>& side, const Block& block, std::size_t item) {
    const auto& base = block.items[item].base;
    side.insert(side.end(), base.begin(), base.end());
  }

  // The top-level AND conjuncts of tokens [begin, end), in order; a conjunct wrapped in
  // parentheses is opened and split again.
  std::vector<std::pair<std::size_t, std::size_t>> conjuncts(std::size_t begin,
                                                             std::size_t end) const {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    std::vector<std::pair<std::size_t, std::size_t>> work{{begin, end}};
    std::vector<std::pair<std::size_t, std::size_t>> parts;
    while (!work.empty()) {
      auto [s, e] = work.back();
      work.pop_back();
      while (e - s >= 2 && toks_[s].is_symbol("(") && match_[s] == e - 1) {
        ++s;
        --e;
      }
      parts.clear();
      std::size_t part_start = s;
      int case_depth = 0;
      bool in_between = false;
      for (std::size_t i = s; i < e;) {
        const Token& t = toks_[i];
        if (t.is_symbol("(")) {
          i = match_[i] + 1;
          continue;
        }
        if (t.is(Keyword::kCase)) {
          ++case_depth;
        } else if (t.is(Keyword::kEnd) && case_depth > 0) {
          --case_depth;
        } else if (case_depth == 0 && t.is(Keyword::kBetween)) {
          in_between = true;
        } else if (case_depth == 0 && t.is(Keyword::kAnd)) {
          if (in_between) {
            in_between = false;
          } else {
            parts.emplace_back(part_start, i);
            part_start = i + 1;
          }
        }
        ++i;
      }
      parts.emplace_back(part_start, e);
      if (parts.size() == 1) {
        out.push_back(parts.front());
      } else {
        work.insert(work.end(), parts.rbegin(), parts.rend());
      }
    }
    return out;
  }

  // Whether tokens [begin, end) are exactly `x.c1 = y.c2` (each side a qualified column,
  // optionally with a variant path and casts); gives the two qualifiers.
  bool column_equality(std::size_t begin, std::size_t end, std::string& left,
                       std::string& right) const {
    std::size_t i = begin;
    if (!qualified_operand(i, end, left)) return false;
    if (i >= end || !toks_[i].is_symbol("=")) return false;
    ++i;
    return qualified_operand(i, end, right) && i == end;
  }

  bool qualified_operand(std::size_t& i, std::size_t end, std::string& qual) const {
    const std::size_t first = i;
    if (i >= end || !toks_[i].is_name()) return false;
    ++i;
    while (i + 1 < end && toks_[i].is_symbol(".") && toks_[i + 1].is_name()) i += 2;
    if ((i - first + 1) / 2 < 2) return false;
    if (i < end && toks_[i].is_symbol("(")) return false;
    qual = qualifier_text(first, i - 1);
    bool in_path = false;
    while (i < end) {
      const Token& t = toks_[i];
      if (t.is_symbol(":") || (in_path && t.is_symbol("."))) {
        if (i + 1 >= end) return false;
        const Token& seg = toks_[i + 1];
        if (!seg.is_name() && seg.kind != TokenKind::kNumber) return false;
        in_path = true;
        i += 2;
      } else if (t.is_symbol("[")) {
        int depth = 0;
        for (; i < end; ++i) {
          if (toks_[i].is_symbol("[")) ++depth;
          if (toks_[i].is_symbol("]") && --depth == 0) break;
        }
        if (i >= end) return false;
        ++i;
      } else {
        break;
      }
    }
    while (i < end && toks_[i].is_symbol("::")) {
      if (i + 1 >= end || toks_[i + 1].kind != TokenKind::kIdent) return false;
      i += 2;
      if (i < end && toks_[i].is_symbol("(")) i = match_[i] + 1;
    }
    return true;
  }

  int intern(const std::string& name) {
    if (auto it = table_ids_.find(name); it != table_ids_.end()) return it->second;
    const int id = static_cast<int>(table_names_.size());
    table_ids_.emplace(name, id);
    table_names_.push_back(name);
    stamps_.push_back(0);
    return id;
  }

  // The tables read since `mark`, each once, in first-seen order.
  // Counts table ids held for CTEs, from-items and the read log. CTE chains and repeated
  // references can make these grow with the square of the text's length; past the budget the
  // text is refused rather than exhausting memory.
  void charge(std::size_t entries) {
    held_ += entries;
    if (held_ > kMaxHeldTables) fail("too many table references to follow");
  }

  std::vector<int> distinct_reads(std::size_t mark) {
    ++stamp_;
    std::vector<int> out;
    for (std::size_t i = mark; i < reads_.size(); ++i) {
      const int id = reads_[i];
      std::uint64_t& seen = id >= 0 ? stamps_[static_cast<std::size_t>(id)]
                                    : placeholder_stamps_[static_cast<std::size_t>(-id - 1)];
      if (seen != stamp_) {
        seen = stamp_;
        out.push_back(id);
      }
    }
    charge(out.size());
    return out;
  }

  // After the body of a CTE that refers to itself: its own placeholder leaves its table list and
  // the read log (the tables it stands for were read there already), and every join listed
  // since the body began gets the CTE's tables in its place.
  void settle_self_reference(Cte& cte, std::size_t mark, std::size_t slot_mark) {
    const int placeholder = cte.placeholder;
    std::erase(cte.tables, placeholder);
    reads_.erase(
        std::remove(reads_.begin() + static_cast<std::ptrdiff_t>(mark), reads_.end(), placeholder),
        reads_.end());
    std::vector<int> expanded;
    for (std::size_t s = slot_mark; s < slots_.size(); ++s) {
      for (TableJoin& join : slots_[s]) {
        for (std::vector<int>* side : {&join.left, &join.right}) {
          if (std::find(side->begin(), side->end(), placeholder) == side->end()) continue;
          expanded.clear();
          for (int id : *side) {
            if (id == placeholder) {
              expanded.insert(expanded.end(), cte.tables.begin(), cte.tables.end());
              listed_ += cte.tables.size();
              listed_ -= 1;
            } else {
              expanded.push_back(id);
            }
          }
          if (listed_ > kMaxListedTables) fail("the joins name too many tables");
          charge(expanded.size());
          side->swap(expanded);
        }
      }
    }
  }

  std::string_view sql_;
  std::vector<Token> toks_;
  std::vector<std::size_t> match_;
  NameDefaults defaults_;
  std::string lower_db_ = lowered(defaults_.db);
  std::string lower_schema_ = lowered(defaults_.schema);
  std::size_t pos_ = 0;
  int depth_ = 0;

  std::vector<std::vector<TableJoin>> slots_;  // joins per SELECT block, by SELECT keyword order
  std::vector<Cte> ctes_;                      // CTEs in scope, innermost last
  // CTE name -> index into ctes_ of the innermost CTE of that name in scope.
  std::unordered_map<std::string, std::size_t> cte_scopes_;
  std::vector<std::uint64_t> placeholder_stamps_;  // distinct_reads stamps of placeholder ids
  std::vector<int> reads_;                         // every table read so far, in text order
  std::unordered_map<std::string, int> table_ids_;
  std::vector<std::string> table_names_;
  std::vector<std::uint64_t> stamps_;
  std::uint64_t stamp_ = 0;
  std::size_t held_ = 0;
  std::size_t listed_ = 0;

  static std::string lowered(const std::optional<std::string>& text) {
    return ascii_lower(text.value_or(""));
  }
};

}  // namespace

Extraction extract_joins(std::string_view sql, const NameDefaults& defaults) {
  Extractor extractor(sql, defaults);
  return extractor.run();
}

}  // namespace qsa::sql_lineage
