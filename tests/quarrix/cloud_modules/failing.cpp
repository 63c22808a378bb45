// A cloud edition that is installed but whose classes fail to load.

#include <stdexcept>

#include "quarrix/models.h"

extern "C" __attribute__((visibility("default"))) const qsa::quarrix::Models*
qsa_quarrix_cloud_models_v1(const qsa::quarrix::Models*) {
  throw std::runtime_error("cloud schema registry is corrupt");
}
