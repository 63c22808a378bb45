#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "snowflake/connection.h"
#include "support/warehouse_fixture.h"

extern char** environ;

namespace {

TEST(WarehouseProgram, ServesADataFileFromTheCommandLine) {
  const auto& files = qsa::snowflake::test::test_files();
  std::string data = (files.dir / "program.sqlite").string();
  {
    qsa::testing::WarehouseOptions options;
    options.cert_file = files.cert;
    options.key_file = files.key;
    options.database_file = data;
    qsa::testing::WarehouseStandIn fixture(options);
    fixture.execute(
        "CREATE TABLE IF NOT EXISTS t (x INTEGER); DELETE FROM t; INSERT INTO t VALUES (5);");
  }
  std::string cert = (files.dir / "program-cert.pem").string();
  std::string key = (files.dir / "program-key.pem").string();
  std::vector<std::string> args = {QSA_WAREHOUSE_STAND_IN,
                                   "--make-cert",
                                   "--cert",
                                   cert,
                                   "--key",
                                   key,
                                   "--data",
                                   data,
                                   "--user",
                                   "demo",
                                   "--password",
                                   "pw"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The child's standard output goes to the pipe's write end. The parent closes its own copy so
  // that fgets sees end of file if the child exits without printing.
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::FILE* stream = fdopen(out[0], "r");
  char line[256] = {0};
  bool got_line = std::fgets(line, sizeof line, stream) != nullptr;
  std::string url = got_line ? std::string(line, std::strlen(line) - 1) : "";

  if (got_line) {
    qsa::snowflake::SnowflakeConnectionConfig config;
    config.account_id = "demo-account";
    config.username = "demo";
    config.password = "pw";
    config.host = url.substr(std::string("https://").size());
    config.ca_file = cert;
    auto conn = config.get_native_connection();
    EXPECT_EQ(nlohmann::json(conn->query("SELECT x FROM t").rows), nlohmann::json::parse("[[5]]"));
  }
  // Cleanup runs before the assertions below, so a failed check never leaves the child running or
  // the stream open.
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  std::fclose(stream);
  ASSERT_TRUE(got_line) << "the program printed no URL";
  EXPECT_EQ(url.rfind("https://127.0.0.1:", 0), 0u) << url;
  // The program must treat SIGTERM as a normal shutdown and exit with status 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
