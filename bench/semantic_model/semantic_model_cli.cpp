// Reads a semantic model YAML file and prints one of its written forms:
//   semantic_model_cli (--yaml | --json | --json-indent) FILE
// On a read or validation failure prints the error on stderr and exits with status 1.

#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "quarrix_semantic_agent/semantic_model.h"

namespace {

int usage() {
  std::cerr << "usage: semantic_model_cli (--yaml | --json | --json-indent) FILE\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return usage();
  const std::string_view form = argv[1];
  if (form != "--yaml" && form != "--json" && form != "--json-indent") return usage();
  std::ifstream file(argv[2], std::ios::binary);
  if (!file) {
    std::cerr << "error: cannot open " << argv[2] << "\n";
    return 1;
  }
  std::stringstream text;
  text << file.rdbuf();
  try {
    const auto model = quarrix_semantic_agent::SemanticModel::from_yaml(text.str());
    if (form == "--yaml") {
      std::cout << model.to_yaml();
    } else if (form == "--json") {
      std::cout << model.to_json(std::nullopt, true) << "\n";
    } else {
      std::cout << model.to_json(2, true) << "\n";
    }
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
