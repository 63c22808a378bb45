/*
 * Provides the compiled-in open edition of the schema classes and the loader that may replace it
 * with the cloud module's edition. Each open class is a root with no parent, and all of them are
 * gathered into kOpen. load_models_from opens the shared module, looks up its entry function and
 * passes it the open set, so the module's classes can derive from the open ones. The result is
 * accepted only when every class pointer and the edition are set. A missing module, a missing
 * symbol or a missing entry falls back to kOpen.
 */
#include "quarrix/models.h"

#include <dlfcn.h>

#include <string_view>

#include "common/env.h"
#include "common/errors.h"

namespace qsa::quarrix {
namespace {

const SchemaClass kTime{"TimeTypeClass", nullptr};
const SchemaClass kDate{"DateTypeClass", nullptr};
const SchemaClass kNumber{"NumberTypeClass", nullptr};
const SchemaClass kEnum{"EnumTypeClass", nullptr};
const SchemaClass kBoolean{"BooleanTypeClass", nullptr};
const SchemaClass kString{"StringTypeClass", nullptr};
const SchemaClass kBytes{"BytesTypeClass", nullptr};
const SchemaClass kFixed{"FixedTypeClass", nullptr};
const SchemaClass kNull{"NullTypeClass", nullptr};
const SchemaClass kArray{"ArrayTypeClass", nullptr};
const SchemaClass kMap{"MapTypeClass", nullptr};
const SchemaClass kRecord{"RecordTypeClass", nullptr};
const SchemaClass kUnion{"UnionTypeClass", nullptr};
const SchemaClass kUsageFeatures{"UsageFeaturesClass", nullptr};

// Initialised positionally, so the order must match the fields of Models: the edition first, then
// Time through UsageFeatures. Reordering either side would silently swap classes.
const Models kOpen{"open",  &kTime, &kDate,  &kNumber, &kEnum,   &kBoolean, &kString,       &kBytes,
                   &kFixed, &kNull, &kArray, &kMap,    &kRecord, &kUnion,   &kUsageFeatures};

// dlopen's own words for "a file, or a library it needs, is not there" and "a symbol it needs
// is not there": the module is absent or a name within it cannot be found.
bool is_import_failure(std::string_view message) {
  return message.find("No such file or directory") != std::string_view::npos ||
         message.find("undefined symbol") != std::string_view::npos;
}

// Checks all fourteen class pointers and the edition name for null; names and parents are not
// checked.
bool complete(const Models& models) {
  for (const SchemaClass* cls :
       {models.TimeTypeClass, models.DateTypeClass, models.NumberTypeClass, models.EnumTypeClass,
        models.BooleanTypeClass, models.StringTypeClass, models.BytesTypeClass,
        models.FixedTypeClass, models.NullTypeClass, models.ArrayTypeClass, models.MapTypeClass,
        models.RecordTypeClass, models.UnionTypeClass, models.UsageFeaturesClass}) {
    if (cls == nullptr) return false;
  }
  return models.edition != nullptr;
}

}  // namespace

const Models& open_models() { return kOpen; }

const Models& load_models_from(const std::optional<std::string>& module_dir) {
  std::string path = kCloudModuleFile;
  // Without a directory the bare file name is passed, which makes dlopen use the loader's normal
  // search.
  if (module_dir && !module_dir->empty()) path = *module_dir + "/" + kCloudModuleFile;

  // The module stays loaded for the process: its classes are referenced for as long.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // RTLD_NOW resolves every symbol at load, so an undefined symbol is reported here and counted as
  // an import failure rather than failing at a later call.
  if (handle == nullptr) {
    const char* error = dlerror();
    std::string message = error != nullptr ? error : "unknown error";
    if (is_import_failure(message)) return kOpen;
    throw RuntimeError("orvent_quarrix_cloud: cannot load " + path + ": " + message);
  }
  // Clears any pending error, so that a later dlerror() reflects only the dlsym call.
  dlerror();
  void* symbol = dlsym(handle, kCloudModuleEntry);
  // A module without the entry function is dropped and the open edition used; the handle is left
  // open.
  if (symbol == nullptr) return kOpen;

  auto entry = reinterpret_cast<CloudModelsEntry>(symbol);
  // An exception thrown by the entry function propagates to the caller.
  const Models* cloud = entry(&kOpen);
  if (cloud == nullptr || !complete(*cloud)) {
    throw RuntimeError("orvent_quarrix_cloud: " + path + " gave an incomplete set of classes");
  }
  // The reference points into the module, which is never closed, so it stays valid for the
  // process.
  return *cloud;
}

const Models& load_models() { return load_models_from(env::get("QSA_QUARRIX_CLOUD_DIR")); }

}  // namespace qsa::quarrix
