// Runs one statement with this project's Snowflake client and prints its result as JSON (an
// array of rows, each an object from column name to value): the client side of the stage-upload
// cross-check against the official driver.
//   stage-put --host HOST:PORT --ca-file FILE --account NAME --user NAME --password TEXT SQL
// The password may also come from the STAGE_PUT_PASSWORD variable.

#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "snowflake/config.h"
#include "snowflake/connection.h"

int main(int argc, char** argv) {
  qsa::snowflake::SnowflakeConnectionConfig config;
  if (const char* password = std::getenv("STAGE_PUT_PASSWORD")) config.password = password;
  std::string sql;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "--host")
      config.host = value();
    else if (arg == "--ca-file")
      config.ca_file = value();
    else if (arg == "--account")
      config.account_id = value();
    else if (arg == "--user")
      config.username = value();
    else if (arg == "--password")
      config.password = value();
    else
      sql = arg;
  }
  if (sql.empty() || config.host.empty()) {
    std::cerr << "usage: stage-put --host HOST:PORT --ca-file FILE --account NAME --user NAME "
                 "[--password TEXT] SQL\n";
    return 2;
  }
  try {
    auto connection = config.get_native_connection();
    qsa::snowflake::QueryResult result = connection->query(sql);
    nlohmann::json rows = nlohmann::json::array();
    for (const auto& row : result.rows) {
      nlohmann::json object = nlohmann::json::object();
      for (std::size_t i = 0; i < result.columns.size() && i < row.size(); ++i)
        object[result.columns[i]] = row[i];
      rows.push_back(object);
    }
    std::cout << rows.dump() << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "stage-put: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
