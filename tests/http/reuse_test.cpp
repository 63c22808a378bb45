// Connection reuse across threads, the resend of a request that a server dropped before it was
// read (on a pooled connection it had closed, or on a new one before any byte of the request
// was sent), the trust of TLS connections, and the bound on answer sizes.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "common/errors.h"
#include "http/http.h"
#include "support/loopback_server.h"
#include "support/test_support.h"

namespace {

using qsa::http::Request;

class Reuse : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.keep_alive(std::chrono::seconds(1));
    server_.server().Get("/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      ports_.insert(req.remote_port);
      res.set_content("ok", "text/plain");
    });
    server_.start();
  }

  std::set<int> ports() {
    std::lock_guard lock(mutex_);
    return ports_;
  }

  qsa::testing::LoopbackServer server_;
  std::mutex mutex_;
  std::set<int> ports_;
};

TEST_F(Reuse, RequestsFromThreadsOneAfterAnotherShareOneConnection) {
  using Clock = std::chrono::steady_clock;
  std::vector<std::pair<Clock::time_point, Clock::time_point>> times;  // start and end of each
  for (int i = 0; i < 5; ++i) {
    std::thread([&] {
      Request req;
      req.url = server_.base_url() + "/";
      auto start = Clock::now();
      EXPECT_EQ(qsa::http::perform(req, "test").body, "ok");
      times.emplace_back(start, Clock::now());
    }).join();
  }
  // Only a loaded machine makes the time between two answers long enough for the server's
  // one-second keep-alive to run out; each such pause allows one more connection.
  size_t pauses = 0;
  for (size_t i = 1; i < times.size(); ++i)
    pauses += times[i].second - times[i - 1].first > std::chrono::milliseconds(500) ? 1 : 0;
  EXPECT_LE(ports().size(), 1 + pauses);
}

TEST_F(Reuse, ConcurrentRequestsAllSucceed) {
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 20; ++i) {
    threads.emplace_back([&] {
      for (int j = 0; j < 5; ++j) {
        Request req;
        req.url = server_.base_url() + "/";
        if (qsa::http::perform(req, "test").body == "ok") ++good;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(good, 100);
  // Without reuse this would be 100. At most one connection per thread, and a few more where a
  // loaded machine kept a thread idle past the server's one-second keep-alive.
  EXPECT_LE(ports().size(), 30u);
}

// A server that answers the first request on a connection with keep-alive and then closes that
// connection when the next request arrives on it, without answering: what a server does when
// its idle time-out strikes just as the client reuses the connection.
class ClosingServer {
 public:
  ClosingServer() {
    listener_ = qsa::testing::listen_on_loopback(port_);
    thread_ = std::thread([this] { serve(); });
  }
  ~ClosingServer() {
    shutdown(client_, SHUT_RDWR);  // the client keeps its last connection open
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  int connections() const { return connections_; }
  int requests() const { return requests_; }

 private:
  // Reads one request head; false when the peer closed.
  bool read_request(int fd) {
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos) {
      if (read(fd, &c, 1) != 1) return false;
      head += c;
    }
    ++requests_;
    return true;
  }

  void serve() {
    for (;;) {
      int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      client_ = fd;
      ++connections_;
      if (read_request(fd)) {
        const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
        if (write(fd, answer, sizeof answer - 1) < 0) {
          close(fd);
          continue;
        }
        read_request(fd);
      }
      close(fd);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<int> client_{-1};
  std::atomic<int> connections_{0};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

TEST(StaleConnection, ARequestOnAClosedPooledConnectionIsSentAgainOnANewOne) {
  ClosingServer server;
  Request req;
  req.url = server.url();
  EXPECT_EQ(qsa::http::perform(req, "test").body, "ok");
  EXPECT_EQ(qsa::http::perform(req, "test").body, "ok");
  EXPECT_EQ(server.connections(), 2);
  EXPECT_EQ(server.requests(), 3);
}

// Forwards connections to a server on `target_port`, except that it resets the first `drops`
// connections as soon as the client's first bytes (its TLS hello) arrive: what a server does that
// gives up on a handshake which the client took too long to finish.
class DroppingProxy {
 public:
  DroppingProxy(int target_port, int drops) : target_port_(target_port), drops_(drops) {
    listener_ = qsa::testing::listen_on_loopback(port_);
    thread_ = std::thread([this] { serve(); });
  }
  ~DroppingProxy() {
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
    {
      std::lock_guard lock(mutex_);
      for (int fd : open_) shutdown(fd, SHUT_RDWR);
    }
    for (auto& pump : pumps_) pump.join();
    for (int fd : open_) close(fd);
  }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
  int connections() const { return connections_; }

 private:
  static sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
  }

  void serve() {
    for (;;) {
      int client = accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      if (++connections_ <= drops_) {
        pollfd hello{client, POLLIN, 0};
        poll(&hello, 1, 60000);
        linger reset{1, 0};
        setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        close(client);
        continue;
      }
      int server = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address = loopback(target_port_);
      connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address);
      {
        std::lock_guard lock(mutex_);
        open_.push_back(client);
        open_.push_back(server);
      }
      pumps_.emplace_back([client, server] {
        pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        char buffer[16384];
        for (bool open = true; open && poll(ends, 2, -1) > 0;) {
          for (int i = 0; i < 2 && open; ++i) {
            if (ends[i].revents == 0) continue;
            ssize_t n = read(ends[i].fd, buffer, sizeof buffer);
            open = n > 0 && write(ends[1 - i].fd, buffer, static_cast<size_t>(n)) == n;
          }
        }
        shutdown(client, SHUT_RDWR);
        shutdown(server, SHUT_RDWR);
      });
    }
  }

  int target_port_;
  int drops_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::vector<int> open_;
  std::vector<std::thread> pumps_;
  std::thread thread_;
};

class Tls : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("ok", "text/plain");
    });
    server_.start();
  }

  const std::string cert_ = QSA_TEST_KEYS_DIR "/cert.pem";
  qsa::testing::LoopbackServer server_{cert_, QSA_TEST_KEYS_DIR "/key.pem"};
};

