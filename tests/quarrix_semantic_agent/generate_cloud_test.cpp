// The generator module with the cloud edition's schema classes. Each test loads the module in its
// own process (ctest runs the cases one by one); run together, the later ones are skipped.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "catalogue/catalogue_stand_in.h"
#include "common/errors.h"
#include "quarrix/client.h"
#include "quarrix/models.h"
#include "quarrix_semantic_agent/generate.h"
#include "support/test_support.h"

namespace quarrix_semantic_agent {
namespace {

using nlohmann::json;

bool module_loaded() {
  try {
    models();
    return true;
  } catch (const qsa::RuntimeError&) {
    return false;
  }
}

class CloudModule : public ::testing::Test {
 protected:
  void SetUp() override {
    if (module_loaded()) GTEST_SKIP() << "the module is already loaded in this process";
    setenv("MLFLOW_TRACKING_URI", (root_ / "mlruns").c_str(), 1);
  }
  qsa::testing::TempDir root_{"qsa_generate_cloud_"};
};

TEST_F(CloudModule, CloudClassesAreTheOnesTheGeneratorUses) {
  setenv("QSA_QUARRIX_CLOUD_DIR", QSA_CLOUD_GOOD_DIR, 1);
  load_generate_module();
  const qsa::quarrix::Models& open = qsa::quarrix::open_models();
  ASSERT_STREQ(models().edition, "cloud");

  const std::string urn = "urn:quarrix:dataset:(urn:quarrix:dataPlatform:snowflake,db.s.t,PROD)";
  qsa::testing::CatalogueStandIn catalogue(qsa::testing::CatalogueFixture::from_json(
      {{"datasets",
        {{{"urn", urn},
          {"properties", {{"name", "t"}, {"qualifiedName", "DB.S.T"}}},
          {"fields",
           {{{"fieldPath", "day"}, {"nativeDataType", "DATE"}, {"type", "DATE"}},
            {{"fieldPath", "n"}, {"nativeDataType", "NUMBER"}, {"type", "NUMBER"}}}},
          {"usage", {{"queryCountPercentileLast30Days", 42}}}}}}}));
  catalogue.start();
  qsa::quarrix::ClientSettings settings;
  settings.server_url = catalogue.base_url();

  // A client answering with the cloud classes: the usual kinds.
  SemanticModelGenerator cloud{qsa::quarrix::QuarrixClient(settings)};
  auto table = cloud.build_logical_table(qsa::quarrix::DatasetUrn::from_string(urn));
  EXPECT_EQ(table->time_dimensions->size(), 1u);
  EXPECT_EQ(table->facts->size(), 1u);
  EXPECT_EQ(cloud._get_popularity(qsa::quarrix::DatasetUrn::from_string(urn)), 42);

  // A client answering with the open classes: they are no instances of the cloud classes, so the
  // generator sees plain dimensions.
  settings.models = &open;
  SemanticModelGenerator mixed{qsa::quarrix::QuarrixClient(settings)};
  auto plain = mixed.build_logical_table(qsa::quarrix::DatasetUrn::from_string(urn));
  EXPECT_TRUE(plain->time_dimensions->empty());
  EXPECT_TRUE(plain->facts->empty());
  EXPECT_EQ(plain->dimensions->size(), 2u);
}

TEST_F(CloudModule, FailingCloudModuleFailsTheLoad) {
  setenv("QSA_QUARRIX_CLOUD_DIR", QSA_CLOUD_FAILING_DIR, 1);
  EXPECT_THROW_MSG(load_generate_module(), std::runtime_error, "cloud schema registry is corrupt");
  EXPECT_FALSE(module_loaded());
}

}  // namespace
}  // namespace quarrix_semantic_agent
