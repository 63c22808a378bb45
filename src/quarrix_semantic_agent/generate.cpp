/*
 * Loads the generator's process-wide state once and serves it to the accessors, which throw until
 * the load has finished. The load runs its steps under a mutex and publishes the finished state
 * through an atomic pointer, so a reader sees either nothing or a complete state. It also finds
 * and reads the query document, gives JoinedTables equality and hashing that ignore member order,
 * and validates the LLM's JSON answer into a JoinRelationship.
 */
#include "quarrix_semantic_agent/generate.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <mutex>
#include <system_error>

#include "common/errors.h"
#include "common/log.h"
#include "llm/completion.h"
#include "mlflow/tracing.h"
#include "quarrix_semantic_agent/traced_completion.h"
#include "sql_lineage/sql_lineage.h"
#include "tokenizer/encodings.h"
#include "tokenizer/token_count.h"

namespace quarrix_semantic_agent {

using qsa::quarrix::DatasetUrn;

const qsa::llm::ChatMessage SYSTEM_MESSAGE{
    "system",
    "You are an assistant that's an expert in data modeling and SQL, and are working to "
    "understand a customer environment."};

const std::string_view PRIMARY_KEY_PROMPT =
    "Given the following information about a logical table, determine the primary key "
    "column(s).\n"
    "There will typically be one primary key column, but there may be multiple if the table has "
    "a composite primary key. There will always be at least one primary key column.\n"
    "Columns that are foreign keys to other tables are usually not part of the primary key. In "
    "other words, we're looking for the columns that uniquely identify each row in the table - "
    "the grain of the table.\n"
    "The primary key column name(s) must be valid column names in the logical table.\n"
    "\n"
    "This information will be used to ensure that the table is used correctly in SQL queries.\n"
    "\n"
    "<logical_table>\n"
    "{logical_table}\n"
    "</logical_table>\n"
    "\n"
    "When unsure, pick the most likely candidates. Respond with only the column names, and no "
    "other text.\n";

const std::string_view RELATIONSHIP_PROMPT =
    "Given the following two tables, your goal is to understand the data modeling relationship "
    "between them.\n"
    "You'll be given a number of example SQL statements that join the two tables.\n"
    "\n"
    "The extracted relationship information will serve as documentation for how other users "
    "should join the two tables.\n"
    "\n"
    "The left and right table names should correspond to table names in the logical_tables "
    "section.\n"
    "The left/right columns should also reference column names in the respective logical "
    "tables.\n"
    "For many-to-one relationships, the left table should be the many side of the relationship. "
    "For one-to-one relationships, the left table should be the first table listed.\n"
    "Be sure to include any additional usage notes in the description.\n"
    "\n"
    "<logical_tables>\n"
    "{tables}\n"
    "</logical_tables>\n"
    "\n"
    "<example_sqls>\n"
    "{example_sqls}\n"
    "</example_sqls>\n"
    "\n";

namespace {

// The models and encoding pointers refer to objects returned by reference from their libraries.
// The state does not own them and never frees them.
struct ModuleState {
  const qsa::quarrix::Models* models = nullptr;
  qsa::llm::CompletionFn completion;
  std::string list_queries_gql;
  const qsa::tokenizer::Encoding* token_encoding = nullptr;
};

// A function-local static is constructed on first use, so the mutex exists before any load call,
// whatever the static initialisation order.
std::mutex& load_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Written once under load_mutex(), read-only afterwards; atomic so that a reader on another
// thread sees either nothing or the whole state.
std::atomic<const ModuleState*> loaded_state{nullptr};

// Every accessor goes through here, so reading before the load throws RuntimeError instead of
// dereferencing a null pointer.
const ModuleState& state() {
  const ModuleState* loaded = loaded_state.load(std::memory_order_acquire);
  if (loaded == nullptr) {
    throw qsa::RuntimeError(
        "the generator module is not loaded: call load_generate_module() at start-up");
  }
  return *loaded;
}

// Reads the Linux link /proc/self/exe. When it fails, the empty path it returns makes
// query_document_path skip the executable directory and use the data directory.
std::filesystem::path executable_dir() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

}  // namespace

std::filesystem::path query_document_path(const std::filesystem::path& executable_dir,
                                          const std::filesystem::path& data_dir) {
  // The error_code overload of is_regular_file does not throw. A missing entry, a directory or an
  // unreadable path named list_queries.gql beside the executable all fall through to the data
  // directory. For example, with /opt/bin holding no such file, the result is
  // QSA_DATA_DIR/list_queries.gql.
  if (!executable_dir.empty()) {
    std::error_code ec;
    std::filesystem::path beside = executable_dir / kListQueriesFile;
    if (std::filesystem::is_regular_file(beside, ec)) return beside;
  }
  return data_dir / kListQueriesFile;
}

std::string read_query_document(const std::filesystem::path& path) {
  // Read through the file descriptor so that every failure is the file system's own: a
  // directory opens like a file but fails to read (EISDIR) instead of reading as empty.
  auto fail = [&path](int error) {
    throw std::filesystem::filesystem_error("cannot read the query document", path,
                                            std::error_code(error, std::generic_category()));
  };
  // O_CLOEXEC keeps the descriptor from passing to any program started through exec.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(errno);
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal has transferred nothing, so it is simply retried.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // errno is saved before close, because close may overwrite it.
      int error = errno;
      ::close(fd);
      fail(error);
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

void load_generate_module() {
  std::lock_guard lock(load_mutex());
  // Checked again under the lock, so concurrent first calls run the steps only once.
  if (loaded_state.load(std::memory_order_acquire) != nullptr) return;
  auto loading = std::make_unique<ModuleState>();
  // The open classes must be there in every case; load_models() then prefers the cloud
  // edition's and falls back silently only when that edition cannot be found.
  loading->models = &qsa::quarrix::open_models();
  loading->models = &qsa::quarrix::load_models();
  // Only error-level messages and above from the SQL lineage parser are logged.
  qsa::log::named(qsa::sql_lineage::kLoggerName)->set_level(spdlog::level::err);
  qsa::mlflow::set_experiment(kExperimentName);
  loading->completion = traced_llm(qsa::llm::completion);
  loading->list_queries_gql =
      read_query_document(query_document_path(executable_dir(), QSA_DATA_DIR));
  loading->token_encoding = &qsa::tokenizer::encoding_for_model(kLlmModel);
  // The state is published only after every step has succeeded. If a step throws, the unique_ptr
  // frees the partial state and loaded_state stays null, so a later call runs all steps again.
  // Once stored, the state stays for the rest of the process.
  loaded_state.store(loading.release(), std::memory_order_release);
}

const qsa::quarrix::Models& models() { return *state().models; }

const qsa::llm::CompletionFn& completion() { return state().completion; }

const std::string& _list_queries_gql() { return state().list_queries_gql; }

const qsa::tokenizer::Encoding& _token_encoding() { return *state().token_encoding; }

std::size_t _token_count(std::string_view text) {
  // The memo counts with the encoding that the load prepared; before the load there is none.
  static_cast<void>(state());
  return qsa::tokenizer::_token_count(text);
}

// Duplicates are dropped with a linear search over members_. sorted_ keeps the members' text forms
// in order, so {A, B, A} and {B, A} both give sorted_ ["A", "B"] and compare equal.
JoinedTables::JoinedTables(const std::vector<DatasetUrn>& urns) {
  for (const DatasetUrn& urn : urns) {
    if (!contains(urn)) {
      members_.push_back(urn);
      sorted_.push_back(urn.to_string());
    }
  }
  std::sort(sorted_.begin(), sorted_.end());
}

bool JoinedTables::contains(const DatasetUrn& urn) const {
  return std::find(members_.begin(), members_.end(), urn) != members_.end();
}

std::string JoinedTables::to_string() const {
  std::string text = "{";
  for (std::size_t i = 0; i < members_.size(); ++i) {
    if (i > 0) text += ", ";
    text += members_[i].to_string();
  }
  return text + "}";
}

// Starts from the member count and folds in each sorted text's hash with shift-and-xor mixing.
// Because it reads only sorted_, it is order-independent like operator==, so equal groups always
// hash alike.
std::size_t JoinedTables::hash() const {
  std::size_t seed = sorted_.size();
  for (const std::string& text : sorted_) {
    seed ^= std::hash<std::string>{}(text) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  }
  return seed;
}

namespace {

// Matches the JSON text against each option's to_string. A value that is not a string, including
// null, yields nothing.
template <typename Enum>
std::optional<Enum> enum_from(const nlohmann::json& value, std::initializer_list<Enum> options) {
  if (!value.is_string()) return std::nullopt;
  for (Enum option : options) {
    if (value.get<std::string>() == to_string(option)) return option;
  }
  return std::nullopt;
}

}  // namespace

// Collects every field's error before throwing, instead of stopping at the first. For example, a
// missing description plus a join_type of "outer" throws "2 validation errors for
// JoinRelationship", then "description: field required" and "join_type: expected one of
// 'left_outer', 'inner'", each on its own indented line.
JoinRelationship JoinRelationship::from_json(const nlohmann::json& answer) {
  std::vector<std::string> errors;
  JoinRelationship result;
  if (!answer.is_object()) {
    throw qsa::ValidationError("1 validation error for JoinRelationship\n  : expected a mapping");
  }
  auto text = [&](const char* key, std::string& out) {
    auto it = answer.find(key);
    // For the text fields a null counts as absent. For the two enum fields only absence gives
    // "field required"; a null falls through to the "expected one of" error.
    if (it == answer.end() || it->is_null()) {
      errors.push_back(std::string(key) + ": field required");
    } else if (!it->is_string()) {
      errors.push_back(std::string(key) + ": expected text");
    } else {
      out = it->get<std::string>();
    }
  };
  text("description", result.description);
  if (auto it = answer.find("relationship_type"); it == answer.end()) {
    errors.push_back("relationship_type: field required");
  } else if (auto v = enum_from(*it, {RelationshipType::kManyToOne, RelationshipType::kOneToOne})) {
    result.relationship_type = *v;
  } else {
    errors.push_back("relationship_type: expected one of 'many_to_one', 'one_to_one'");
  }
  if (auto it = answer.find("join_type"); it == answer.end()) {
    errors.push_back("join_type: field required");
  } else if (auto v = enum_from(*it, {JoinType::kLeftOuter, JoinType::kInner})) {
    result.join_type = *v;
  } else {
    errors.push_back("join_type: expected one of 'left_outer', 'inner'");
  }
  text("left_table", result.left_table);
  text("right_table", result.right_table);
  if (auto it = answer.find("relationship_columns"); it == answer.end() || it->is_null()) {
    errors.push_back("relationship_columns: field required");
  } else if (!it->is_array()) {
    errors.push_back("relationship_columns: expected a list");
  } else {
    for (std::size_t i = 0; i < it->size(); ++i) {
      // Each element is validated on its own, and a failure is recorded with its index, as in
      // "relationship_columns.2: …". The dump and parse step turns the plain json element into an
      // ordered_json for PlainValue::from_json.
      try {
        result.relationship_columns.push_back(RelationshipColumn::from_plain(
            PlainValue::from_json(nlohmann::ordered_json::parse((*it)[i].dump()))));
      } catch (const qsa::ValidationError& error) {
        errors.push_back("relationship_columns." + std::to_string(i) + ": " + error.what());
      }
    }
  }
  // The plural "s" is added only when there is more than one error, so a single failure reads "1
  // validation error for JoinRelationship".
  if (!errors.empty()) {
    std::string message = std::to_string(errors.size()) + " validation error" +
                          (errors.size() == 1 ? "" : "s") + " for JoinRelationship";
    for (const std::string& error : errors) message += "\n  " + error;
    throw qsa::ValidationError(message);
  }
  return result;
}

}  // namespace quarrix_semantic_agent
