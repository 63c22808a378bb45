#pragma once

// The platform's schema classes: the column type classes of schema fields and the usage-features
// aspect class, as a small runtime class hierarchy. Two editions exist: the open one, compiled
// in, and the cloud one, supplied by the optional shared module `orvent_quarrix_cloud`, whose
// classes may derive from the open ones.
//
// This header is also the interface of the cloud module: it must stay header-only.

#include <optional>
#include <string>

namespace qsa::quarrix {

// One schema class: its name and the class it derives from (null for a root class).
struct SchemaClass {
  const char* name = "";
  const SchemaClass* parent = nullptr;

  // True when this class is `other` or derives from it.
  bool is_subclass_of(const SchemaClass* other) const {
    for (const SchemaClass* c = this; c != nullptr; c = c->parent) {
      if (c == other) return true;
    }
    return false;
  }
};

// A value of a schema class (e.g. the logical type of a schema field).
struct SchemaObject {
  const SchemaClass* schema_class = nullptr;
};

// True when `value` is of class `cls` or of a class derived from it; false for a null class.
inline bool is_instance(const SchemaObject& value, const SchemaClass* cls) {
  return cls != nullptr && value.schema_class != nullptr && value.schema_class->is_subclass_of(cls);
}

// One edition's set of schema classes. Every pointer is non-null and lives for the process.
struct Models {
  const char* edition = "";
  const SchemaClass* TimeTypeClass = nullptr;
  const SchemaClass* DateTypeClass = nullptr;
  const SchemaClass* NumberTypeClass = nullptr;
  const SchemaClass* EnumTypeClass = nullptr;
  const SchemaClass* BooleanTypeClass = nullptr;
  const SchemaClass* StringTypeClass = nullptr;
  const SchemaClass* BytesTypeClass = nullptr;
  const SchemaClass* FixedTypeClass = nullptr;
  const SchemaClass* NullTypeClass = nullptr;
  const SchemaClass* ArrayTypeClass = nullptr;
  const SchemaClass* MapTypeClass = nullptr;
  const SchemaClass* RecordTypeClass = nullptr;
  const SchemaClass* UnionTypeClass = nullptr;
  const SchemaClass* UsageFeaturesClass = nullptr;
};

// The file name that the loader's normal search (or the directory setting) looks for.
inline constexpr const char* kCloudModuleFile = "libqsa_orvent_quarrix_cloud.so";
// The function the cloud module exports, with C linkage: given the open classes, it returns its
// own set (which lives as long as the module), or throws when its classes cannot be made.
inline constexpr const char* kCloudModuleEntry = "qsa_quarrix_cloud_models_v1";
using CloudModelsEntry = const Models* (*)(const Models* open_models);

// The open edition's classes, compiled in.
const Models& open_models();

// The classes to use: the cloud edition's when its module is found and loads, else the open
// edition's. Looks in the directory named by QSA_QUARRIX_CLOUD_DIR when that is set and not
// empty, else by the dynamic loader's normal search. A module that is not found, or lacks the
// entry function or a symbol it needs, is dropped silently. Any other failure propagates: what
// the entry function throws, or RuntimeError when the module cannot be loaded or gives an
// incomplete set.
const Models& load_models();

// load_models() looking in `module_dir` (or by the normal search when absent) instead of
// reading QSA_QUARRIX_CLOUD_DIR.
const Models& load_models_from(const std::optional<std::string>& module_dir);

}  // namespace qsa::quarrix
