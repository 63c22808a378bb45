// Serves the LLM stand-in for demos: `llm-stand-in [port] [script.json]`. The script is a JSON
// list of {"match": text, "content": answer}; requests matching no entry get "{}". Prints the
// base URL for OPENAI_BASE_URL and serves until stdin closes.

#include <fstream>
#include <iostream>
#include <string>

#include "llm/llm_stand_in.h"

int main(int argc, char** argv) {
  qsa::testing::LlmStandIn stand_in;
  if (argc > 2) {
    std::ifstream in(argv[2]);
    auto script = nlohmann::json::parse(in, nullptr, false);
    if (!script.is_array()) {
      std::cerr << "llm-stand-in: " << argv[2] << " is not a JSON list\n";
      return 2;
    }
    for (const auto& entry : script) {
      qsa::testing::LlmStandIn::Answer answer;
      answer.content = entry.value("content", "{}");
      stand_in.on_prompt(entry.value("match", ""), answer);
    }
  }
  stand_in.start(argc > 1 ? std::stoi(argv[1]) : 0);
  std::cout << stand_in.base_url() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
