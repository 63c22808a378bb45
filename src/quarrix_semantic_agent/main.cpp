#include <cstdio>
#include <exception>
#include <string_view>

#include "common/log.h"
#include "quarrix_semantic_agent/version.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--version") {
      auto v = quarrix_semantic_agent::version();
      std::fwrite(v.data(), 1, v.size(), stdout);
      std::fputc('\n', stdout);
      return 0;
    }
  }
  qsa::log::error("the MCP server is not built yet; only --version is available");
  return 2;
}
