/*
 * Tests how select_experiment finds, creates or refuses an MLflow experiment by name, against two
 * backends. One is RestStore, which talks HTTP to an in-process MlflowStandIn. The other is
 * FileStore, which writes an mlruns directory tree. The REST fixture builds each store with a
 * sleep hook that only counts retries, and counts the recorded requests by method and path to show
 * which endpoints were hit. The last group covers set_experiment, which reads MLFLOW_TRACKING_URI
 * and installs the process-wide tracer; its TearDown clears both so later tests start with
 * neither.
 */
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <cstdlib>
#include <thread>

#include "common/errors.h"
#include "common/log.h"
#include "mlflow/file_store.h"
#include "mlflow/mlflow_stand_in.h"
#include "mlflow/rest_store.h"
#include "mlflow/tracing.h"
#include "support/test_support.h"

namespace qsa::mlflow {
namespace {

using qsa::testing::TempDir;

constexpr const char* kName = "semantic_model_generation";
// Compared in full with what both the REST and the file backends throw for a deleted experiment,
// so the two must produce the same wording.
constexpr const char* kDeletedMessage =
    "mlflow: Cannot set a deleted experiment 'semantic_model_generation' as the active "
    "experiment. You can restore the experiment, or permanently delete the experiment to create "
    "a new one.";

class RestExperiments : public ::testing::Test {
 protected:
  void SetUp() override { stand_in_.start(); }

  // An empty base means the MlflowStandIn's own URL; a non-empty one lets a test aim the store at
  // an address where nothing listens.
  RestStore store(std::string base = "") {
    RestOptions options;
    options.base_url = base.empty() ? stand_in_.base_url() : base;
    // Retries never wait in these tests; each backoff only increments sleeps_, so a test can
    // assert how many retries happened.
    options.sleep = [this](std::chrono::milliseconds) { ++sleeps_; };
    return RestStore(options);
  }

  // A request counts only when both method and path match; the bool adds 0 or 1 to n.
  int count(const std::string& method, const std::string& path) {
    int n = 0;
    for (const auto& r : stand_in_.requests()) n += r.method == method && r.path == path;
    return n;
  }

  qsa::testing::MlflowStandIn stand_in_;
  int sleeps_ = 0;
};

// A lookup that finds the experiment must not create one, and must need no second request.
TEST_F(RestExperiments, ExistingExperimentIsUsedAsIs) {
  std::string id = stand_in_.add_experiment(kName);
  RestStore rest = store();
  Experiment experiment = select_experiment(rest, kName);
  EXPECT_EQ(experiment.experiment_id, id);
  EXPECT_EQ(experiment.artifact_location, "mlflow-artifacts:/" + id);
  EXPECT_EQ(count("POST", "/api/2.0/mlflow/experiments/create"), 0);
  auto requests = stand_in_.requests();
  // Exactly one request recorded means the single get-by-name answered everything, with the name
  // sent as a query parameter.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].query, "experiment_name=semantic_model_generation");
}

// The expected flow is lookup (not found), create, then lookup again to read the stored record.
// That gives two GETs and one POST, and the create is the second request recorded.
TEST_F(RestExperiments, MissingExperimentIsCreated) {
  RestStore rest = store();
  Experiment experiment = select_experiment(rest, kName);
  ASSERT_TRUE(stand_in_.experiment(kName).has_value());
  EXPECT_EQ(experiment.experiment_id, stand_in_.experiment(kName)->id);
  EXPECT_EQ(experiment.lifecycle_stage, "active");
  EXPECT_EQ(count("GET", "/api/2.0/mlflow/experiments/get-by-name"), 2);
  EXPECT_EQ(count("POST", "/api/2.0/mlflow/experiments/create"), 1);
  auto create = stand_in_.requests()[1];
  // The create body carries only the name, parsed as JSON so key order and spacing don't matter.
  EXPECT_EQ(nlohmann::json::parse(create.body), nlohmann::json({{"name", kName}}));
}

TEST_F(RestExperiments, CreationRaceReadsTheWinnersExperiment) {
  // The MlflowStandIn is set to make creation race another creator; selection must still end with
  // the experiment the MlflowStandIn holds under the name.
  stand_in_.set_create_race(true);
  RestStore rest = store();
  Experiment experiment = select_experiment(rest, kName);
  EXPECT_EQ(experiment.experiment_id, stand_in_.experiment(kName)->id);
  EXPECT_EQ(count("GET", "/api/2.0/mlflow/experiments/get-by-name"), 2);
}

TEST_F(RestExperiments, DeletedExperimentFailsWithoutCreatingAnother) {
  // An experiment in the deleted lifecycle stage is found by name but refused, and no replacement
  // is created.
  stand_in_.add_experiment(kName, "deleted");
  RestStore rest = store();
  EXPECT_THROW_MSG(select_experiment(rest, kName), InvalidArgument, kDeletedMessage);
  EXPECT_EQ(count("POST", "/api/2.0/mlflow/experiments/create"), 0);
}

TEST_F(RestExperiments, ServerFailuresAreRetriedThenReported) {
  // The first two lookups answer 503 and the third succeeds, so the call succeeds after exactly
  // two counted backoffs.
  stand_in_.fail("GET /api/2.0/mlflow/experiments/get-by-name", 503, 2);
  stand_in_.add_experiment(kName);
  RestStore rest = store();
  EXPECT_NO_THROW(select_experiment(rest, kName));
  EXPECT_EQ(sleeps_, 2);

  // With a count of -1 the 500 keeps coming through every retry. The thrown MlflowError carries
  // the status, the error code, and a message naming the method and the full URL.
  stand_in_.fail("GET /api/2.0/mlflow/experiments/get-by-name", 500, -1);
  auto failure = THROWN(select_experiment(rest, kName), MlflowError);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->status(), 500);
  EXPECT_EQ(failure->error_code(), "INTERNAL_ERROR");
  EXPECT_EQ(std::string(failure->what()),
            "mlflow: GET " + stand_in_.base_url() +
                "/api/2.0/mlflow/experiments/get-by-name failed: HTTP 500 INTERNAL_ERROR: "
                "stand-in failure");
}

TEST_F(RestExperiments, ServerDownOrWrongServerIsAnError) {
  // Port 1 on loopback refuses the connection: a transport failure is a ServiceError, not an
  // MlflowError with an HTTP status.
  RestStore down = store("http://127.0.0.1:1");
  EXPECT_THROW(select_experiment(down, kName), ServiceError);

  // A 404 without an MLflow error body is an unknown route, not a missing experiment.
  stand_in_.fail("GET /api/2.0/mlflow/experiments/get-by-name", 404, 1, "<html>nope</html>");
  RestStore rest = store();
  auto failure = THROWN(select_experiment(rest, kName), MlflowError);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->error_code(), "ENDPOINT_NOT_FOUND");
}

