/*
 * Tests schema class membership and the choice between the built-in open edition and a cloud
 * edition loaded from a module directory. is_instance should hold when the tested class is the
 * value's own class or one of its ancestors, and be false otherwise. open_models gives the
 * built-in set, load_models_from takes a directory (or none, for the loader's own search), and
 * these tests steer load_models through QSA_QUARRIX_CLOUD_DIR. The tests expect the open set back,
 * with nothing logged, when the module or one of its names cannot be found, and an exception for
 * every other failure.
 */
#include "quarrix/models.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "common/errors.h"
#include "common/log.h"
#include "support/scoped_env.h"
#include "support/test_support.h"

namespace {

using qsa::quarrix::is_instance;
using qsa::quarrix::load_models;
using qsa::quarrix::load_models_from;
using qsa::quarrix::Models;
using qsa::quarrix::open_models;
using qsa::quarrix::SchemaClass;
using qsa::quarrix::SchemaObject;

// Module directories sit under the build-time QSA_CLOUD_MODULES_DIR, one per cloud_modules source,
// so "good" becomes that directory plus "/good".
std::string module_dir(const std::string& name) {
  return std::string(QSA_CLOUD_MODULES_DIR) + "/" + name;
}

using qsa::testing::ScopedEnv;

// Ancestry runs one way only: grandchild reaches base through derived, so it is an instance of
// base, but base is no instance of derived. A null class on either side gives false.
TEST(SchemaClasses, IsInstanceHoldsForTheClassAndItsDescendants) {
  const SchemaClass base{"Base", nullptr};
  const SchemaClass derived{"Derived", &base};
  const SchemaClass grandchild{"Grandchild", &derived};
  const SchemaClass unrelated{"Unrelated", nullptr};
  struct Case {
    const SchemaClass* value_class;
    const SchemaClass* tested;
    bool expected;
  };
  const Case cases[] = {
      {&base, &base, true},     {&derived, &base, true},    {&grandchild, &base, true},
      {&base, &derived, false}, {&unrelated, &base, false}, {&derived, &unrelated, false},
      {nullptr, &base, false},  {&base, nullptr, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_instance(SchemaObject{c.value_class}, c.tested), c.expected)
        << (c.value_class ? c.value_class->name : "null") << " / "
        << (c.tested ? c.tested->name : "null");
  }
}

// Date and Time are both open classes, but neither derives from the other, so a Date value is no
// Time instance.
TEST(SchemaClasses, OpenEditionHasEveryClassNamed) {
  const Models& open = open_models();
  EXPECT_STREQ(open.edition, "open");
  EXPECT_STREQ(open.TimeTypeClass->name, "TimeTypeClass");
  EXPECT_STREQ(open.BooleanTypeClass->name, "BooleanTypeClass");
  EXPECT_STREQ(open.RecordTypeClass->name, "RecordTypeClass");
  EXPECT_STREQ(open.UsageFeaturesClass->name, "UsageFeaturesClass");
  EXPECT_FALSE(is_instance(SchemaObject{open.DateTypeClass}, open.TimeTypeClass));
}

TEST(SchemaClasses, FallsBackSilentlyWhenTheCloudModuleIsNotThere) {
  // Collects log output so the test can require that falling back writes nothing at all.
  qsa::log::Capture capture;
  qsa::testing::TempDir empty;
  // Comparing addresses checks that the very same open set comes back, not a copy of it.
  EXPECT_EQ(&load_models_from(empty.path().string()), &open_models());
  EXPECT_EQ(&load_models_from(std::nullopt), &open_models());  // the loader's normal search
  {
    ScopedEnv env("QSA_QUARRIX_CLOUD_DIR", empty.path().string());
    EXPECT_EQ(&load_models(), &open_models());
  }
  // Installed but without the entry function, or needing a symbol nobody provides: a name
  // within the package cannot be found, which is the same silent case.
  EXPECT_EQ(&load_models_from(module_dir("no_entry")), &open_models());
  // This module calls qsa_quarrix_cloud_missing_dependency, which no library defines, so its names
  // cannot be bound.
  EXPECT_EQ(&load_models_from(module_dir("unresolved")), &open_models());
  EXPECT_EQ(capture.text(), "");
}

TEST(SchemaClasses, UsesTheCloudEditionWhenItLoads) {
  const Models* cloud = nullptr;
  {
    // The returned pointer is kept after this block ends, so the set must outlive the setting that
    // chose it.
    ScopedEnv env("QSA_QUARRIX_CLOUD_DIR", module_dir("good"));
    cloud = &load_models();
  }
  const Models& open = open_models();
  ASSERT_NE(cloud, &open);
  EXPECT_STREQ(cloud->edition, "cloud");
  EXPECT_NE(cloud->TimeTypeClass, open.TimeTypeClass);
  EXPECT_NE(cloud->UsageFeaturesClass, open.UsageFeaturesClass);
  // The cloud classes derive from the open ones, not the other way round.
  EXPECT_TRUE(is_instance(SchemaObject{cloud->TimeTypeClass}, open.TimeTypeClass));
  EXPECT_TRUE(is_instance(SchemaObject{cloud->TimeTypeClass}, cloud->TimeTypeClass));
  EXPECT_FALSE(is_instance(SchemaObject{open.TimeTypeClass}, cloud->TimeTypeClass));
  // The cloud UnionTypeClass has no parent, so its values are no instances of the open union
  // class.
  EXPECT_FALSE(is_instance(SchemaObject{cloud->UnionTypeClass}, open.UnionTypeClass));
  // Loading again gives the same set.
  EXPECT_EQ(&load_models_from(module_dir("good")), cloud);
}

// Only a missing module or name falls back. An exception thrown by the entry function keeps its
// own type and message, while a set with a null class and a file that is no shared object each
// become a qsa::RuntimeError.
TEST(SchemaClasses, OtherFailuresOfTheCloudModulePropagate) {
  EXPECT_THROW_MSG(load_models_from(module_dir("failing")), std::runtime_error,
                   "cloud schema registry is corrupt");
  EXPECT_THROW_THAT(load_models_from(module_dir("incomplete")), qsa::RuntimeError,
                    ::testing::HasSubstr("gave an incomplete set of classes"));

  qsa::testing::TempDir broken;
  // Unlike the empty directory in the fallback test, the module file exists here but cannot be
  // loaded, which is an error and not a fallback.
  qsa::testing::write_file(broken / qsa::quarrix::kCloudModuleFile, "not a shared object\n");
  EXPECT_THROW_THAT(load_models_from(broken.path().string()), qsa::RuntimeError,
                    ::testing::StartsWith("orvent_quarrix_cloud: cannot load "));
}

}  // namespace
