// A cloud module that needs a function no library provides.

#include "quarrix/models.h"

extern "C" const qsa::quarrix::Models* qsa_quarrix_cloud_missing_dependency();

extern "C" __attribute__((visibility("default"))) const qsa::quarrix::Models*
qsa_quarrix_cloud_models_v1(const qsa::quarrix::Models*) {
  return qsa_quarrix_cloud_missing_dependency();
}
