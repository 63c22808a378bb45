// Reading one long request line that arrives in pipe-sized pieces: the time should grow with the
// line's length, not with its square.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>

#include "mcp/server.h"

namespace {

// A pipe write may take fewer bytes than asked, so this loops in pieces of at most 64 KiB; any
// zero or negative return throws.
void write_all(int fd, const std::string& text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, std::min<std::size_t>(left, 65536));
    if (n <= 0) throw std::runtime_error("write failed");
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

void BM_LongPingLine(benchmark::State& state) {
  // The argument counts mebibytes: shifting by 20 bits turns Arg(8) into 8,388,608 padding bytes.
  const std::size_t size = static_cast<std::size_t>(state.range(0)) << 20;
  const std::string line = R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"pad":")" +
                           std::string(size, 'a') + "\"}}\n";
  for (auto _ : state) {
    qsa::mcp::Server server("bench");
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
    // Drains the server's output so its writes never block on a full pipe.
    std::thread reader([&] {
      char chunk[4096];
      while (::read(out[0], chunk, sizeof chunk) > 0) {
      }
    });
    std::thread run([&] { server.run(in[0], out[1]); });
    // Closing in[1] after the write gives the server end of input, which is what lets run return
    // and be joined.
    write_all(in[1], line);
    ::close(in[1]);
    run.join();
    ::close(out[1]);
    // out[1] is closed only after run has joined, so the reader's read then returns zero and its
    // loop ends.
    reader.join();
    ::close(in[0]);
    ::close(out[0]);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_LongPingLine)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace
