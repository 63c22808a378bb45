// A cloud edition whose classes are roots of their own, unrelated to the open ones: a value of
// one edition is no instance of the other edition's classes.

#include "quarrix/models.h"

namespace {

using qsa::quarrix::Models;
using qsa::quarrix::SchemaClass;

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
const SchemaClass kUsage{"UsageFeaturesClass", nullptr};

const Models kCloud{"cloud", &kTime, &kDate,  &kNumber, &kEnum,   &kBoolean, &kString, &kBytes,
                    &kFixed, &kNull, &kArray, &kMap,    &kRecord, &kUnion,   &kUsage};

}  // namespace

extern "C" __attribute__((visibility("default"))) const Models* qsa_quarrix_cloud_models_v1(
    const Models*) {
  return &kCloud;
}
