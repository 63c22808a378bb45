/*
 * Exercises run_cortex_analyst and the server lifespan against the warehouse fixture. SetUp
 * creates a three-row orders table, points CORTEX_HARDCODED_MODEL_FILE at a fixture model,
 * installs a ContextScope, enters _app_lifespan and stores the lifespan's value in a request
 * context. TearDown undoes these steps in reverse order and restores the saved setting. Each test
 * queues canned analyst replies with push_cortex_reply, then checks the assembled text, SQL and
 * rows, the per-call model files in the lifespan's temporary directory, candidate URN validation,
 * and the order in which the lifespan's connection and directory are released when something
 * fails.
 */
#include "quarrix_semantic_agent/cortex_analyst_mcp.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <thread>

#include "common/errors.h"
#include "common/log.h"
#include "support/scoped_env.h"
#include "support/test_support.h"
#include "support/warehouse_fixture.h"

namespace {

// Settings of a metadata client whose server nobody listens on.
qsa::quarrix::ClientSettings unreachable_catalogue() {
  qsa::quarrix::ClientSettings settings;
  settings.server_url = "http://127.0.0.1:9";
  return settings;
}

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;
using qsa::snowflake::test::WarehouseTest;
using quarrix_semantic_agent::_app_lifespan;
using quarrix_semantic_agent::_execute_sql;
using quarrix_semantic_agent::AppContext;
using quarrix_semantic_agent::Context;
using quarrix_semantic_agent::CORTEX_HARDCODED_MODEL_FILE;
using quarrix_semantic_agent::run_cortex_analyst;
using quarrix_semantic_agent::SemanticModel;
using quarrix_semantic_agent::SnowflakeProvisioningConfig;
using quarrix_semantic_agent::with_context;
using ::testing::HasSubstr;
using ::testing::Not;

// QSA_TEST_DATA_DIR expands to a string literal, which is joined with the relative path at compile
// time.
const std::string kModelFile = QSA_TEST_DATA_DIR "/quarrix_semantic_agent/orders_model.yaml";

using qsa::testing::read_file;

// The message of what `call` throws, or "" when it throws nothing.
template <typename F>
std::string failure_of(F&& call) {
  // Only std::exception and its subclasses are caught, so any other thrown type still escapes and
  // fails the test.
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Wraps the content array in the message envelope that a reply is parsed from; the role value is
// not read by the tests.
std::string cortex_reply(const json& content) {
  return json{{"message", {{"role", "analyst"}, {"content", content}}}}.dump();
}

// A server run's lifespan over the warehouse stand-in, with the run context installed, and a
// request context carrying its value.
class QuestionTool : public WarehouseTest {
 protected:
  void SetUp() override {
    WarehouseTest::SetUp();
    // Assigning through a base reference copies only the connection fields of the fixture's
    // settings, leaving the provisioning-only fields at their defaults.
    static_cast<qsa::snowflake::SnowflakeConnectionConfig&>(config_) = config();
    // The rows total 12.5 + 30.25 = 42.75 for north and 7 for south, the figures that
    // AssemblesTextSqlAndRows expects.
    warehouse_->execute("CREATE TABLE orders (id NUMBER(10,0), region TEXT, amount NUMBER(10,2))");
    warehouse_->execute(
        "INSERT INTO orders VALUES (1, 'north', 12.5), (2, 'south', 7), (3, 'north', 30.25)");
    // The value is saved as an optional because the setting itself can be nullopt, as
    // ValidCandidatesReachTheGenerator sets it.
    saved_setting_ = CORTEX_HARDCODED_MODEL_FILE;
    CORTEX_HARDCODED_MODEL_FILE = kModelFile;
    // The scope must be installed before _app_lifespan runs, because the lifespan reads the run
    // context and throws LookupError without one.
    scope_ = std::make_unique<quarrix_semantic_agent::ContextScope>(context_);
    lifespan_ = _app_lifespan(server_);
    ctx_.request_context.request_id = 1;
    // run_cortex_analyst reaches the AppContext through this std::any, so the field must hold the
    // lifespan's own value.
    ctx_.request_context.lifespan_context = lifespan_->value();
  }
  void TearDown() override {
    // Some tests exit and reset lifespan_ themselves; the null check keeps it from being exited a
    // second time.
    if (lifespan_) lifespan_->exit(nullptr);
    // The scope is dropped after the lifespan, reversing SetUp, so the lifespan exits while the
    // run context is still installed.
    scope_.reset();
    CORTEX_HARDCODED_MODEL_FILE = saved_setting_;
    WarehouseTest::TearDown();
  }

  const AppContext& app() const {
    // any_cast to a reference throws std::bad_any_cast when the stored value has another type.
    return std::any_cast<const AppContext&>(ctx_.request_context.lifespan_context);
  }
  std::vector<fs::path> model_files() const {
    std::vector<fs::path> files;
    // Directory iteration order is unspecified, so callers check only the count and the contents,
    // never the position of a file.
    for (const auto& entry : fs::directory_iterator(app().temp_dir)) files.push_back(entry.path());
    return files;
  }
  json ask(const std::string& query = "How much per region?",
           const std::vector<std::string>& candidates = {}) {
    // The dump-and-parse round trip turns the ordered_json result into json, whose equality
    // ignores key order.
    return json::parse(run_cortex_analyst(query, candidates, ctx_).dump());
  }

  qsa::quarrix::QuarrixClient client_{unreachable_catalogue()};
  SnowflakeProvisioningConfig config_;
  Context context_{client_, config_};
  qsa::mcp::Server server_{"cortex_agent"};
  std::unique_ptr<quarrix_semantic_agent::ContextScope> scope_;
  std::unique_ptr<qsa::mcp::LifespanScope> lifespan_;
  qsa::mcp::Context ctx_;
  std::optional<std::string> saved_setting_;
};

TEST_F(QuestionTool, TheLifespanOpensOneConnectionAndDirectoryAndReleasesThemInOrder) {
  // The single open session is the lifespan's connection; it must fall to zero once the lifespan
  // exits.
  EXPECT_EQ(warehouse_->open_sessions(), 1);
  EXPECT_EQ(&app().config_context, &context_);
  EXPECT_TRUE(fs::is_directory(app().temp_dir));
  EXPECT_EQ(app().temp_dir.parent_path(), fs::temp_directory_path());
  EXPECT_THAT(app().temp_dir.filename().string(), ::testing::StartsWith("quarrix_semantic_agent"));
  // A name longer than the prefix shows that a suffix follows it, so each run gets its own
  // directory.
  EXPECT_GT(app().temp_dir.filename().string().size(),
            std::string("quarrix_semantic_agent").size());
  // One call is made first so that the directory holds a file when it is removed, which shows the
  // removal also deletes what is inside.
  warehouse_->push_cortex_reply({200, cortex_reply({{{"type", "text"}, {"text", "hi"}}})});
  ask();
  fs::path dir = app().temp_dir;
  ASSERT_EQ(model_files().size(), 1u);
  // exit performs the release; reset then destroys the already-exited scope object.
  lifespan_->exit(nullptr);
  lifespan_.reset();
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_EQ(warehouse_->open_sessions(), 0);
}

TEST_F(QuestionTool, TheConnectionIsClosedEvenWhenTheDirectoryCannotBeRemoved) {
  // The directory's parent is replaced by a file, so its path cannot be removed, by root too.
  lifespan_->exit(nullptr);
  lifespan_.reset();
  const qsa::testing::TempDir scratch;
  const fs::path parent = scratch / "parent";
  const fs::path moved = scratch / "parent_moved";
  fs::create_directory(parent);
  std::unique_ptr<qsa::mcp::LifespanScope> lifespan;
  {
    // TMPDIR is changed only while the lifespan is entered, so its directory is created under
    // parent and nothing else is affected.
    qsa::testing::ScopedEnv tmpdir("TMPDIR", parent.string());
    lifespan = _app_lifespan(server_);
  }
  const fs::path dir = std::any_cast<const AppContext&>(lifespan->value()).temp_dir;
  ASSERT_EQ(dir.parent_path(), parent);
  EXPECT_EQ(warehouse_->open_sessions(), 1);
  // After the rename the directory lives under moved, and parent becomes a regular file, so
  // removing the recorded path fails with not_a_directory.
  fs::rename(parent, moved);
  std::ofstream(parent) << "not a directory";

  // Directory removal fails here, yet the session count after the reset must still reach zero.
  if (auto e = THROWN(lifespan->exit(nullptr), fs::filesystem_error)) {
    EXPECT_EQ(e->code(), std::errc::not_a_directory) << e->what();
    EXPECT_EQ(e->path1(), dir);
  }
  lifespan.reset();
  EXPECT_EQ(warehouse_->open_sessions(), 0);
  // The directory is still intact in its new place, so the failed removal deleted nothing.
  EXPECT_TRUE(fs::is_directory(moved / dir.filename()));
}

TEST_F(QuestionTool, WithoutARunContextTheLifespanFailsBeforeOpeningAnything) {
  lifespan_->exit(nullptr);
  lifespan_.reset();
  scope_.reset();
  // Comparing the login count before and after shows the lookup failure happens before any login
  // request is made.
  int logins = warehouse_->count("/session/v1/login-request");
  EXPECT_THROW(_app_lifespan(server_), qsa::LookupError);
  EXPECT_EQ(warehouse_->count("/session/v1/login-request"), logins);
}

TEST_F(QuestionTool, AFailedDirectoryClosesTheNewConnectionFirst) {
  const char* saved = getenv("TMPDIR");
  // The path does not exist, so creating the temporary directory fails, and the count below shows
  // the new connection was closed again.
  setenv("TMPDIR", "/nonexistent-qsa-dir", 1);
  EXPECT_THROW(_app_lifespan(server_), fs::filesystem_error);
  // Puts back the earlier TMPDIR, or removes the variable if it was unset before.
  saved ? setenv("TMPDIR", saved, 1) : unsetenv("TMPDIR");
  EXPECT_EQ(warehouse_->open_sessions(), 1);  // only this fixture's own
}

TEST_F(QuestionTool, AssemblesTextSqlAndRows) {
  // The reply mixes two text blocks, a suggestions block and one SQL block. Texts are joined in
  // order ("Totals " + "per region."), the suggestions do not appear in the result, and the
  // statement runs on the warehouse.
  warehouse_->push_cortex_reply(
      {200, cortex_reply({{{"type", "text"}, {"text", "Totals "}},
                          {{"type", "suggestions"}, {"suggestions", {"What about east?"}}},
                          {{"type", "sql"},
                           {"statement",
                            "SELECT region AS REGION, SUM(amount) AS TOTAL FROM orders GROUP BY "
                            "region ORDER BY region"}},
                          {{"type", "text"}, {"text", "per region."}}})});
  ordered_json result = run_cortex_analyst("How much per region?", {}, ctx_);
  // Comparing the dumped text checks the key order text, sql, results and the SELECT column order.
  // South's 7 comes back as 7.0 from a NUMBER(10,2) column.
  EXPECT_EQ(result.dump(),
            R"({"text":"Totals per region.","sql":"SELECT region AS REGION, SUM(amount) AS TOTAL )"
            R"(FROM orders GROUP BY region ORDER BY region","results":[{"REGION":"north","TOTAL":)"
            R"(42.75},{"REGION":"south","TOTAL":7.0}]})");
}

TEST_F(QuestionTool, AnswersWithoutARunnableStatement) {
  // sql is null when there is no SQL block. results stays null both then and for an empty
  // statement, which is never run; an empty result set gives an empty array.
  struct Case {
    std::string name;
    json content;
    json expected;
  } cases[] = {
      {"no SQL",
       {{{"type", "text"}, {"text", "Cannot answer."}}},
       {{"text", "Cannot answer."}, {"sql", nullptr}, {"results", nullptr}}},
      {"empty content", json::array(), {{"text", ""}, {"sql", nullptr}, {"results", nullptr}}},
      {"empty statement",
       {{{"type", "sql"}, {"statement", ""}}},
       {{"text", ""}, {"sql", ""}, {"results", nullptr}}},
      {"no rows",
       {{{"type", "sql"}, {"statement", "SELECT id FROM orders WHERE id > 99"}}},
       {{"text", ""}, {"sql", "SELECT id FROM orders WHERE id > 99"}, {"results", json::array()}}},
  };
  for (const auto& c : cases) {
    auto statements = warehouse_->statements().size();
    warehouse_->push_cortex_reply({200, cortex_reply(c.content)});
    EXPECT_EQ(ask(), c.expected) << c.name;
    // A null results value must leave the statement count unchanged, meaning nothing was sent to
    // the warehouse.
    if (c.expected["results"].is_null()) {
      EXPECT_EQ(warehouse_->statements().size(), statements) << c.name;
    }
  }
}

TEST_F(QuestionTool, TwoStatementsFailEvenWhenEqual) {
  json sql = {{"type", "sql"}, {"statement", "SELECT 1"}};
  warehouse_->push_cortex_reply({200, cortex_reply({sql, sql})});
  // Two identical SQL blocks still fail, so the check counts blocks, not distinct statements.
  EXPECT_THROW_MSG(ask(), qsa::AssertionFailure, "Multiple SQL queries generated");
}

TEST_F(QuestionTool, TheFixedModelIsReadAtEveryCallAndCandidatesAreIgnored) {
  // The copy sits beside the temporary directory rather than inside it, so model_files does not
  // count it, and its name is unique to this run.
  fs::path copy = app().temp_dir.parent_path() / (app().temp_dir.filename().string() + ".yaml");
  fs::copy_file(kModelFile, copy);
  CORTEX_HARDCODED_MODEL_FILE = copy.string();
  std::vector<std::vector<std::string>> candidates = {
      {}, {"a", "b", "c", "d", "e", "f"}, {"not a urn"}};
  for (const auto& c : candidates) {
    warehouse_->push_cortex_reply({200, cortex_reply(json::array())});
    qsa::log::Capture log;
    // An empty list, more than four entries and a malformed URN all give an empty answer, because
    // a fixed model skips candidate validation.
    EXPECT_EQ(ask("q", c)["text"], "");
    EXPECT_THAT(log.text(), HasSubstr("Using hardcoded semantic model file: " + copy.string()));
  }
  // Rewriting the file between calls shows the model is read on every call rather than cached.
  std::ofstream(copy) << "name: changed\ntables: []\n";
  warehouse_->push_cortex_reply({200, cortex_reply(json::array())});
  ask();
  auto requests = warehouse_->requests();
  // The escaped quotes show the model text travels inside a JSON string in the request body.
  EXPECT_THAT(requests.back().body, HasSubstr(R"(\"name\":\"changed\")"));
  fs::remove(copy);
}

TEST_F(QuestionTool, AMissingFixedModelFileIsLoggedThenFails) {
  CORTEX_HARDCODED_MODEL_FILE = "/nonexistent/model.yaml";
  qsa::log::Capture log;
  // The log line is written before the read is attempted, so it appears even though reading fails.
  EXPECT_THROW(ask(), fs::filesystem_error);
  EXPECT_THAT(log.text(),
              HasSubstr("info quarrix_semantic_agent Using hardcoded semantic model file: "
                        "/nonexistent/model.yaml"));
  // No analyst request is sent when the model cannot be read.
  EXPECT_EQ(warehouse_->count("/api/v2/cortex/analyst/message"), 0);
}

TEST_F(QuestionTool, AFixedModelPathThatCannotBeReadIsAFileSystemError) {
  // A directory opens like a file but fails on reading; that must not pass for an empty model.
  // A FIFO would hold the call (and the process's exit) until something writes to it: it is
  // refused before it is read, even though a writer stands by here with a valid model.
  const qsa::testing::TempDir scratch;
  const fs::path fifo = scratch / "model.yaml";
  // Mode 0600 limits the FIFO to the current user.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Writes the model into the FIFO once a reader opens it; on the way out, a reader of its own
  // lets it finish. A reader that left early makes its write fail instead of raising SIGPIPE.
  struct Writer {
    fs::path fifo;
    // Default member initialisers run in declaration order: fifo is set, SIGPIPE is ignored, and
    // only then does the thread start.
    void (*previous_sigpipe)(int) = std::signal(SIGPIPE, SIG_IGN);
    std::thread thread{[this] {
      // Opening for writing blocks until some reader opens the FIFO.
      int fd = ::open(fifo.c_str(), O_WRONLY);
      if (fd < 0) return;
      const std::string text = read_file(kModelFile);
      [[maybe_unused]] auto written = ::write(fd, text.data(), text.size());
      ::close(fd);
    }};
    ~Writer() {
      // O_NONBLOCK lets this open return at once; opening the read end releases the writer's
      // blocked open, so the join can finish.
      int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
      thread.join();
      ::close(reader);
      // Restores the SIGPIPE handler that was in place before the writer was built.
      std::signal(SIGPIPE, previous_sigpipe);
    }
  } writer{fifo};
  struct Case {
    fs::path path;
    std::errc code;
    std::string message;
  } cases[] = {
      {fs::temp_directory_path(), std::errc::is_a_directory, "cannot read file"},
      {fifo, std::errc::invalid_argument, "cannot read file: not a regular file"},
  };
  for (const auto& c : cases) {
    CORTEX_HARDCODED_MODEL_FILE = c.path.string();
    if (auto e = THROWN(ask(), fs::filesystem_error)) {
      EXPECT_EQ(e->code(), c.code) << c.path;
      EXPECT_EQ(e->path1(), c.path);
      EXPECT_THAT(e->what(), HasSubstr(c.message));
    }
  }
  // Neither unreadable path lets a request reach the analyst.
  EXPECT_EQ(warehouse_->count("/api/v2/cortex/analyst/message"), 0);
}

TEST_F(QuestionTool, ThePerCallFileHoldsTheModelAsWrittenAndExistsWhenCortexFails) {
  // The 500 reply fails the call after its model file has been written, so two calls leave two
  // files.
  warehouse_->push_cortex_reply({500, "down"});
  EXPECT_THROW(ask(), qsa::RuntimeError);
  warehouse_->push_cortex_reply({200, cortex_reply(json::array())});
  ask();
  auto files = model_files();
  ASSERT_EQ(files.size(), 2u);
  // The expected text is the model re-serialised by to_yaml, not the fixture as written; the last
  // check ensures the two differ, so the test can tell them apart.
  auto expected_yaml = SemanticModel::from_yaml(read_file(kModelFile)).to_yaml();
  for (const auto& file : files) {
    EXPECT_THAT(file.filename().string(),
                ::testing::MatchesRegex("semantic_model_[0-9a-f]{8}_[0-9a-f]{4}_4[0-9a-f]{3}_"
                                        "[89ab][0-9a-f]{3}_[0-9a-f]{12}\\.yml"));
    EXPECT_EQ(read_file(file), expected_yaml);
  }
  EXPECT_NE(files[0], files[1]);
  EXPECT_NE(read_file(kModelFile), expected_yaml) << "the fixture should differ from to_yaml";
}

TEST_F(QuestionTool, ValidatesCandidatesInOrderBeforeGenerating) {
  // With this empty setting, the candidate list is validated; every case below fails before any
  // analyst request.
  CORTEX_HARDCODED_MODEL_FILE = "";
  const std::string sf = "urn:quarrix:dataset:(urn:quarrix:dataPlatform:snowflake,db.s.t,PROD)";
  // other differs from sf only in the capital S of the platform, so the platform check is
  // case-sensitive.
  const std::string other = "urn:quarrix:dataset:(urn:quarrix:dataPlatform:Snowflake,db.s.t,PROD)";
  const std::string platform = "urn:quarrix:dataPlatform:snowflake";
  struct Case {
    std::vector<std::string> candidates;
    std::string message;  // empty: a URN parse error
  } cases[] = {
      {{}, "No candidate urns provided"},
      {{sf, sf, sf, sf, sf}, "Only up to 4 candidate urns are supported"},
      {{"x", "y", "z", "w", "v"}, "Only up to 4 candidate urns are supported"},
      {{platform, sf, "not a urn"}, ""},
      {{platform, other}, "Only dataset urns are supported"},
      {{sf, other}, "Only snowflake datasets are supported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    if (c.message.empty()) {
      EXPECT_THROW_THAT(ask("q", c.candidates), qsa::InvalidArgument, HasSubstr("not a urn"));
    } else {
      EXPECT_THROW_MSG(ask("q", c.candidates), qsa::InvalidArgument, c.message);
    }
  }
  EXPECT_EQ(warehouse_->count("/api/v2/cortex/analyst/message"), 0);
}

TEST_F(QuestionTool, ValidCandidatesReachTheGenerator) {
  // Duplicates reach the generator as given, in the logged list too, so validation keeps them.
  CORTEX_HARDCODED_MODEL_FILE = std::nullopt;
  const std::string a = "urn:quarrix:dataset:(urn:quarrix:dataPlatform:snowflake,db.s.a,PROD)";
  const std::string b = "urn:quarrix:dataset:(urn:quarrix:dataPlatform:snowflake,db.s.b,PROD)";
  qsa::log::Capture log;
  // The catalogue is unreachable here, so the build fails; what matters is that it was reached.
  std::string failure = failure_of([&] { ask("", {a, b, a, b}); });
  EXPECT_THAT(failure, Not(HasSubstr("candidate urns")));
  EXPECT_THAT(failure, Not(HasSubstr("Only ")));
  EXPECT_THAT(log.text(), HasSubstr("Building semantic model file for [" + a + ", " + b + ", " + a +
                                    ", " + b + "]"));
}

TEST_F(QuestionTool, ALifespanValueOfAnotherKindIsAnAssertionFailure) {
  qsa::mcp::Context other;
  other.request_context.lifespan_context = std::string("not an AppContext");
  // The expected message is empty; the error kind alone identifies the failure.
  EXPECT_THROW_MSG(run_cortex_analyst("q", {}, other), qsa::AssertionFailure, "");
}

TEST_F(QuestionTool, ExecuteSqlKeepsColumnAndRowOrder) {
  // Keys follow the SELECT order Z, A, id rather than being sorted, and rows follow ORDER BY id
  // DESC.
  auto rows = _execute_sql(app().snowflake_connection,
                           "SELECT amount AS Z, region AS A, id FROM orders ORDER BY id DESC");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].dump(), R"({"Z":30.25,"A":"north","id":3})");
  EXPECT_EQ(rows[2].dump(), R"({"Z":12.5,"A":"north","id":1})");
  // Duplicate column names cannot become distinct keys and raise RuntimeError. An unknown column
  // fails on the warehouse and surfaces as ServiceError.
  EXPECT_THROW(_execute_sql(app().snowflake_connection, "SELECT id, id FROM orders"),
               qsa::RuntimeError);
  EXPECT_THROW(_execute_sql(app().snowflake_connection, "SELECT nope FROM orders"),
               qsa::ServiceError);
}

}  // namespace
