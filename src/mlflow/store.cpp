/*
 * Finds or creates the named experiment in a store and refuses a deleted one. It also draws random
 * nonzero 64-bit span ids and 32-hex-digit trace ids from a per-thread generator seeded from
 * std::random_device.
 */
#include "mlflow/store.h"

#include "common/log.h"

namespace qsa::mlflow {

Experiment select_experiment(Store& store, const std::string& name) {
  std::optional<Experiment> experiment = store.get_experiment_by_name(name);
  if (!experiment) {
    try {
      // The returned id is dropped: both this path and the lost-race path end in the same read by
      // name.
      store.create_experiment(name);
    } catch (const ExperimentExists&) {
      // Another process created it between our read and our create.
    }
    experiment = store.get_experiment_by_name(name);
    if (!experiment) {
      throw RuntimeError("mlflow: experiment \"" + name + "\" was created but cannot be read");
    }
  }
  // Only a deleted experiment holds the name here, since the store returns the active one when
  // both exist.
  if (experiment->lifecycle_stage != "active") {
    throw InvalidArgument("mlflow: Cannot set a deleted experiment '" + name +
                          "' as the active experiment. You can restore the experiment, or "
                          "permanently delete the experiment to create a new one.");
  }
  log::info("mlflow: traces go to experiment \"{}\" (id {}) in {}", name, experiment->experiment_id,
            store.describe());
  return *experiment;
}

}  // namespace qsa::mlflow

#include <cstdio>
#include <random>

#include "mlflow/ids.h"

namespace qsa::mlflow {

namespace {
std::mt19937_64& generator() {
  // thread_local: each thread seeds its own engine once on first use, so no lock is needed.
  thread_local std::mt19937_64 engine = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }();
  return engine;
}
}  // namespace

std::uint64_t random_id() {
  std::uint64_t id = 0;
  while (id == 0) id = generator()();
  return id;
}

std::string random_hex32() {
  // 33 bytes: 32 hex digits and the terminator.
  char buffer[33];
  std::snprintf(buffer, sizeof buffer, "%016llx%016llx",
                static_cast<unsigned long long>(generator()()),
                static_cast<unsigned long long>(random_id()));
  return buffer;
}

}  // namespace qsa::mlflow
