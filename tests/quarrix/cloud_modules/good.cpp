// A cloud edition whose classes derive from the open ones, plus one new root class.

#include "quarrix/models.h"

namespace {

using qsa::quarrix::Models;
using qsa::quarrix::SchemaClass;

// Holds the fourteen cloud classes next to the Models that points at them, so the set and its
// classes share one allocation. The fields are filled in declaration order by the initializer
// below, so the two orders must match.
struct Cloud {
  SchemaClass time, date, number, enumeration, boolean, string, bytes, fixed, null, array, map,
      record, union_, usage;
  Models models;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const Models* qsa_quarrix_cloud_models_v1(
    const Models* open) {
  // A function-local static is initialized once, so the open set passed on the first call becomes
  // the parent set, and the arguments of later calls are ignored.
  static const Cloud* cloud = [open] {
    // Each class is {name, parent}. Every cloud class takes the matching open class as its parent
    // except UnionTypeClass, whose null parent makes it a new root. The trailing {} leaves models
    // empty until it is filled below.
    auto* c = new Cloud{{"TimeTypeClass", open->TimeTypeClass},
                        {"DateTypeClass", open->DateTypeClass},
                        {"NumberTypeClass", open->NumberTypeClass},
                        {"EnumTypeClass", open->EnumTypeClass},
                        {"BooleanTypeClass", open->BooleanTypeClass},
                        {"StringTypeClass", open->StringTypeClass},
                        {"BytesTypeClass", open->BytesTypeClass},
                        {"FixedTypeClass", open->FixedTypeClass},
                        {"NullTypeClass", open->NullTypeClass},
                        {"ArrayTypeClass", open->ArrayTypeClass},
                        {"MapTypeClass", open->MapTypeClass},
                        {"RecordTypeClass", open->RecordTypeClass},
                        {"UnionTypeClass", nullptr},
                        {"UsageFeaturesClass", open->UsageFeaturesClass},
                        {}};
    // Filled after construction because it needs the addresses of c's own fields. The pointers
    // follow the field order of Models, with the edition name first.
    c->models = Models{"cloud",     &c->time,   &c->date,   &c->number, &c->enumeration,
                       &c->boolean, &c->string, &c->bytes,  &c->fixed,  &c->null,
                       &c->array,   &c->map,    &c->record, &c->union_, &c->usage};
    // Never deleted, because the returned Models and the classes it points to must stay valid for
    // as long as any caller holds them.
    return c;
  }();
  return &cloud->models;
}
