#pragma once

// An in-process stand-in for the metadata platform's GraphQL server, on a loopback port. It
// answers the documents that the metadata client sends (`dataset`, `entity`, `listQueries`)
// from a fixture of datasets and recorded queries, records every request and injects faults.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/loopback_server.h"

namespace qsa::testing {

// A catalogue fixture, read from JSON:
//   {"datasets": [{"urn", "properties": {"name", "qualifiedName", "description"} | null,
//                  "fields": [{"fieldPath", "nativeDataType", "type", "description",
//                              "isPartOfKey"}] (absent: no schema),
//                  "usage": {"queryCountPercentileLast30Days": n | null} (absent: none)}],
//    "queries": [{"urn", "statement" (absent: no properties), "platform" (absent: none),
//                 "instance" (a data platform instance URN, or null), "source" ("SYSTEM"),
//                 "runsPercentileLast30days" (0),
//                 "subjects": [{"dataset": urn} | {"dataset": urn, "field": path}]}]}
struct CatalogueFixture {
  nlohmann::json datasets = nlohmann::json::array();
  nlohmann::json queries = nlohmann::json::array();

  // Checks the shape and the URNs. Throws std::runtime_error naming the bad entry.
  static CatalogueFixture from_json(const nlohmann::json& fixture);
  // Reads and checks a fixture file. Throws std::runtime_error.
  static CatalogueFixture load(const std::string& path);
  // Appends one query, checked as from_json checks each; throws std::runtime_error for a bad one
  // or a URN the fixture already holds.
  void add_query(const nlohmann::json& query);
};

class CatalogueStandIn {
 public:
  // Applies to the next `count` requests (every one when -1, none when 0), in this order: wait
  // `delay`, then answer `status` with `body` when status is set, or a malformed JSON body, or an
  // answer whose `errors` hold `graphql_errors`; with none of these the request is answered
  // normally.
  struct Fault {
    int status = 0;
    std::string body = "injected failure";
    bool malformed_json = false;
    std::vector<std::string> graphql_errors = {};
    std::chrono::milliseconds delay{0};
    int count = -1;
  };

  struct RecordedRequest {
    std::string method;
    std::string path;
    std::string authorization;
    std::string body;
  };

  explicit CatalogueStandIn(CatalogueFixture fixture);
  ~CatalogueStandIn();
  CatalogueStandIn(const CatalogueStandIn&) = delete;
  CatalogueStandIn& operator=(const CatalogueStandIn&) = delete;

  // Serves on 127.0.0.1:`port` (0: any free port). Throws std::runtime_error when it cannot.
  void start(int port = 0);
  // Stops serving, cutting any injected delay short. Idempotent.
  void stop();
  // "http://127.0.0.1:<port>", once started.
  std::string base_url() const { return server_.base_url(); }
  // The bound port, once started.
  int port() const { return server_.port(); }

  // Injects a fault (see Fault), replacing any earlier one.
  void set_fault(Fault fault);
  // Answers normally again.
  void clear_fault();
  // Replaces the catalogue's content.
  void set_fixture(CatalogueFixture fixture);

  // The number of requests received on /api/graphql.
  std::size_t request_count() const;
  // Copies of the recorded requests, oldest first.
  std::vector<RecordedRequest> requests() const;
  // Forgets the recorded requests.
  void clear_requests();

  // The answer to one GraphQL request body (what the server sends with status 200). For tests
  // of the answers themselves.
  nlohmann::json answer(const nlohmann::json& body) const;

 private:
  LoopbackServer server_;
  mutable std::mutex mutex_;
  std::condition_variable stopping_cv_;
  bool stopping_ = false;
  CatalogueFixture fixture_;
  std::optional<Fault> fault_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace qsa::testing