class FileExperiments : public ::testing::Test {
 protected:
  // Each test gets an mlruns directory inside its own TempDir, so roots never collide between
  // tests.
  std::filesystem::path root() const { return dir_.path() / "mlruns"; }
  TempDir dir_;
};

// On a fresh root, FileStore also lays down .trash and the experiment with id 0 named Default
// before adding the requested one.
TEST_F(FileExperiments, NewRootGetsDefaultExperimentTrashAndTheNewExperiment) {
  FileStore store(root());
  Experiment experiment = select_experiment(store, kName);

  EXPECT_TRUE(std::filesystem::is_directory(root() / ".trash"));
  YAML::Node default_meta = YAML::LoadFile((root() / "0" / "meta.yaml").string());
  EXPECT_EQ(default_meta["name"].as<std::string>(), "Default");
  EXPECT_EQ(default_meta["experiment_id"].as<std::string>(), "0");

  // New ids are 18 decimal digits.
  EXPECT_EQ(experiment.experiment_id.size(), 18u);
  EXPECT_EQ(experiment.experiment_id.find_first_not_of("0123456789"), std::string::npos);
  std::string text = qsa::testing::read_file(root() / experiment.experiment_id / "meta.yaml");
  // Checked in the raw text because a YAML reader would load an unquoted all-digit id as a number.
  EXPECT_NE(text.find("experiment_id: '" + experiment.experiment_id + "'"), std::string::npos)
      << "the id must stay a string: " << text;
  YAML::Node meta = YAML::Load(text);
  EXPECT_EQ(meta["name"].as<std::string>(), kName);
  EXPECT_EQ(meta["lifecycle_stage"].as<std::string>(), "active");
  EXPECT_EQ(meta["artifact_location"].as<std::string>(),
            "file://" + (root() / experiment.experiment_id).string());
  EXPECT_GT(meta["creation_time"].as<std::int64_t>(), 1600000000000);
  // A freshly created experiment has not been updated since creation, so both times are equal.
  EXPECT_EQ(meta["last_update_time"].as<std::int64_t>(), meta["creation_time"].as<std::int64_t>());
  EXPECT_EQ(experiment.artifact_location, meta["artifact_location"].as<std::string>());

  // A second FileStore on the same root must find the experiment on disk rather than make another.
  FileStore again(root());
  EXPECT_EQ(select_experiment(again, kName).experiment_id, experiment.experiment_id);
}

TEST_F(FileExperiments, DeletedExperimentInTrashFails) {
  FileStore store(root());
  std::string id = store.create_experiment(kName);
  // Moving the experiment directory under .trash is how the file layout marks it deleted.
  // Selecting it then fails with the REST message, and creating the name again is refused too.
  std::filesystem::rename(root() / id, root() / ".trash" / id);
  EXPECT_THROW_MSG(select_experiment(store, kName), InvalidArgument, kDeletedMessage);
  EXPECT_THROW_THAT(store.create_experiment(kName), ExperimentExists,
                    ::testing::HasSubstr("already exists in deleted state"));
}

