// Serves the MLflow stand-in for demos: `mlflow-stand-in [port]`. Prints the base URL for
// MLFLOW_TRACKING_URI, serves until stdin closes, then prints the recorded traces as JSON.

#include <iostream>
#include <string>

#include "mlflow/mlflow_stand_in.h"

int main(int argc, char** argv) {
  qsa::testing::MlflowStandIn stand_in;
  stand_in.start(argc > 1 ? std::stoi(argv[1]) : 0);
  std::cout << stand_in.base_url() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  nlohmann::json out = nlohmann::json::array();
  for (const auto& trace : stand_in.traces()) {
    auto spans = stand_in.artifact(trace.experiment_id + "/traces/" + trace.request_id +
                                   "/artifacts/traces.json");
    out.push_back({{"request_id", trace.request_id},
                   {"experiment_id", trace.experiment_id},
                   {"status", trace.status},
                   {"tags", trace.tags},
                   {"spans", spans ? nlohmann::json::parse(*spans, nullptr, false) : nullptr}});
  }
  std::cout << out.dump(2) << std::endl;
  return 0;
}