TEST_F(Tls, ARequestWhoseNewConnectionDropsBeforeItIsSentIsSentOnceMore) {
  Request req;
  req.extra_ca_file = cert_;
  DroppingProxy once(server_.port(), 1);
  req.url = once.url();
  EXPECT_EQ(qsa::http::perform(req, "test").body, "ok");
  EXPECT_EQ(once.connections(), 2);

  DroppingProxy always(server_.port(), 1000);
  req.url = always.url();
  if (auto e = THROWN(qsa::http::perform(req, "test"), qsa::ServiceError)) {
    EXPECT_EQ(e->status(), 0);
  }
  EXPECT_EQ(always.connections(), 2);
}

TEST_F(Tls, AnExtraCaFileIsTrustedByTheRequestsThatNameItAlone) {
  Request req;
  req.url = server_.base_url() + "/";
  req.extra_ca_file = cert_;
  for (int i = 0; i < 2; ++i) EXPECT_EQ(qsa::http::perform(req, "test").body, "ok");
  // Another server with the same certificate, so that no TLS session is resumed.
  qsa::testing::LoopbackServer other(cert_, QSA_TEST_KEYS_DIR "/key.pem");
  other.start();
  req.url = other.base_url() + "/";
  req.extra_ca_file.clear();
  if (auto e = THROWN(qsa::http::perform(req, "test"), qsa::ServiceError)) {
    EXPECT_THAT(std::string(e->what()), ::testing::HasSubstr("certificate"));
  }
  req.extra_ca_file = "/nonexistent/ca.pem";
  EXPECT_THROW(qsa::http::perform(req, "test"), qsa::ServiceError);
}

