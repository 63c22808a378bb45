#include "http/http.h"

#include <gtest/gtest.h>

#include <atomic>

#include "common/errors.h"
#include "support/loopback_server.h"
#include "support/test_support.h"

namespace {

using qsa::http::Request;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.server().Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      ++calls_;
      res.set_header("X-Seen-Auth", req.get_header_value("Authorization"));
      res.set_content(req.body, "application/json");
    });
    server_.server().Get("/flaky", [this](const httplib::Request&, httplib::Response& res) {
      int n = ++calls_;
      if (n <= failures_) {
        res.status = status_;
        if (!retry_after_.empty()) res.set_header("Retry-After", retry_after_);
        return;
      }
      res.set_content("ok", "text/plain");
    });
    server_.start();
  }

  qsa::testing::LoopbackServer server_;
  std::atomic<int> calls_{0};
  int failures_ = 0;
  int status_ = 503;
  std::string retry_after_;
};

TEST_F(HttpTest, PostsBodyAndHeadersAndReadsAnswer) {
  Request req;
  req.method = "POST";
  req.url = server_.base_url() + "/echo";
  req.headers = {{"Authorization", "Bearer abc"}, {"Content-Type", "application/json"}};
  req.body = R"({"a":1})";
  auto res = qsa::http::perform(req, "test");
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.body, R"({"a":1})");
  EXPECT_EQ(res.header("x-seen-auth").value_or(""), "Bearer abc");
  EXPECT_EQ(res.header("X-SEEN-AUTH").value_or(""), "Bearer abc");
}

TEST_F(HttpTest, StatusIsReturnedNotThrown) {
  Request req;
  req.url = server_.base_url() + "/missing";
  EXPECT_EQ(qsa::http::perform(req, "test").status, 404);
}

TEST_F(HttpTest, TransportFailureNamesServiceAndHostOnly) {
  Request req;
  req.url = "http://user:secret@127.0.0.1:1/path?token=hidden";
  auto e = THROWN(qsa::http::perform(req, "catalogue"), qsa::ServiceError);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->status(), 0);
  EXPECT_THAT(std::string(e->what()),
              AllOf(HasSubstr("catalogue: request to http://127.0.0.1:1 failed"),
                    Not(HasSubstr("secret")), Not(HasSubstr("hidden"))));
}

TEST_F(HttpTest, RetriesRetryableStatusesUpToTheLimit) {
  struct Case {
    int failures;
    int max_retries;
    int expected_status;
    int expected_calls;
  };
  for (const Case& c : {Case{2, 2, 200, 3}, Case{3, 2, 503, 3}, Case{1, 0, 503, 1}}) {
    calls_ = 0;
    failures_ = c.failures;
    std::vector<std::chrono::milliseconds> waits;
    qsa::http::RetryPolicy policy;
    policy.max_retries = c.max_retries;
    policy.base_delay = std::chrono::milliseconds(100);
    policy.sleep = [&](std::chrono::milliseconds d) { waits.push_back(d); };
    Request req;
    req.url = server_.base_url() + "/flaky";
    auto res = qsa::http::perform_with_retries(req, "test", policy);
    EXPECT_EQ(res.status, c.expected_status);
    EXPECT_EQ(calls_, c.expected_calls);
    ASSERT_EQ(waits.size(), static_cast<size_t>(c.expected_calls - 1));
    for (size_t i = 0; i < waits.size(); ++i)
      EXPECT_EQ(waits[i], std::chrono::milliseconds(100 << i));
  }
}

TEST_F(HttpTest, HonoursRetryAfterSeconds) {
  failures_ = 1;
  status_ = 429;
  retry_after_ = "3";
  std::vector<std::chrono::milliseconds> waits;
  qsa::http::RetryPolicy policy;
  policy.sleep = [&](std::chrono::milliseconds d) { waits.push_back(d); };
  Request req;
  req.url = server_.base_url() + "/flaky";
  EXPECT_EQ(qsa::http::perform_with_retries(req, "test", policy).status, 200);
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_EQ(waits[0], std::chrono::seconds(3));
}

TEST_F(HttpTest, TransportFailuresAreRetriedThenRethrown) {
  int sleeps = 0;
  qsa::http::RetryPolicy policy;
  policy.sleep = [&](std::chrono::milliseconds) { ++sleeps; };
  Request req;
  req.url = "http://127.0.0.1:1/";
  EXPECT_THROW(qsa::http::perform_with_retries(req, "test", policy), qsa::ServiceError);
  EXPECT_EQ(sleeps, 2);
}

TEST(HttpProtocols, NoSchemeButHttpAndHttpsIsFollowed) {
  qsa::testing::IdlePort port;
  qsa::testing::TempDir dir;
  qsa::testing::write_file(dir / "local.txt", "a local file");
  const std::string address = "127.0.0.1:" + std::to_string(port.port());
  for (const std::string& url : {"gopher://" + address + "/_GET%20/",
                                 "dict://" + address + "/d:word", "ftp://" + address + "/x",
                                 "telnet://" + address, "file://" + (dir / "local.txt").string()}) {
    SCOPED_TRACE(url);
    Request req;
    req.url = url;
    // Bounds the wait of a client that does connect.
    req.timeout = std::chrono::seconds(2);
    auto e = THROWN(qsa::http::perform(req, "test"), qsa::ServiceError);
    if (!e) continue;
    EXPECT_EQ(e->status(), 0);
    EXPECT_THAT(std::string(e->what()), HasSubstr("test: request to " + url.substr(0, 4)));
    EXPECT_THAT(std::string(e->what()), Not(HasSubstr("a local file")));
  }
  EXPECT_EQ(port.take_connections(), 0);
}

TEST(HttpHelpers, OriginAndEncoding) {
  EXPECT_EQ(qsa::http::origin_of("https://a.b:8443/x/y?z=1"), "https://a.b:8443");
  EXPECT_EQ(qsa::http::origin_of("https://u:p@host/"), "https://host");
  EXPECT_EQ(qsa::http::url_encode("a b/c&d=é"), "a%20b%2Fc%26d%3D%C3%A9");
  EXPECT_EQ(qsa::http::url_decode("a%20b%2Fc%26d%3D%C3%A9"), "a b/c&d=é");
  // Incomplete or invalid sequences and "+" stay as written.
  EXPECT_EQ(qsa::http::url_decode("100%+%2g%4"), "100%+%2g%4");
  EXPECT_EQ(qsa::http::url_decode("%00%ff"), std::string("\0\xff", 2));
}

}  // namespace
