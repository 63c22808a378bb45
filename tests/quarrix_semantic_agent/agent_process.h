/*
 * Runs the agent executable as a child process for tests. The constructor forks, connects the
 * child's stdin and stdout to pipes and its stderr to a file, then execs the program with exactly
 * the given environment. The parent keeps its pipe ends in to_server_ and from_server_ for the
 * LineClient base to exchange lines over. wait() collects the exit status; if the object is
 * destroyed without it, the destructor closes the input, kills the child and reaps it.
 */
#pragma once

// Starts the quarrix-semantic-agent executable with a given environment and working directory,
// and speaks MCP to it over pipes.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "mcp/mcp_client.h"
#include "support/test_support.h"

namespace quarrix_semantic_agent::test {

class AgentProcess : public qsa::mcp::test::LineClient {
 public:
  // Starts `program` with exactly `environment`, in `cwd`, its stderr into `stderr_file`.
  AgentProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& environment,
               const std::filesystem::path& cwd, const std::filesystem::path& stderr_file)
      : stderr_file_(stderr_file) {
    // argv[0] is also the path handed to execve, which does no PATH search, so program must be a
    // path. A relative path resolves against cwd, because chdir runs first.
    std::vector<std::string> args = {program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env;
    for (const auto& [name, value] : environment) env.push_back(name + "=" + value);
    // These pointers point into args and env, and every string is prepared before fork, so the
    // child needs no allocation before execve.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string dir = cwd.string();
    std::string err = stderr_file.string();

    // in carries data from the parent to the child's stdin, and out carries the child's stdout to
    // the parent. O_CLOEXEC keeps the spare ends out of the executed program, while the copies
    // dup2 makes on 0 and 1 do not carry that flag.
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      // Any failed setup step, like a failed execve, ends the child with 127, which wait() then
      // returns.
      if (err_fd < 0 || chdir(dir.c_str()) != 0 || dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0 ||
          dup2(err_fd, 2) < 0)
        _exit(127);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_server_ = in[1];
    from_server_ = out[0];
  }
  ~AgentProcess() {
    close_input();
    // Without an earlier wait(), the child is killed and reaped so that no process outlives the
    // test.
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  void signal(int number) { ::kill(pid_, number); }

  // Waits for the process to end and returns its exit status (128 + n for a signal n).
  int wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    // For example, a child ended by SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // The file is read at call time, so the text holds whatever the child has written so far.
  std::string stderr_text() const { return qsa::testing::read_file(stderr_file_); }

 private:
  pid_t pid_ = -1;
  // Set by wait() so that the destructor does not signal a process that has already been reaped.
  bool reaped_ = false;
  std::filesystem::path stderr_file_;
};

}  // namespace quarrix_semantic_agent::test