TEST(AnswerSize, AnAnswerOverTheLimitIsAnErrorNamingItsSize) {
  qsa::testing::LoopbackServer server;
  server.server().Get("/fixed", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::string(std::stoul(req.get_param_value("n")), 'x'), "text/plain");
  });
  server.server().Get("/streamed", [](const httplib::Request& req, httplib::Response& res) {
    size_t size = std::stoul(req.get_param_value("n"));
    res.set_chunked_content_provider("text/plain", [size](size_t, httplib::DataSink& sink) {
      std::string part(size / 2 + 1, 'x');
      sink.write(part.data(), part.size());
      sink.write(part.data(), part.size());
      sink.done();
      return true;
    });
  });
  server.start();
  struct Case {
    std::string path;
    size_t size;
    std::string error;  // empty: read whole
  } cases[] = {
      {"/fixed", 1000, ""},
      {"/fixed", 1001,
       "test: the answer from " + server.base_url() +
           " is 1001 bytes, more than the limit of 1000 bytes"},
      {"/streamed", 998, ""},
      {"/streamed", 1500,
       "test: the answer from " + server.base_url() + " is larger than the limit of 1000 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.size));
    Request req;
    req.url = server.base_url() + c.path + "?n=" + std::to_string(c.size);
    req.max_response_bytes = 1000;
    if (c.error.empty()) {
      EXPECT_LE(qsa::http::perform(req, "test").body.size(), 1000u);
      continue;
    }
    EXPECT_THROW_MSG(qsa::http::perform(req, "test"), qsa::http::ResponseTooLarge, c.error);
    // Not worth asking again.
    int sleeps = 0;
    qsa::http::RetryPolicy policy;
    policy.sleep = [&](std::chrono::milliseconds) { ++sleeps; };
    EXPECT_THROW(qsa::http::perform_with_retries(req, "test", policy), qsa::http::ResponseTooLarge);
    EXPECT_EQ(sleeps, 0);
  }
}

TEST(AnswerSize, AnswersWithoutABodyAreReadWhateverSizeTheyAnnounce) {
  // A HEAD answer announces the size of what a GET would send (a stored object's, say), and
  // 204 and 304 answers send no body whatever their headers say.
  qsa::testing::LoopbackServer server;
  server.server().Get("/object", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("x-meta", "kept");
    int status = std::stoi(req.get_param_value("status"));
    if (status == 200) {
      res.set_content(std::string(1001, 'x'), "application/octet-stream");
    } else {
      res.status = status;
      res.set_header("Content-Length", "1001");
    }
  });
  server.start();
  struct Case {
    std::string method;
    int status;
  } cases[] = {{"HEAD", 200}, {"HEAD", 404}, {"GET", 204}, {"GET", 304}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + std::to_string(c.status));
    Request req;
    req.method = c.method;
    req.url = server.base_url() + "/object?status=" + std::to_string(c.status);
    req.max_response_bytes = 1000;
    auto res = qsa::http::perform(req, "test");
    EXPECT_EQ(res.status, c.status);
    EXPECT_EQ(res.header("x-meta").value_or(""), "kept");
    EXPECT_EQ(res.body, "");
  }
}

TEST(AnswerSize, TheDefaultLimitIs64MiB) {
  EXPECT_EQ(Request().max_response_bytes, size_t{64} * 1024 * 1024);
}

TEST(BodyExcerpt, QuotesShortBodiesWholeAndLongOnesInPartWithTheirLength) {
  struct Case {
    std::string body;
    size_t limit;
    std::string expected;
  } cases[] = {
      {"", 4, ""},
      {"abcd", 4, "abcd"},
      {"abcde", 4, "abcd... (5 bytes in all)"},
      // The cut steps back to the start of a multi-byte character.
      {"abc\xC3\xA9z", 4, "abc... (6 bytes in all)"},
  };
  for (const auto& c : cases) EXPECT_EQ(qsa::http::body_excerpt(c.body, c.limit), c.expected);
  std::string long_body(100000, 'y');
  std::string excerpt = qsa::http::body_excerpt(long_body);
  EXPECT_EQ(excerpt, std::string(4096, 'y') + "... (100000 bytes in all)");
}

}  // namespace