TEST_F(FileExperiments, ConcurrentSelectionsMakeOneExperiment) {
  // Sized before any thread starts so the vector never reallocates; each thread writes only its
  // own element through the reference it captured.
  std::vector<std::string> ids(4);
  std::vector<std::thread> threads;
  for (auto& id : ids) {
    threads.emplace_back([&] {
      // Each thread opens its own FileStore on one shared, initially empty root, so only the files
      // on disk keep them from creating duplicates.
      FileStore store(root());
      id = select_experiment(store, kName).experiment_id;
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& id : ids) EXPECT_EQ(id, ids[0]);
  int experiments = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root())) {
    // Only experiment directories hold meta.yaml; .trash does not, so it isn't counted.
    experiments += std::filesystem::exists(entry.path() / "meta.yaml");
  }
  EXPECT_EQ(experiments, 2);  // Default and ours
}

class SetExperiment : public ::testing::Test {
 protected:
  void TearDown() override {
    // Clearing the variable and the process tracer keeps one test's configuration out of the next.
    unsetenv("MLFLOW_TRACKING_URI");
    set_tracer(nullptr);
  }
};

TEST_F(SetExperiment, InstallsTheProcessTracerForTheConfiguredStore) {
  qsa::testing::MlflowStandIn stand_in;
  stand_in.start();
  setenv("MLFLOW_TRACKING_URI", stand_in.base_url().c_str(), 1);
  // An http URI selects the REST backend; the installed tracer must hold the same experiment that
  // set_experiment returned.
  Experiment experiment = set_experiment(kName);
  ASSERT_NE(current_tracer(), nullptr);
  EXPECT_EQ(current_tracer()->experiment().experiment_id, experiment.experiment_id);
  EXPECT_TRUE(stand_in.experiment(kName).has_value());

  TempDir dir;
  setenv("MLFLOW_TRACKING_URI", ("file://" + (dir.path() / "runs").string()).c_str(), 1);
  set_experiment(kName);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "runs" / "0" / "meta.yaml"));
}

TEST_F(SetExperiment, CredentialsThatTheServerEchoesAreMasked) {
  // Basic credentials (the password and its encoded header value) and a bearer token.
  struct Case {
    std::vector<std::pair<const char*, const char*>> variables;
    std::vector<std::string> secrets;
  };
  // The first case's secrets are the password and the header value sent for those credentials; the
  // second case's is the token alone.
  const Case cases[] = {
      {{{"MLFLOW_TRACKING_USERNAME", "alice"}, {"MLFLOW_TRACKING_PASSWORD", "pw-5ecret"}},
       {"pw-5ecret", "YWxpY2U6cHctNWVjcmV0"}},
      {{{"MLFLOW_TRACKING_TOKEN", "mlflow-t0ken"}}, {"mlflow-t0ken"}},
  };
  qsa::testing::MlflowStandIn stand_in;
  stand_in.start();
  setenv("MLFLOW_TRACKING_URI", stand_in.base_url().c_str(), 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.secrets[0]);
    for (const auto& [name, value] : c.variables) setenv(name, value, 1);
    // The 401 body echoes every secret back, so the test can see whether the client masks them
    // before they reach the message, the body or the log.
    std::string echo = "{\"error_code\":\"UNAUTHENTICATED\",\"message\":\"refused:";
    for (const auto& secret : c.secrets) echo += " " + secret;
    echo += "\"}";
    stand_in.fail("GET /api/2.0/mlflow/experiments/get-by-name", 401, 1, echo);
    log::Capture capture;
    // The checks inside run only when THROWN yields the MlflowError; the capture checks after the
    // block run either way.
    if (auto e = THROWN(set_experiment(kName), MlflowError)) {
      // Each echoed secret must become one **** mask, so two secrets give two masks.
      EXPECT_TRUE(std::string(e->what()).ends_with(c.secrets.size() == 2 ? "refused: **** ****"
                                                                         : "refused: ****"))
          << e->what();
      // Logging the message sends it through the log path as well, so the capture check covers
      // what a caller would log.
      log::error("{}", e->what());
      for (const auto& secret : c.secrets) {
        EXPECT_EQ(std::string(e->what()).find(secret), std::string::npos);
        EXPECT_EQ(e->body().find(secret), std::string::npos);
      }
    }
    for (const auto& secret : c.secrets) {
      EXPECT_EQ(capture.text().find(secret), std::string::npos) << capture.text();
    }
    // Unset before the next case so its credentials don't mix with this one's.
    for (const auto& [name, value] : c.variables) unsetenv(name);
  }
}

TEST_F(SetExperiment, FailuresLeaveNoTracer) {
  // A sqlite URI has no backend here: set_experiment throws InvalidArgument and must not leave a
  // tracer installed.
  setenv("MLFLOW_TRACKING_URI", "sqlite:///mlflow.db", 1);
  EXPECT_THROW(set_experiment(kName), InvalidArgument);
  EXPECT_EQ(current_tracer(), nullptr);
}

}  // namespace
}  // namespace qsa::mlflow
