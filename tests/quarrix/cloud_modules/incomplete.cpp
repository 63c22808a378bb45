// A cloud edition that gives a set with a class missing.

#include "quarrix/models.h"

extern "C" __attribute__((visibility("default"))) const qsa::quarrix::Models*
qsa_quarrix_cloud_models_v1(const qsa::quarrix::Models* open) {
  static qsa::quarrix::Models models = *open;
  models.edition = "cloud";
  models.UsageFeaturesClass = nullptr;
  return &models;
}
