#include "generate_fixture.h"

#include <fstream>
#include <sstream>

#include "support/test_support.h"

namespace quarrix_semantic_agent::test {

using qsa::quarrix::DatasetUrn;
using qsa::quarrix::QuarrixClient;

namespace {

// Loads the module once for the process, with traces going to a fresh file store.
class ModuleEnvironment : public ::testing::Environment {
 public:
  // The tracking URI is exported before load_generate_module, so the traces the module writes land
  // in the store that mlflow_root() returns.
  void SetUp() override {
    root_ = std::make_unique<qsa::testing::TempDir>("qsa_generate_test_");
    setenv("MLFLOW_TRACKING_URI", root_->path().c_str(), 1);
    load_generate_module();
  }
  // Drops the directory only after every test has run; mlflow_root() dereferences root_ and must
  // not be called after this.
  void TearDown() override { root_.reset(); }
  static std::unique_ptr<qsa::testing::TempDir> root_;
};

std::unique_ptr<qsa::testing::TempDir> ModuleEnvironment::root_;

// The initializer runs at static initialization, so the environment is registered before the tests
// start; googletest owns and deletes the object, and the variable exists only for this side
// effect.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new ModuleEnvironment);

}  // namespace

std::filesystem::path mlflow_root() { return ModuleEnvironment::root_->path(); }

// Reads each experiment's meta.yaml line by line, looking for an exact name line. A directory
// without meta.yaml yields no lines because the stream just fails. Returns an empty path when
// nothing matches.
std::filesystem::path experiment_dir() {
  for (const auto& entry : std::filesystem::directory_iterator(mlflow_root())) {
    std::ifstream meta(entry.path() / "meta.yaml");
    std::string line;
    while (std::getline(meta, line)) {
      if (line == "name: 'semantic_model_generation'") return entry.path();
    }
  }
  return {};
}

std::vector<std::filesystem::path> trace_dirs() {
  std::vector<std::filesystem::path> dirs;
  std::filesystem::path traces = experiment_dir() / "traces";
  // No traces directory yet, for example before any build has traced, gives an empty list.
  // Iteration order is unspecified, so callers compare by membership, not position.
  if (!std::filesystem::is_directory(traces)) return dirs;
  for (const auto& entry : std::filesystem::directory_iterator(traces))
    dirs.push_back(entry.path());
  return dirs;
}

std::string urn_text(const std::string& name) {
  return "urn:quarrix:dataset:(urn:quarrix:dataPlatform:snowflake,db.sch." + name + ",PROD)";
}

DatasetUrn urn(const std::string& name) { return DatasetUrn::from_string(urn_text(name)); }

json dataset(const std::string& name, json fields, json usage, json properties) {
  std::string upper;
  // The cast to unsigned char keeps std::toupper defined for bytes above 127.
  for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Only an empty object triggers the defaults; a null properties argument is not an object and is
  // passed through as null. Example: "dup1" gets qualifiedName "DB.SCH.DUP1".
  if (properties.is_object() && properties.empty()) {
    properties = {{"name", name}, {"qualifiedName", "DB.SCH." + upper}, {"description", nullptr}};
  }
  json out = {{"urn", urn_text(name)}, {"properties", properties}, {"fields", fields}};
  if (!usage.is_null()) out["usage"] = usage;
  return out;
}

json field(const std::string& path, const std::string& type, bool key, const std::string& native) {
  return {{"fieldPath", path}, {"nativeDataType", native}, {"type", type}, {"isPartOfKey", key}};
}

json query(const std::string& id, const std::string& sql, const std::vector<std::string>& tables,
           double runs) {
  json subjects = json::array();
  for (const std::string& table : tables) subjects.push_back({{"dataset", urn_text(table)}});
  return {{"urn", "urn:quarrix:query:" + id},
          {"statement", sql},
          {"platform", "urn:quarrix:dataPlatform:snowflake"},
          {"runsPercentileLast30days", runs},
          {"subjects", subjects}};
}

std::string expected_text(const std::string& name) {
  return qsa::testing::read_file(std::filesystem::path(QSA_TEST_DATA_DIR) /
                                 "quarrix_semantic_agent" / name);
}

std::vector<std::string> log_lines(const qsa::log::Capture& capture) {
  std::vector<std::string> lines;
  std::istringstream in(capture.text());
  std::string line;
  const std::string logger = " quarrix_semantic_agent ";
  while (std::getline(in, line)) {
    std::size_t at = line.find(logger);
    // The match must be at the first space, so the logger name comes right after the level word. A
    // line that mentions the name later in its text is not taken. Example: "debug
    // quarrix_semantic_agent Inferring x" becomes "debug Inferring x".
    if (at == std::string::npos || line.find(' ') != at) continue;
    std::string text = line.substr(at + logger.size());
    // Lines of the platform clients start with their component's name.
    if (text.starts_with("quarrix: ") || text.starts_with("mlflow: ") ||
        text.starts_with("llm: ")) {
      continue;
    }
    lines.push_back(line.substr(0, at) + " " + text);
  }
  return lines;
}

void GeneratorTest::SetUp() {
  llm_.start();
  setenv("OPENAI_BASE_URL", llm_.base_url().c_str(), 1);
  setenv("OPENAI_API_KEY", "sk-generate-test", 1);
}

void GeneratorTest::TearDown() {
  // catalogue_ exists only if serve() ran in this test.
  if (catalogue_) catalogue_->stop();
  llm_.stop();
  unsetenv("OPENAI_BASE_URL");
  unsetenv("OPENAI_API_KEY");
}

void GeneratorTest::serve(const json& fixture) {
  if (catalogue_) catalogue_->stop();
  catalogue_ = std::make_unique<qsa::testing::CatalogueStandIn>(
      qsa::testing::CatalogueFixture::from_json(fixture));
  catalogue_->start();
}

QuarrixClient GeneratorTest::client() const {
  qsa::quarrix::ClientSettings settings;
  // Requires serve() to have run; catalogue_ is dereferenced without a check.
  settings.server_url = catalogue_->base_url();
  return QuarrixClient(settings);
}

std::size_t GeneratorTest::reads(const std::string& operation, const std::string& about) const {
  std::size_t count = 0;
  for (const auto& request : catalogue_->requests()) {
    json body = json::parse(request.body);
    const std::string& document = body.at("query").get_ref<const std::string&>();
    // Matches the GraphQL operation by the text "query <operation>(" in the document. `about` is a
    // plain substring test on the serialized variables.
    if (document.find("query " + operation + "(") == std::string::npos) continue;
    if (!about.empty() && body["variables"].dump().find(about) == std::string::npos) continue;
    ++count;
  }
  return count;
}

std::vector<json> GeneratorTest::llm_requests() const {
  std::vector<json> bodies;
  for (const auto& request : llm_.requests()) bodies.push_back(request.body);
  return bodies;
}

}  // namespace quarrix_semantic_agent::test
