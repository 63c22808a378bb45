// How long the server takes to end after its input ends while a tool call waits on a service
// that accepted the request and never answers: the call's cancellation has to abort the transfer
// before the run can return (goal: well under a second).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "http/http.h"
#include "mcp/server.h"
#include "support/loopback_server.h"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

void write_line(int fd, const std::string& line) {
  std::string text = line + "\n";
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    throw std::runtime_error("write failed");
}

void BM_EndOfInputWithACallOnAStalledService(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable changed;
  int received = 0;
  // Requests up to this number are let go (the service's threads are few).
  int released = 0;
  qsa::testing::LoopbackServer service;
  service.server().Post("/stall", [&](const httplib::Request&, httplib::Response&) {
    std::unique_lock lock(mutex);
    const int mine = ++received;
    changed.notify_all();
    changed.wait(lock, [&] { return released >= mine; });
  });
  service.start();
  const std::string url = service.base_url() + "/stall";

  for (auto _ : state) {
    qsa::mcp::Server server("bench");
    server.add_tool({"stalled", "", {}, [&](const json&, qsa::mcp::Context&) {
                       qsa::http::Request request;
                       request.method = "POST";
                       request.url = url;
                       qsa::http::perform(request, "stalled service");
                       return ordered_json::object();
                     }});
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
    std::thread reader([&] {
      char chunk[4096];
      while (::read(out[0], chunk, sizeof chunk) > 0) {
      }
    });
    std::thread run([&] { server.run(in[0], out[1]); });
    int before = 0;
    {
      std::lock_guard lock(mutex);
      before = received;
    }
    write_line(in[1],
               R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":)"
               R"("2025-11-25","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})");
    write_line(in[1],
               R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"stalled"}})");
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return received > before; });
    }
    auto started = std::chrono::steady_clock::now();
    ::close(in[1]);
    run.join();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    ::close(out[1]);
    reader.join();
    ::close(in[0]);
    ::close(out[0]);
    {
      std::lock_guard lock(mutex);
      released = received;
    }
    changed.notify_all();
  }
  service.stop();
}
BENCHMARK(BM_EndOfInputWithACallOnAStalledService)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
